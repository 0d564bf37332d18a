#pragma once
// The least of 3D physics: a body that gravity and forces move. No shapes and
// no contacts; bodies pass through everything (burst fragments, debris).
// Each body moves itself in its physics step (FixedUpdate), with the engine's
// fixed step length.
#include "platform/scene.h"

namespace platform {

enum class ForceMode {
  Force,           ///< newtons, spread over one step (dv = F / mass * dt)
  Impulse,         ///< newton-seconds, at once (dv = F / mass)
  Acceleration,    ///< like Force, ignoring mass
  VelocityChange,  ///< like Impulse, ignoring mass
};

class Rigidbody : public Component {
 public:
  static constexpr Vec3 kGravity{0, -9.81f, 0};

  float mass = 1;
  bool useGravity = true;
  /// A kinematic body is not moved by this engine.
  bool isKinematic = false;
  /// Fraction of velocity lost per second (0: none).
  float drag = 0;
  /// World units per second.
  Vec3 velocity;

  /// Forces and accelerations act in the next physics step; impulses and
  /// velocity changes at once.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);

 protected:
  void FixedUpdate() override;

 private:
  Vec3 pendingAcceleration_;
};

}  // namespace platform

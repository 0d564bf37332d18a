#pragma once
// The least of 3D physics: a body that gravity and forces move, and collider
// shapes with their world boxes. No contacts; bodies pass through everything
// (burst fragments, debris). Each body moves itself in its physics step
// (FixedUpdate), with the engine's fixed step length, in world space: it goes
// on from where it put itself unless something else has moved it since.
#include "platform/core/scene.h"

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
  Vec3 worldPosition_;            // where it last put itself
  std::uint64_t placedStamp_ = 0;  // its transform's change stamp just after
  bool underIdentity_ = false;     // its ancestors above its parent were the identity then
};

/// A 3D collider: a shape on its object, switched by `enabled`.
class Collider : public Component {
 public:
  /// The world box of the shape (enabled or not).
  virtual Bounds bounds() const = 0;
};

class BoxCollider : public Collider {
 public:
  /// Centre and full size in the object's local units.
  Vec3 center;
  Vec3 size{1, 1, 1};
  Bounds bounds() const override;
};

class SphereCollider : public Collider {
 public:
  /// Centre in the object's local units; the radius scales with the largest
  /// scale of the object.
  Vec3 center;
  float radius = 0.5f;
  Bounds bounds() const override;
};

}  // namespace platform

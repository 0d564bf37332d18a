#pragma once
// Particle systems: a short-lived cloud of coloured points, simulated on the
// game clock. The headless renderer draws nothing; a window backend draws
// `particles()`.
//
// Each system draws from its own generator (seeded by `randomSeed` at every
// Play), never from the game's shared one, so an effect cannot shift the
// game's random sequence.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/core/random.h"
#include "platform/core/recycle.h"
#include "platform/core/scene.h"

namespace platform {

/// A start colour: one colour, or per particle a random blend between two.
struct MinMaxColor {
  Color min = Color::White();
  Color max = Color::White();
  bool randomBetweenTwoColors = false;

  MinMaxColor() = default;
  MinMaxColor(Color c) : min(c), max(c) {}
  MinMaxColor(Color a, Color b) : min(a), max(b), randomBetweenTwoColors(true) {}
  /// One pick (one draw of `random` when blending).
  Color Pick(Random& random) const;
};

struct Particle {
  Vec3 position;  ///< world units
  Vec3 velocity;  ///< world units per second
  Color color;
  float size = 0;
  float age = 0;  ///< seconds since emission
  float lifetime = 0;
};

class ParticleSystem : public Component {
 public:
  /// What the system does to its object once it has played out.
  enum class StopAction { None, Disable, Destroy };

  // Authored settings.
  float duration = 1;  ///< seconds of emission per play
  bool loop = false;
  bool playOnAwake = true;  ///< plays when it starts
  float startLifetime = 1;  ///< seconds
  float startSpeed = 1;     ///< world units per second, in a random direction of the xy plane
  float startSize = 0.1f;
  float gravityModifier = 0;  ///< times 9.81 world units per second squared, downwards
  MinMaxColor startColor;
  int burstCount = 0;       ///< particles emitted when a play begins
  float rateOverTime = 0;   ///< particles per second while playing
  int maxParticles = 100;
  StopAction stopAction = StopAction::None;
  std::uint32_t randomSeed = 1;

  void Play();
  /// Ends emission; live particles play out.
  void Stop();
  /// Emits `count` particles now (up to maxParticles alive).
  void Emit(int count);
  bool isPlaying() const { return playing_; }
  /// Playing, or particles still alive.
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  const recycle::List<Particle>& particles() const { return particles_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }

 protected:
  void Start() override;
  void Update() override;
  void OnWarmUp() override { ReserveParticles(); }

 private:
  void ReserveParticles() { particles_.reserve(static_cast<std::size_t>(std::max(maxParticles, 0))); }
  Random random_;
  bool playing_ = false;
  bool played_ = false;  // a play has begun and its stop action is pending
  float time_ = 0;
  float emitCarry_ = 0;
  recycle::List<Particle> particles_;
};

}  // namespace platform

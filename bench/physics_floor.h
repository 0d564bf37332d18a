#pragma once
// The physics floor: a bare Box2D world with the game's container and the
// same number of circles, stepped as the game steps its world (1/60 s, the
// same solver iterations), with nothing of the engine or the game around it.
#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "platform/core/math.h"

namespace bench {

/// A container and where its balls start.
struct Container {
  float halfWidth;  // inner faces of the walls at ±halfWidth
  float floorTop;
  float wallTop;
  /// Starting places, one per ball (empty: the level's random starting fill).
  std::vector<platform::Vec2> places;
  /// With places, a copy of a game's pile: each ball's radius and whether it
  /// is asleep (empty: all the size of a player ball, awake).
  std::vector<float> radii;
  std::vector<bool> asleep;
  std::vector<platform::Vec2> velocities;
  /// False: no body ever sleeps.
  bool allowSleeping = true;
};

/// The level's container with its starting fill of 80 balls.
Container LevelContainer();
/// A container wide and tall enough for `balls` balls laid out on a grid.
Container WideContainer(int balls);

class PhysicsFloor {
 public:
  /// `balls` circles: the level's fill (4 a step at random places, then a
  /// drop from the top every 35 steps, 18 of them, each landing and blasting
  /// itself and its two nearest, then a fresh level), or, for a container
  /// with places, all at once on the grid and no drops.
  PhysicsFloor(const Container& container, int balls);
  /// From now on a blast takes one ball fewer while the field has held fewer
  /// than `averageBalls` on average so far, one more otherwise, so it holds
  /// as many as a game that played it.
  void SetAverageBalls(double averageBalls) { averageBalls_ = averageBalls; }
  void Step();
  /// Steps until every body sleeps, at most `steps` steps; true if they all do.
  bool Settle(int steps);
  int BodyCount() const { return world_->GetBodyCount(); }
  /// Balls a step on average so far.
  double AverageBalls() const { return steps_ > 0 ? static_cast<double>(ballSteps_) / static_cast<double>(steps_) : 0; }

 private:
  void AddCircle(platform::Vec2 at, float radius, float gravityScale, bool asleep = false, platform::Vec2 velocity = {});
  void StartLevel();
  void Blast();

  Container container_;
  int balls_;
  double averageBalls_ = 0;
  std::int64_t steps_ = 0, ballSteps_ = 0;
  std::unique_ptr<b2World> world_;
  std::vector<b2Body*> circles_;
  int spawned_ = 0;
  int levelSteps_ = 0;
  int drops_ = 0;
  std::uint32_t seed_ = 1;
};

}  // namespace bench

/*
 * Runs a bare Box2D world through the load of a level. The constructor calls StartLevel, which
 * builds the walls, the floor and, for a container with places, the balls. Without places, Step
 * first fills the field, then drops a ball at a fixed interval and lets Blast remove balls around
 * it, until StartLevel replaces the world. circles_ holds pointers into world_, so the two must
 * change together. The random seed and the ball average carry on from level to level.
 */
#include "bench/physics_floor.h"

#include <algorithm>
#include <cmath>

#include "game/flow/constants.h"

namespace bench {
namespace {

using game::Constants;

constexpr float kWallThickness = 0.5f;
constexpr float kSpacing = 1.6f;  // grid step: the largest ball is 1.5 across
constexpr int kStepsPerDrop = 35;  // about the game's: 0.35 s gap, 0.15 s spawn, the touch
constexpr int kDropsPerLevel = Constants::MovesCount;
// Must stay below kStepsPerDrop: the blast takes the last circle for the dropped one, so it has to
// come before the next drop.
constexpr int kDropGravitySteps = 30;  // steps from a drop to its landing and blast
// The dropped ball and its two nearest (the smallest blast).
constexpr std::size_t kBlastSize = 3;

}  // namespace

Container LevelContainer() { return {6.25f, -9.5f, 6.0f, {}, {}, {}, {}, true}; }

// Scales the width by the square root of the ball count, so the pile grows in both directions.
// Four times MaxBallStartCt gives k = 2, a half width of 12.5 and (25 - 1.6) / 1.6 = 14.6, cut to
// 14, plus 1 = 15 columns. Needs at least one ball, because the wall height comes from the last
// place.
Container WideContainer(int balls) {
  const float k = std::sqrt(static_cast<float>(balls) / Constants::MaxBallStartCt);
  Container c{6.25f * k, -9.5f, 0, {}, {}, {}, {}, true};
  const int cols = static_cast<int>((2 * c.halfWidth - kSpacing) / kSpacing) + 1;
  for (int i = 0; i < balls; ++i) {
    const int row = i / cols, col = i % cols;
    c.places.push_back({-c.halfWidth + kSpacing * (static_cast<float>(col) + 0.5f),
                        c.floorTop + kSpacing * (static_cast<float>(row) + 0.5f)});
  }
  c.wallTop = c.places.back().y + 2 * kSpacing;
  return c;
}

PhysicsFloor::PhysicsFloor(const Container& container, int balls) : container_(container), balls_(balls) {
  StartLevel();
}

// Replacing the world frees the old bodies, so circles_ is emptied before anything reads it again.
void PhysicsFloor::StartLevel() {
  world_ = std::make_unique<b2World>(b2Vec2(0, -9.81f));
  world_->SetAllowSleeping(container_.allowSleeping);
  circles_.clear();
  spawned_ = levelSteps_ = drops_ = 0;
  const Container& c = container_;
  const float wallHalfHeight = (c.wallTop - c.floorTop) * 0.5f;
  auto box = [&](float x, float y, float hx, float hy) {
    b2BodyDef def;
    def.position.Set(x, y);
    b2Body* body = world_->CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(hx, hy);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.friction = 0.4f;
    body->CreateFixture(&fd);
  };
  // Centres lie half a thickness outside the faces: 6.25 + 0.25 = 6.5 puts the inner face at 6.25.
  // The floor reaches under both walls, leaving no gap in the corners.
  box(-c.halfWidth - kWallThickness * 0.5f, c.floorTop + wallHalfHeight, kWallThickness * 0.5f, wallHalfHeight);
  box(c.halfWidth + kWallThickness * 0.5f, c.floorTop + wallHalfHeight, kWallThickness * 0.5f, wallHalfHeight);
  box(0, c.floorTop - kWallThickness * 0.5f, c.halfWidth + kWallThickness, kWallThickness * 0.5f);
  if (!c.places.empty()) {
    for (std::size_t i = 0; i < c.places.size(); ++i)
      AddCircle(c.places[i], i < c.radii.size() ? c.radii[i] : Constants::BallRadius * 1.25f, 1,
                i < c.asleep.size() && c.asleep[i], i < c.velocities.size() ? c.velocities[i] : platform::Vec2{});
    spawned_ = balls_;
  }
}

void PhysicsFloor::AddCircle(platform::Vec2 at, float radius, float gravityScale, bool asleep, platform::Vec2 velocity) {
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.awake = !asleep;
  def.linearVelocity.Set(velocity.x, velocity.y);
  def.position.Set(at.x, at.y);
  def.gravityScale = gravityScale;
  b2Body* body = world_->CreateBody(&def);
  b2CircleShape shape;
  shape.m_radius = radius;
  b2FixtureDef fd;
  fd.shape = &shape;
  fd.density = 1;
  fd.friction = 0.4f;
  body->CreateFixture(&fd);
  circles_.push_back(body);
}

// The position is copied before the sort moves the dropped ball from the back to the front, at
// distance 0. Bodies are destroyed before their pointers are erased.
void PhysicsFloor::Blast() {
  const b2Vec2 at = circles_.back()->GetPosition();
  std::sort(circles_.begin(), circles_.end(), [&](const b2Body* a, const b2Body* b) {
    return b2DistanceSquared(a->GetPosition(), at) < b2DistanceSquared(b->GetPosition(), at);
  });
  const std::size_t size = averageBalls_ == 0 ? kBlastSize : AverageBalls() < averageBalls_ ? kBlastSize - 1 : kBlastSize + 1;
  const std::size_t n = std::min(size, circles_.size());
  for (std::size_t i = 0; i < n; ++i) world_->DestroyBody(circles_[i]);
  circles_.erase(circles_.begin(), circles_.begin() + static_cast<std::ptrdiff_t>(n));
}

// Checks before stepping, so a sleeping pile costs no step. These steps don't count towards
// AverageBalls.
bool PhysicsFloor::Settle(int steps) {
  auto asleep = [this] {
    for (const b2Body* b : circles_)
      if (b->IsAwake()) return false;
    return true;
  };
  for (int i = 0; i < steps && !asleep(); ++i) world_->Step(1.0f / 60.0f, 8, 3);
  return asleep();
}

void PhysicsFloor::Step() {
  auto uniform = [this](float lo, float hi) {  // a small fixed generator: same circles every run
    // Unsigned arithmetic wraps, and the top 24 bits fit a float exactly. From seed 1 the first
    // draw lands about 0.236 of the way from lo to hi.
    seed_ = seed_ * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed_ >> 8) / static_cast<float>(1u << 24);
  };
  if (container_.places.empty()) {
    for (int i = 0; i < Constants::SpawnCtPerTick && spawned_ < balls_; ++i, ++spawned_) {
      const float y = uniform(Constants::BallSpawnStartYRange.x, Constants::BallSpawnStartYRange.y);
      const float x = uniform(Constants::BallSpawnXPosRange.x, Constants::BallSpawnXPosRange.y);
      AddCircle({x, y}, Constants::BallRadius * uniform(Constants::BallScaleRange.x, Constants::BallScaleRange.y), 1);
    }
    // levelSteps_ stands still until the fill is complete. Drops then come at 35, 70 and so on,
    // their blasts at 65, 100 and so on; the check at 30 finds no drop yet.
    if (spawned_ >= balls_ && ++levelSteps_ % kStepsPerDrop == 0) {
      if (drops_ == kDropsPerLevel) {
        StartLevel();
      } else {
        ++drops_;
        AddCircle({uniform(-5, 5), Constants::PlayerSpawnYPos}, Constants::BallRadius * 1.25f,
                  Constants::PlayerBallGravityScale);
      }
    }
    if (levelSteps_ % kStepsPerDrop == kDropGravitySteps && drops_ > 0) Blast();
  }
  world_->Step(1.0f / 60.0f, 8, 3);
  ++steps_;
  ballSteps_ += static_cast<std::int64_t>(circles_.size());
}

}  // namespace bench

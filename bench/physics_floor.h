#pragma once
// The physics floors: bare Box2D worlds stepped as the game steps its world
// (the same step and solver iterations), with nothing of the engine or the
// game around them. The level row's replays the game's own bodies; the growth
// rows' holds a copy of a grown pile.
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"
#include "platform/physics/physics2d.h"

namespace bench {

/// A container and the balls in it.
struct Container {
  float halfWidth;  // inner faces of the walls at ±halfWidth
  float floorTop;
  float wallTop;
  /// One per ball: where it is, and in a copy of a game's pile its radius
  /// (else the size of a player ball), whether it is asleep and its velocity.
  std::vector<platform::Vec2> places;
  std::vector<float> radii;
  std::vector<bool> asleep;
  std::vector<platform::Vec2> velocities;
  /// False: no body ever sleeps.
  bool allowSleeping = true;
};

/// A container wide and tall enough for `balls` balls laid out on a grid.
Container WideContainer(int balls);

/// A container's walls and balls, stepped at 1/60 s with 8 and 3 iterations.
class PhysicsFloor {
 public:
  explicit PhysicsFloor(const Container& container);
  void Step();
  /// Steps until every body sleeps, at most `steps` steps; true if they all do.
  bool Settle(int steps);

 private:
  void AddCircle(platform::Vec2 at, float radius, bool asleep, platform::Vec2 velocity);

  std::unique_ptr<b2World> world_;
  std::vector<b2Body*> circles_;
};

/// The game's own bodies in a bare Box2D world. Told before each of the
/// game's steps what its world made, changed and destroyed, it keeps that as
/// events (a body made, one the game takes out of the world and keeps, as its
/// pool keeps a ball, or puts back with its pose, velocity and shapes, shapes
/// switched on or off, gravity and mass changes, a body destroyed, a new
/// world at a level start) and replays them later, step by step, in a world
/// of its own with the game's settings and nothing of the engine around it.
class ReplayFloor : public platform::Physics2D::StepWatch {
 public:
  ReplayFloor(int velocityIterations, int positionIterations);
  ~ReplayFloor();
  void BeforeStep(const b2World& world, float dt, bool fresh, const std::vector<const b2Body*>& destroyed,
                  const std::vector<b2Body*>& synced) override;
  /// Whether the steps told of from now on are to be counted (`ReplayStep`
  /// says so for each).
  void SetCounted(bool counted) { counted_ = counted; }
  /// Replays the events up to the next step told of and that step; false
  /// when there is none left. `counted`: that step was told of as counted.
  bool ReplayStep(bool& counted);
  const b2World* world() const { return world_.get(); }

 private:
  struct Shape {
    b2Shape::Type type;
    b2CircleShape circle;
    b2PolygonShape polygon;
    b2EdgeShape edge;
    float density, friction, restitution;
    bool operator==(const Shape& o) const;
  };
  struct Event {
    enum Kind { World, Make, Enter, Leave, Destroy, Shapes, Settings, Step } kind;
    int id = 0;
    // The body as it is then. World: gravity in its position, allowSleep;
    // Step: dt in its gravity scale, whether it is counted in awake.
    b2BodyDef def;
    std::size_t shapesFrom = 0, shapesTo = 0;  // in shapes_
    b2MassData mass{};
  };
  struct Mirror {
    int id = 0;
    bool entered = false;
    b2BodyType type = b2_staticBody;
    float gravityScale = 1;
    b2MassData mass{};
    std::vector<Shape> shapes;  // as last told
  };
  void Tell(const b2Body& body, Mirror& m, bool made);
  void SetShapes(b2Body& body, const Event& e);

  int velocityIterations_, positionIterations_;
  std::vector<Event> events_;
  std::vector<Shape> shapes_, scratch_;  // of the events not yet replayed
  std::unordered_map<const b2Body*, Mirror> mirrors_;
  int nextId_ = 0;
  bool counted_ = false;
  std::size_t replayed_ = 0;
  std::unique_ptr<b2World> world_;
  std::vector<b2Body*> bodies_;  // by id
};

/// One counted step of the replay, kept out of line so that an instruction
/// count can take exactly these (bench/count_level_frame.sh).
[[gnu::noinline]] void CountedStep(b2World& world, float dt, int velocityIterations, int positionIterations);

/// Dynamic bodies with a shape in a world, and how many of them are awake,
/// summed over the times counted.
struct BodyCounts {
  std::int64_t times = 0, dynamic = 0, awake = 0;
  void Count(const b2World& world);
  double Dynamic() const { return times ? static_cast<double>(dynamic) / static_cast<double>(times) : 0; }
  double Awake() const { return times ? static_cast<double>(awake) / static_cast<double>(times) : 0; }
};

}  // namespace bench

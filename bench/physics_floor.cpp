/*
 * Builds two kinds of bare Box2D world for timing against the game. PhysicsFloor makes a walled
 * pile from a Container and steps it with fixed settings. ReplayFloor works in two halves that
 * share a queue: BeforeStep compares the game's bodies with what was last recorded of each and
 * appends the differences and the step itself as events, then ReplayStep applies them to a world
 * of its own, one step per call. The queue is emptied when a replay reaches its end, while the
 * replay world and the record of bodies carry on into the next batch.
 */
#include "bench/physics_floor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/flow/constants.h"

namespace bench {
namespace {

using game::Constants;

// GrownField::Widen gives the game's walls and floor the same 0.5; change both together, or the
// pile copied from the game meets other walls here.
constexpr float kWallThickness = 0.5f;
constexpr float kSpacing = 1.6f;  // grid step: the largest ball is 1.5 across

}  // namespace

// Width grows with the square root of the count, so the pile keeps its proportions: four times the
// balls make it twice as wide and about twice as high. Needs at least one ball, as the wall height
// is taken from the last place.
Container WideContainer(int balls) {
  const float k = std::sqrt(static_cast<float>(balls) / Constants::MaxBallStartCt);
  Container c{6.25f * k, -9.5f, 0, {}, {}, {}, {}, true};
  // As many whole grid steps as fit between the walls: a half width of 6.25 gives (12.5 - 1.6) /
  // 1.6 = 6.8, cut to 6, plus 1 = 7 columns.
  const int cols = static_cast<int>((2 * c.halfWidth - kSpacing) / kSpacing) + 1;
  for (int i = 0; i < balls; ++i) {
    const int row = i / cols, col = i % cols;
    c.places.push_back({-c.halfWidth + kSpacing * (static_cast<float>(col) + 0.5f),
                        c.floorTop + kSpacing * (static_cast<float>(row) + 0.5f)});
  }
  c.wallTop = c.places.back().y + 2 * kSpacing;
  return c;
}

PhysicsFloor::PhysicsFloor(const Container& c) {
  world_ = std::make_unique<b2World>(b2Vec2(0, -9.81f));
  world_->SetAllowSleeping(c.allowSleeping);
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
  box(-c.halfWidth - kWallThickness * 0.5f, c.floorTop + wallHalfHeight, kWallThickness * 0.5f, wallHalfHeight);
  box(c.halfWidth + kWallThickness * 0.5f, c.floorTop + wallHalfHeight, kWallThickness * 0.5f, wallHalfHeight);
  box(0, c.floorTop - kWallThickness * 0.5f, c.halfWidth + kWallThickness, kWallThickness * 0.5f);
  // The lists of radii, sleep and velocities may be shorter than places, or empty as WideContainer
  // leaves them; a ball without an entry gets the default radius, starts awake and at rest.
  for (std::size_t i = 0; i < c.places.size(); ++i)
    AddCircle(c.places[i], i < c.radii.size() ? c.radii[i] : Constants::BallRadius * 1.25f,
              i < c.asleep.size() && c.asleep[i], i < c.velocities.size() ? c.velocities[i] : platform::Vec2{});
}

void PhysicsFloor::AddCircle(platform::Vec2 at, float radius, bool asleep, platform::Vec2 velocity) {
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.awake = !asleep;
  def.linearVelocity.Set(velocity.x, velocity.y);
  def.position.Set(at.x, at.y);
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

// Steps until no ball is awake, at most `steps` times: 3600 is one minute of simulated time. A
// pile already asleep takes no step. In a world that forbids sleep, a pile with balls uses up
// every step and gives false.
bool PhysicsFloor::Settle(int steps) {
  auto asleep = [this] {
    for (const b2Body* b : circles_)
      if (b->IsAwake()) return false;
    return true;
  };
  for (int i = 0; i < steps && !asleep(); ++i) Step();
  return asleep();
}

void PhysicsFloor::Step() { world_->Step(1.0f / 60.0f, 8, 3); }

bool ReplayFloor::Shape::operator==(const Shape& o) const {
  if (type != o.type || density != o.density || friction != o.friction || restitution != o.restitution) return false;
  switch (type) {
    case b2Shape::e_circle:
      return circle.m_radius == o.circle.m_radius && circle.m_p == o.circle.m_p;
    case b2Shape::e_polygon:
      if (polygon.m_count != o.polygon.m_count) return false;
      for (int i = 0; i < polygon.m_count; ++i)
        if (!(polygon.m_vertices[i] == o.polygon.m_vertices[i])) return false;
      return true;
    case b2Shape::e_edge:
      return edge.m_vertex1 == o.edge.m_vertex1 && edge.m_vertex2 == o.edge.m_vertex2;
    default:
      return false;
  }
}

ReplayFloor::ReplayFloor(int velocityIterations, int positionIterations)
    : velocityIterations_(velocityIterations), positionIterations_(positionIterations) {
  events_.reserve(1 << 12);
  shapes_.reserve(1 << 10);
}

ReplayFloor::~ReplayFloor() = default;

// Records one game step, before it runs. A fresh world empties the mirrors first, so bodies of the
// old world yield no Destroy events; the replay drops them with its world. Ids keep counting
// across worlds.
void ReplayFloor::BeforeStep(const b2World& world, float dt, bool fresh, const std::vector<const b2Body*>& destroyed,
                             const std::vector<b2Body*>& synced) {
  if (fresh) {
    mirrors_.clear();
    Event& e = events_.emplace_back();
    e.kind = Event::World;
    e.def.position = world.GetGravity();
    e.def.allowSleep = world.GetAllowSleeping();
  }
  // Destroyed bodies go before the synced ones: mirrors are keyed by address, and a new body may
  // get the address of one just freed. The pointers serve only as keys here and are not followed.
  for (const b2Body* b : destroyed) {
    auto it = mirrors_.find(b);
    if (it == mirrors_.end()) continue;
    Event& e = events_.emplace_back();
    e.kind = Event::Destroy;
    e.id = it->second.id;
    mirrors_.erase(it);
  }
  for (const b2Body* b : synced) {
    if (!b) continue;
    auto [it, made] = mirrors_.try_emplace(b);
    if (made) it->second.id = nextId_++;
    Tell(*b, it->second, made);
  }
  Event& step = events_.emplace_back();
  step.kind = Event::Step;
  // Step and World events borrow fields of the body definition: here gravityScale holds the time
  // step and awake the counted flag; in World, position holds the gravity.
  step.def.gravityScale = dt;
  step.def.awake = counted_;
}

// What changed in `body` since `m` was told of it, as events.
void ReplayFloor::Tell(const b2Body& body, Mirror& m, bool made) {
  scratch_.clear();
  for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext()) {
    Shape& s = scratch_.emplace_back();
    s.type = f->GetType();
    if (s.type == b2Shape::e_circle) s.circle = *static_cast<const b2CircleShape*>(f->GetShape());
    if (s.type == b2Shape::e_polygon) s.polygon = *static_cast<const b2PolygonShape*>(f->GetShape());
    if (s.type == b2Shape::e_edge) s.edge = *static_cast<const b2EdgeShape*>(f->GetShape());
    s.density = f->GetDensity();
    s.friction = f->GetFriction();
    s.restitution = f->GetRestitution();
  }
  std::reverse(scratch_.begin(), scratch_.end());  // Box2D lists a body's fixtures newest first
  b2MassData mass;
  body.GetMassData(&mass);
  auto event = [&](Event::Kind kind) -> Event& {
    Event& e = events_.emplace_back();
    e.kind = kind;
    e.id = m.id;
    e.def.type = body.GetType();
    e.def.position = body.GetPosition();
    e.def.angle = body.GetAngle();
    e.def.linearVelocity = body.GetLinearVelocity();
    e.def.angularVelocity = body.GetAngularVelocity();
    e.def.gravityScale = body.GetGravityScale();
    e.def.awake = body.IsAwake();
    e.def.enabled = body.IsEnabled();
    // A range of indices, not pointers, since shapes_ may move as it grows. With 5 shapes stored,
    // a body of two gets 5 to 7, the end excluded.
    e.shapesFrom = shapes_.size();
    if (kind != Event::Settings) shapes_.insert(shapes_.end(), scratch_.begin(), scratch_.end());
    e.shapesTo = shapes_.size();
    e.mass = mass;
    return e;
  };
  // A disabled body that stays disabled yields no event, as Enter later carries its whole state.
  // Movement alone yields none either: the copy moves by its own steps. A mass change that comes
  // with new shapes needs no Settings, because SetShapes applies the mass too.
  const bool massChanged = mass.mass != m.mass.mass || mass.I != m.mass.I || !(mass.center == m.mass.center);
  if (made) {
    event(Event::Make);
  } else if (body.IsEnabled() != m.entered) {
    event(body.IsEnabled() ? Event::Enter : Event::Leave);
  } else if (body.IsEnabled()) {
    const bool shapesChanged = !(scratch_ == m.shapes);
    if (shapesChanged) event(Event::Shapes);
    if (body.GetType() != m.type || body.GetGravityScale() != m.gravityScale || (massChanged && !shapesChanged))
      event(Event::Settings);
  }
  m.entered = body.IsEnabled();
  m.type = body.GetType();
  m.gravityScale = body.GetGravityScale();
  m.mass = mass;
  m.shapes = scratch_;
}

namespace {

// The game gives a dynamic body without shapes a mass of its own (Box2D
// gives it none, and so no weight: a ball whose collider is off still falls).
void SetMass(b2Body& body, const b2MassData& mass) {
  b2MassData now;
  body.GetMassData(&now);
  if (body.GetType() == b2_dynamicBody && (now.mass != mass.mass || now.I != mass.I || !(now.center == mass.center)))
    body.SetMassData(&mass);
}

}  // namespace

void ReplayFloor::SetShapes(b2Body& body, const Event& e) {
  while (b2Fixture* f = body.GetFixtureList()) body.DestroyFixture(f);
  for (std::size_t i = e.shapesFrom; i < e.shapesTo; ++i) {
    const Shape& s = shapes_[i];
    b2FixtureDef fd;
    fd.shape = s.type == b2Shape::e_circle    ? static_cast<const b2Shape*>(&s.circle)
               : s.type == b2Shape::e_polygon ? static_cast<const b2Shape*>(&s.polygon)
                                              : static_cast<const b2Shape*>(&s.edge);
    fd.density = s.density;
    fd.friction = s.friction;
    fd.restitution = s.restitution;
    body.CreateFixture(&fd);
  }
  // Last, because Box2D works out the mass anew as fixtures are destroyed and added.
  SetMass(body, e.mass);
}

void CountedStep(b2World& world, float dt, int velocityIterations, int positionIterations) {
  world.Step(dt, velocityIterations, positionIterations);
}

// Applies events up to and including the next step, then returns true; false means the queue was
// used up, and `counted` is left as it was. For World, Make, Step, Step the first call takes three
// events, the second one, and the third clears the queue. Uncounted steps run too, since later
// ones start from their result.
bool ReplayFloor::ReplayStep(bool& counted) {
  while (replayed_ < events_.size()) {
    const Event& e = events_[replayed_++];
    const auto id = static_cast<std::size_t>(e.id);
    switch (e.kind) {
      case Event::World:
        // The world owns its bodies, so these pointers die with it and are dropped first.
        bodies_.clear();
        world_.reset();
        world_ = std::make_unique<b2World>(e.def.position);
        world_->SetAllowSleeping(e.def.allowSleep);
        world_->SetAutoClearForces(false);  // as the game's: no forces are applied
        break;
      case Event::Make:
        if (bodies_.size() <= id) bodies_.resize(id + 1);
        bodies_[id] = world_->CreateBody(&e.def);
        SetShapes(*bodies_[id], e);
        break;
      case Event::Enter: {  // as the game's world takes back a body it kept out
        b2Body& body = *bodies_[id];
        if (body.GetType() != e.def.type) body.SetType(e.def.type);
        body.SetGravityScale(e.def.gravityScale);
        body.SetTransform(e.def.position, e.def.angle);
        body.SetLinearVelocity(e.def.linearVelocity);
        body.SetAngularVelocity(e.def.angularVelocity);
        // After the type and velocities, since changing the type or setting a nonzero velocity
        // wakes a body.
        body.SetAwake(e.def.awake);
        body.SetEnabled(true);
        SetShapes(body, e);
        break;
      }
      case Event::Leave:
        bodies_[id]->SetEnabled(false);
        break;
      case Event::Destroy:
        world_->DestroyBody(std::exchange(bodies_[id], nullptr));
        break;
      case Event::Shapes:
        SetShapes(*bodies_[id], e);
        break;
      case Event::Settings: {
        b2Body& body = *bodies_[id];
        if (body.GetType() != e.def.type) body.SetType(e.def.type);
        body.SetGravityScale(e.def.gravityScale);
        // After SetType, which makes Box2D recompute the mass.
        SetMass(body, e.mass);
        break;
      }
      case Event::Step:
        counted = e.def.awake;
        if (counted)
          CountedStep(*world_, e.def.gravityScale, velocityIterations_, positionIterations_);
        else
          world_->Step(e.def.gravityScale, velocityIterations_, positionIterations_);
        return true;
    }
  }
  // Both lists go together, as the events hold indices into shapes_.
  events_.clear();
  shapes_.clear();
  replayed_ = 0;
  return false;
}

// Adds to running sums: two calls on a world of 80 such balls leave dynamic at 160 and times at 2.
// Walls, disabled bodies and bodies without shapes are left out.
void BodyCounts::Count(const b2World& world) {
  ++times;
  for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody && b->IsEnabled() && b->GetFixtureList()) {
      ++dynamic;
      awake += b->IsAwake();
    }
}

}  // namespace bench

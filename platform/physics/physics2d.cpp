#include "platform/physics/physics2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/log.h"
#include "platform/physics/box2d_blocks.h"
#include "platform/physics/circle_overlap.h"

namespace platform {
namespace {

// Shapes smaller than this (world units) are left out: Box2D cannot give a
// degenerate polygon a mass, and such a shape touches nothing anyway.
constexpr float kMinShapeSize = 1e-4f;
// A capped ray reaches this far past the farthest collider bound.
constexpr float kRayMargin = 1.0f;
// Rays up to this long are cast as they are; Box2D's ray math stays exact
// enough for them.
constexpr float kLongestPlainRay = 1e4f;

b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
Vec2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }

/// Angle about z in radians of a rotation (2D bodies ignore the other axes).
float AngleOf(Quat q) { return 2.0f * Atan2(q.z, q.w); }

b2BodyType ToB2(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
    case RigidbodyType2D::Dynamic: break;
  }
  return b2_dynamicBody;
}

Collider2D* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

bool InMask(const Collider2D& c, int layerMask) {
  const int layer = c.gameObject().layer;
  return layer >= 0 && layer < 32 && (static_cast<std::uint32_t>(layerMask) >> layer & 1u) != 0;
}

/// True when every ancestor stands at the origin, unrotated and unscaled.
bool UnderIdentity(const Transform& t) {
  for (const GameObject* p = t.parent(); p; p = p->parent()) {
    const Transform& a = p->transform();
    if (!(a.localPosition() == Vec3{}) || !(a.localRotation() == Quat::Identity()) || !(a.localScale() == Vec3::One()))
      return false;
  }
  return true;
}

bool WantsWorld(const Component& c) { return c.isActiveAndEnabled() && !c.gameObject().IsDestroying(); }

// Debug builds check after each sync and read-back that world and scene agree
// (as Box2D's own validation does), so a slip in the lists fails any run that
// steps; release builds trust them.
#ifdef NDEBUG
constexpr bool kCheckSync = false;
#else
constexpr bool kCheckSync = true;
#endif

[[noreturn]] void Broken(const Component& c, const char* what) {
  std::fprintf(stderr, "Physics2D: \"%s\" %s\n", c.gameObject().name().c_str(), what);
  std::abort();
}

// A body's user data is its Rigidbody2D (none for a static collider's own
// body), with the low bit set while it is on the list to read back: the
// contacts of a step note their bodies without reaching for the components.
constexpr std::uintptr_t kListed = 1;

Rigidbody2D* RigidbodyOf(b2Body& body) {
  return reinterpret_cast<Rigidbody2D*>(body.GetUserData().pointer & ~kListed);
}

void SetListed(b2Body& body, bool listed) {
  std::uintptr_t& data = body.GetUserData().pointer;
  data = listed ? data | kListed : data & ~kListed;
}

/// Puts `item` on `list` once; `slot` keeps 1 + its place there.
template <class T>
void Enlist(std::vector<T*>& list, T& item, std::size_t& slot) {
  if (slot != 0) return;
  list.push_back(&item);
  slot = list.size();
}

/// Takes an item off its list, leaving a hole: no search, however long the list.
template <class T>
void Delist(std::vector<T*>& list, std::size_t& slot) {
  if (slot == 0) return;
  list[slot - 1] = nullptr;
  slot = 0;
}

}  // namespace

// ------------------------------------------------------------- contacts

struct Physics2D::PendingContact {
  Ref<Collider2D> a, b;
  Vec2 point, normal;  // normal from a towards b
  Vec2 velocityA, velocityB;
};

/// Records first contacts while the world steps (it is locked then), and the
/// bodies of a contact that begins or ends: Box2D wakes both.
class Physics2D::ContactListener : public b2ContactListener {
 public:
  explicit ContactListener(Physics2D& world) : world_(world) {}
  void BeginContact(b2Contact* contact) override {
    NoteBodies(contact);
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    PendingContact p;
    p.a = ColliderOf(fa);
    p.b = ColliderOf(fb);
    p.normal = FromB2(wm.normal);
    p.point = contact->GetManifold()->pointCount > 0 ? FromB2(wm.points[0]) : FromB2(fa->GetBody()->GetPosition());
    p.velocityA = FromB2(fa->GetBody()->GetLinearVelocity());
    p.velocityB = FromB2(fb->GetBody()->GetLinearVelocity());
    world_.pending_.push_back(std::move(p));
  }
  void EndContact(b2Contact* contact) override { NoteBodies(contact); }

 private:
  void NoteBodies(b2Contact* contact) {
    world_.NoteMoving(contact->GetFixtureA()->GetBody());
    world_.NoteMoving(contact->GetFixtureB()->GetBody());
  }
  Physics2D& world_;
};

// ------------------------------------------------------------- Rigidbody2D

void Rigidbody2D::Changed() {
  if (physics_) physics_->MarkDirty(*this);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D t) {
  type_ = t;
  settingsDirty_ = true;
  Changed();
}

void Rigidbody2D::SetSimulated(bool s) {
  simulated_ = s;
  Changed();
}

void Rigidbody2D::SetGravityScale(float g) {
  gravityScale_ = g;
  settingsDirty_ = true;
  Changed();
}

Vec2 Rigidbody2D::velocity() const { return body_ ? FromB2(body_->GetLinearVelocity()) : velocity_; }

void Rigidbody2D::SetVelocity(Vec2 v) {
  velocity_ = v;
  if (!body_) return;
  body_->SetLinearVelocity(ToB2(v));  // wakes it
  physics_->NoteMoving(*this);
}

float Rigidbody2D::angularVelocity() const {
  return body_ ? body_->GetAngularVelocity() / kDegToRad : angularVelocity_;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
  angularVelocity_ = degreesPerSecond;
  if (!body_) return;
  body_->SetAngularVelocity(degreesPerSecond * kDegToRad);
  physics_->NoteMoving(*this);
}

bool Rigidbody2D::IsInWorld() const { return body_ && body_->IsEnabled(); }

void Rigidbody2D::OnPoolReuse() {
  gravityScale_ = authoredGravityScale_;
  settingsDirty_ = true;
  SetVelocity({});
  SetAngularVelocity(0);
}

void Rigidbody2D::Awake() {
  authoredGravityScale_ = gravityScale_;
  physics_ = engine().Service<Physics2D>();
  if (physics_) physics_->Add(*this);
}

void Rigidbody2D::OnEnable() { Changed(); }

void Rigidbody2D::OnDisable() { Changed(); }

void Rigidbody2D::OnDestroy() {
  if (physics_) physics_->Remove(*this);
}

// -------------------------------------------------------------- Colliders

Rigidbody2D* Collider2D::attachedRigidbody() const { return physics_ ? attached_ : GetComponent<Rigidbody2D>(); }

bool Collider2D::IsInWorld() const { return !fixtures_.empty() && fixtureBody_ && fixtureBody_->IsEnabled(); }

void Collider2D::Awake() {
  physics_ = engine().Service<Physics2D>();
  if (physics_) physics_->Add(*this);
}

void Collider2D::OnEnable() {
  if (physics_) physics_->MarkDirty(*this);
}

void Collider2D::OnDisable() {
  if (physics_) physics_->MarkDirty(*this);
}

void Collider2D::OnDestroy() {
  if (physics_) physics_->Remove(*this);
}

void CircleCollider2D::Describe(Shape& out, Vec3 scale) const {
  out.kind = Shape::Kind::Circle;
  out.center = {offset.x * scale.x, offset.y * scale.y};
  out.radius = radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
  out.halfSize = {};
  out.points.clear();
}

void BoxCollider2D::Describe(Shape& out, Vec3 scale) const {
  out.kind = Shape::Kind::Box;
  out.center = {offset.x * scale.x, offset.y * scale.y};
  out.radius = 0;
  out.halfSize = {std::fabs(size.x * scale.x) * 0.5f, std::fabs(size.y * scale.y) * 0.5f};
  out.points.clear();
}

void EdgeCollider2D::Describe(Shape& out, Vec3 scale) const {
  out.kind = Shape::Kind::Edges;
  out.center = {};
  out.radius = 0;
  out.halfSize = {};
  out.points.clear();
  for (Vec2 p : points) out.points.push_back({(p.x + offset.x) * scale.x, (p.y + offset.y) * scale.y});
}

// --------------------------------------------------------------- Physics2D

Physics2D::Physics2D(Engine& engine, Vec2 gravity)
    : engine_(engine), world_(MakeWorld(gravity)),
      listener_(std::make_unique<ContactListener>(*this)) {
  world_->SetContactListener(listener_.get());
  engine_.scene().SetWatcher(this);
  engine_.AddSystem(*this);
  engine_.Provide<Physics2D>(this);
}

Physics2D::World Physics2D::MakeWorld(Vec2 gravity) {
  World world(new (box2d_blocks::Take(sizeof(b2World))) b2World(ToB2(gravity)));
  // Nothing here applies a force to a body, so none needs clearing: Box2D
  // would otherwise walk every body after each step to zero them.
  world->SetAutoClearForces(false);
  return world;
}

void Physics2D::WorldDeleter::operator()(b2World* world) const {
  world->~b2World();
  box2d_blocks::Give(world);
}

Physics2D::~Physics2D() {
  if (engine_.Service<Physics2D>() == this) engine_.Provide<Physics2D>(nullptr);
  engine_.scene().SetWatcher(nullptr);
  engine_.RemoveSystem(*this);
  // The world takes every body and fixture with it; components left in the
  // scene go on as plain data.
  for (Rigidbody2D* rb : bodies_) {
    if (!rb) continue;
    rb->physics_ = nullptr;
    rb->body_ = nullptr;
  }
  for (Collider2D* c : colliders_) {
    if (!c) continue;
    c->physics_ = nullptr;
    c->ownBody_ = c->fixtureBody_ = nullptr;
    c->fixtures_.clear();
  }
  world_.reset();
  box2d_blocks::Trim();
}

void Physics2D::StartAfresh() {
  if (Locked()) {
    Log::Error("Physics2D: the world is locked; it cannot start afresh inside a step");
    return;
  }
  CloseHoles();
  moving_.clear();
  movingPulled_ = 0;
  movingLastSerial_ = 0;
  movingUnsorted_ = false;
  // A kinematic move belongs to the old world: the new one places the body where it is now.
  for (Rigidbody2D* rb : moved_) rb->movedByGame_ = false;
  moved_.clear();
  for (Rigidbody2D* rb : bodies_) {
    if (rb->body_) {
      rb->velocity_ = FromB2(rb->body_->GetLinearVelocity());
      rb->angularVelocity_ = rb->body_->GetAngularVelocity() / kDegToRad;
    }
    rb->body_ = nullptr;
    rb->settingsDirty_ = true;
    rb->movingSlot_ = 0;
    MarkDirty(*rb);
  }
  for (Collider2D* c : colliders_) {
    c->ownBody_ = c->fixtureBody_ = nullptr;
    c->fixtures_.clear();
    MarkDirty(*c);
  }
  staticColliders_.clear();
  pending_.clear();
  watchFresh_ = true;
  watchDestroyed_.clear();
  watchSynced_.clear();
  // The old world goes first (taking its bodies), so the new one is built in its blocks.
  const Vec2 gravity = FromB2(world_->GetGravity());
  world_.reset();
  world_ = MakeWorld(gravity);
  world_->SetContactListener(listener_.get());
}

Vec2 Physics2D::gravity() const { return FromB2(world_->GetGravity()); }

void Physics2D::SetGravity(Vec2 g) { world_->SetGravity(ToB2(g)); }

void Physics2D::SetAllowSleeping(bool allow) {
  world_->SetAllowSleeping(allow);
  if (!allow)
    for (Rigidbody2D* rb : bodies_)
      if (rb) NoteMoving(*rb);
}

bool Physics2D::Locked() const { return world_->IsLocked(); }

void Physics2D::WatchSteps(StepWatch* watch) {
  stepWatch_ = watch;
  watchFresh_ = true;
  watchDestroyed_.clear();
  watchSynced_.clear();
  if (watch)
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) watchSynced_.push_back(b);
}

void Physics2D::NoteDestroyed(const b2Body* body) {
  if (!stepWatch_) return;
  // Not to be told of as synced: a later body may be made at its address.
  std::erase(watchSynced_, body);
  std::replace(massScratch_.begin(), massScratch_.end(), const_cast<b2Body*>(body), static_cast<b2Body*>(nullptr));
  watchDestroyed_.push_back(body);
}

// ------------------------------------------------------------ dirty lists

void Physics2D::OnMoved(GameObject& object) {
  // Writing a body's pose back changes nothing else on its object (its
  // shapes are in body space); objects under it are told apart.
  if (pulling_ && &object == &pulling_->gameObject()) return;
  MarkDirty(object);
}

void Physics2D::OnDestroying(GameObject& object) { MarkDirty(object); }

void Physics2D::MarkDirty(GameObject& object) {
  // A body is never a collider: a component found to be one is not tried as the other.
  for (const auto& comp : object.components()) {
    if (auto* rb = ComponentCast<Rigidbody2D>(comp.get())) {
      if (rb->physics_ == this && rb->worldSlot_ != 0) MarkDirty(*rb);
    } else if (auto* c = ComponentCast<Collider2D>(comp.get()); c && c->physics_ == this && c->worldSlot_ != 0) {
      MarkDirty(*c);
    }
  }
}

void Physics2D::MarkDirty(Rigidbody2D& rb) { Enlist(dirtyBodies_, rb, rb.dirtySlot_); }

void Physics2D::MarkDirty(Collider2D& c) { Enlist(dirtyColliders_, c, c.dirtySlot_); }

void Physics2D::NoteMoving(Rigidbody2D& rb) {
  if (rb.movingSlot_ != 0) return;
  // Kept in creation order; one listed out of order has the list sorted before the read-back.
  movingUnsorted_ |= rb.serial_ < movingLastSerial_;
  movingLastSerial_ = std::max(movingLastSerial_, rb.serial_);
  Enlist(moving_, rb, rb.movingSlot_);
  if (rb.body_) SetListed(*rb.body_, true);
}

void Physics2D::NoteMoving(b2Body* body) {
  if ((body->GetUserData().pointer & kListed) != 0) return;
  if (Rigidbody2D* rb = RigidbodyOf(*body)) NoteMoving(*rb);
}

void Physics2D::ReserveLists() {
  // The lists of a sync and a step hold at most every body and collider: they
  // grow with the world, when objects are made, never during a step.
  auto atLeast = [](auto& list, std::size_t n) {
    if (list.capacity() < n) list.reserve(n);
  };
  atLeast(dirtyBodies_, bodies_.capacity());
  atLeast(moving_, bodies_.capacity());
  atLeast(dirtyColliders_, colliders_.capacity());
  atLeast(massScratch_, bodies_.capacity() + 2 * colliders_.capacity());
}

template <class T>
void Physics2D::Leave(std::vector<T*>& list, T& item) {
  if (item.worldSlot_ == 0) return;
  list[item.worldSlot_ - 1] = nullptr;
  item.worldSlot_ = 0;
  holes_ = true;
}

void Physics2D::CloseHoles() {
  if (!std::exchange(holes_, false)) return;
  auto close = [](auto& list) {
    std::erase(list, nullptr);
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->worldSlot_ = i + 1;
  };
  close(bodies_);
  close(colliders_);
}

// The colliders of this world on `rb`'s object: the only ones it carries.
template <class Fn>
void Physics2D::ForCollidersOn(Rigidbody2D& rb, Fn fn) {
  for (const auto& comp : rb.gameObject().components())
    if (auto* c = ComponentCast<Collider2D>(comp.get()); c && c->worldSlot_ != 0 && c->physics_ == this) fn(*c);
}

void Physics2D::Add(Rigidbody2D& rb) {
  rb.serial_ = nextBodySerial_++;
  bodies_.push_back(&rb);
  rb.worldSlot_ = bodies_.size();
  ReserveLists();
  Scene::Watch(rb.gameObject());
  MarkDirty(rb);
  ForCollidersOn(rb, [&](Collider2D& c) {
    if (c.attached_) return;
    c.attached_ = &rb;
    MarkDirty(c);
  });
}

void Physics2D::Remove(Rigidbody2D& rb) {
  Leave(bodies_, rb);
  Delist(dirtyBodies_, rb.dirtySlot_);
  Delist(moving_, rb.movingSlot_);
  if (rb.body_) SetListed(*rb.body_, false);
  if (std::exchange(rb.movedByGame_, false)) std::erase(moved_, &rb);
  b2Body* body = rb.body_;
  ForCollidersOn(rb, [&](Collider2D& c) {
    if (c.attached_ == &rb) {
      c.attached_ = nullptr;
      MarkDirty(c);  // on a static body of its own from now on
    }
    if (body && c.fixtureBody_ == body) {  // destroying the body destroys the fixtures on it
      c.fixtures_.clear();
      c.fixtureBody_ = nullptr;
    }
  });
  if (!body) return;
  // The contacts it ends as it goes note their bodies: this one is no
  // component's any more, so nothing puts the dying one back on a list.
  body->GetUserData().pointer = 0;
  NoteDestroyed(body);
  world_->DestroyBody(body);
  rb.body_ = nullptr;
}

void Physics2D::Add(Collider2D& c) {
  c.serial_ = nextSerial_++;
  c.attached_ = c.GetComponent<Rigidbody2D>();
  colliders_.push_back(&c);
  c.worldSlot_ = colliders_.size();
  c.fixtures_.reserve(1);  // now, as the object is made, not when it first enters the world
  ReserveLists();
  Scene::Watch(c.gameObject());
  MarkDirty(c);
}

void Physics2D::Remove(Collider2D& c) {
  if (rayHint_ == &c) rayHint_ = nullptr;
  Leave(colliders_, c);
  Delist(dirtyColliders_, c.dirtySlot_);
  if (c.attached_ && c.attached_->worldSlot_ != 0 && c.fixtureBody_ && c.fixtureBody_ == c.attached_->body_)
    MarkDirty(*c.attached_);  // its mass changes
  DestroyFixtures(c);
  DestroyOwnBody(c);
}

void Physics2D::DestroyOwnBody(Collider2D& c) {
  if (!c.ownBody_) return;
  NoteDestroyed(c.ownBody_);
  world_->DestroyBody(c.ownBody_);
  c.ownBody_ = nullptr;
  std::erase(staticColliders_, &c);
}

void Physics2D::DestroyFixtures(Collider2D& c) {
  for (b2Fixture* f : c.fixtures_) c.fixtureBody_->DestroyFixture(f);
  c.fixtures_.clear();
  c.fixtureBody_ = nullptr;
}

void Physics2D::SyncTransforms() {
  if (Locked()) {
    Log::Error("Physics2D: the world is locked; a sync waits for the next step");
    return;
  }
  CloseHoles();
  // In creation order, bodies before colliders, as Box2D's results depend
  // on the order bodies and shapes enter it.
  std::erase(dirtyBodies_, nullptr);
  std::erase(dirtyColliders_, nullptr);
  std::sort(dirtyBodies_.begin(), dirtyBodies_.end(),
            [](const Rigidbody2D* a, const Rigidbody2D* b) { return a->serial_ < b->serial_; });
  std::sort(dirtyColliders_.begin(), dirtyColliders_.end(),
            [](const Collider2D* a, const Collider2D* b) { return a->serial_ < b->serial_; });
  massScratch_.clear();
  for (Rigidbody2D* rb : dirtyBodies_) {
    rb->dirtySlot_ = 0;
    SyncBody(*rb);
    massScratch_.push_back(rb->body_);
    if (rb->type_ != RigidbodyType2D::Static) NoteMoving(*rb);
  }
  dirtyBodies_.clear();
  for (Collider2D* c : dirtyColliders_) {
    c->dirtySlot_ = 0;
    // The body its shapes leave may be left without any; a static one never
    // needs a mass, and its sync may destroy it.
    if (c->fixtureBody_ != c->ownBody_) massScratch_.push_back(c->fixtureBody_);
    SyncCollider(*c);
    massScratch_.push_back(c->fixtureBody_);
  }
  dirtyColliders_.clear();
  if (stepWatch_) watchSynced_.insert(watchSynced_.end(), massScratch_.begin(), massScratch_.end());
  // Box2D gives a dynamic body without shapes no mass, and so no weight: it
  // gets a mass of 1 and falls (a ball whose collider is off still falls).
  for (b2Body* b : massScratch_) {
    if constexpr (kCheckSync)
      if (b && !HasBody(b)) {
        std::fputs("Physics2D: the mass pass met a body no longer in the world\n", stderr);
        std::abort();
      }
    if (b && b->GetType() == b2_dynamicBody && b->GetMass() == 0) {
      b2MassData unit;
      unit.mass = 1;
      unit.center = b2Vec2_zero;
      unit.I = 0;
      b->SetMassData(&unit);
    }
  }
  if constexpr (kCheckSync) CheckSynced();
}

bool Physics2D::HasBody(const b2Body* body) const {
  for (const b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
    if (b == body) return true;
  return false;
}

void Physics2D::CheckSynced() const {
  for (const Rigidbody2D* rb : bodies_) {
    const b2Body* b = rb->body_;
    if (!b) Broken(*rb, "has no body after a sync");
    if (rb->dirtySlot_ != 0) Broken(*rb, "is still listed to sync");
    if (b->IsEnabled() != (rb->simulated_ && WantsWorld(*rb))) Broken(*rb, "is in the world or out of it against its component");
    if (b->GetType() != ToB2(rb->type_)) Broken(*rb, "has a body of another type");
    if (rb->syncedStamp_ < rb->transform().chainStamp()) Broken(*rb, "moved after its body was placed");
  }
  for (const Collider2D* c : colliders_) {
    if (c->dirtySlot_ != 0) Broken(*c, "is still listed to sync");
    const bool onBody = c->attached_ && c->attached_->body_;
    if (c->fixtures_.empty()) {
      if (c->fixtureBody_) Broken(*c, "has a body without shapes");
    } else {
      if (!WantsWorld(*c)) Broken(*c, "keeps its shapes out of the world");
      if (c->fixtureBody_ != (onBody ? c->attached_->body_ : c->ownBody_)) Broken(*c, "has its shapes on another body");
    }
    if (onBody && c->ownBody_) Broken(*c, "keeps a static body beside its rigid body");
    if (!onBody && c->ownBody_ && c->syncedStamp_ < c->transform().chainStamp()) Broken(*c, "moved after its shape was placed");
  }
}

void Physics2D::SyncBody(Rigidbody2D& rb) {
  const Transform& t = rb.transform();
  const bool inWorld = rb.simulated_ && WantsWorld(rb);
  const std::uint64_t stamp = t.chainStamp();
  if (!rb.body_) {
    const Vec3 position = t.position();
    const float angle = AngleOf(t.rotation());
    b2BodyDef def;
    def.type = ToB2(rb.type_);
    def.position = ToB2(position.xy());
    def.angle = angle;
    def.gravityScale = rb.gravityScale_;
    def.linearVelocity = ToB2(rb.velocity_);
    def.angularVelocity = rb.angularVelocity_ * kDegToRad;
    def.enabled = inWorld;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&rb) | (rb.movingSlot_ != 0 ? kListed : 0);
    rb.body_ = world_->CreateBody(&def);
    rb.settingsDirty_ = false;
    rb.syncedPosition_ = position;
    rb.syncedRotation_ = t.rotation();
    rb.syncedAsPulled_ = false;
    rb.syncedStamp_ = stamp;
    return;
  }
  b2Body& body = *rb.body_;
  if (rb.settingsDirty_) {
    if (body.GetType() != ToB2(rb.type_)) body.SetType(ToB2(rb.type_));
    body.SetGravityScale(rb.gravityScale_);
    rb.settingsDirty_ = false;
  }
  // Placed before it (re)enters the world, so it never appears at a stale pose.
  // A transform whose chain has not changed since the last sync was not moved.
  if (stamp > rb.syncedStamp_) {
    const Vec3 position = t.position();
    const Quat rotation = t.rotation();
    if (!(position == rb.syncedPosition_) || !(rotation == rb.SyncedRotation())) {
      if (body.GetType() == b2_kinematicBody && body.IsEnabled() && !std::exchange(rb.movedByGame_, true)) {
        rb.movedFrom_ = FromB2(body.GetPosition());
        rb.movedFromAngle_ = body.GetAngle();
        moved_.push_back(&rb);
      }
      body.SetTransform(ToB2(position.xy()), AngleOf(rotation));
      body.SetAwake(true);  // a resting body put elsewhere must not hang there asleep
      rb.syncedPosition_ = position;
      rb.syncedRotation_ = rotation;
      rb.syncedAsPulled_ = false;
    }
    rb.syncedStamp_ = stamp;
  }
  if (body.IsEnabled() != inWorld) body.SetEnabled(inWorld);
}

void Physics2D::SyncCollider(Collider2D& c) {
  const Transform& t = c.transform();
  b2Body* body = nullptr;
  if (Rigidbody2D* rb = c.attached_; rb && rb->body_) {
    body = rb->body_;
    if (c.ownBody_) {  // a body was added to a static collider's object
      if (c.fixtureBody_ == c.ownBody_) DestroyFixtures(c);
      DestroyOwnBody(c);
    }
  } else if (const std::uint64_t stamp = t.chainStamp(); !c.ownBody_ || stamp > c.syncedStamp_) {
    const Vec3 position = t.position();
    const float angle = AngleOf(t.rotation());
    if (!c.ownBody_) {
      b2BodyDef def;
      def.type = b2_staticBody;
      def.position = ToB2(position.xy());
      def.angle = angle;
      c.ownBody_ = world_->CreateBody(&def);
      staticColliders_.push_back(&c);
      c.syncedPosition_ = position;
      c.syncedAngle_ = angle;
    } else if (!(position == c.syncedPosition_) || angle != c.syncedAngle_) {
      c.ownBody_->SetTransform(ToB2(position.xy()), angle);
      c.syncedPosition_ = position;
      c.syncedAngle_ = angle;
    }
    c.syncedStamp_ = stamp;
    body = c.ownBody_;
  } else {
    body = c.ownBody_;
  }
  if (!WantsWorld(c)) {
    DestroyFixtures(c);
    return;
  }
  c.Describe(scratch_, t.lossyScale());
  if (c.fixtureBody_ == body && !c.fixtures_.empty() && scratch_ == c.built_ && c.builtDensity_ == c.density &&
      c.builtFriction_ == c.friction && c.builtBounciness_ == c.bounciness)
    return;
  DestroyFixtures(c);

  b2FixtureDef def;
  def.density = c.density;
  def.friction = c.friction;
  def.restitution = c.bounciness;
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
  auto add = [&](const b2Shape& shape) {
    def.shape = &shape;
    c.fixtures_.push_back(body->CreateFixture(&def));
  };
  const Collider2D::Shape& s = scratch_;
  switch (s.kind) {
    case Collider2D::Shape::Kind::Circle:
      if (s.radius >= kMinShapeSize) {
        b2CircleShape circle;
        circle.m_p = ToB2(s.center);
        circle.m_radius = s.radius;
        add(circle);
      }
      break;
    case Collider2D::Shape::Kind::Box:
      if (s.halfSize.x >= kMinShapeSize && s.halfSize.y >= kMinShapeSize) {
        b2PolygonShape box;
        box.SetAsBox(s.halfSize.x, s.halfSize.y, ToB2(s.center), 0);
        add(box);
      }
      break;
    case Collider2D::Shape::Kind::Edges:
      for (std::size_t i = 1; i < s.points.size(); ++i) {
        if ((s.points[i] - s.points[i - 1]).Length() < kMinShapeSize) continue;
        b2EdgeShape edge;
        edge.SetTwoSided(ToB2(s.points[i - 1]), ToB2(s.points[i]));
        add(edge);
      }
      break;
  }
  c.fixtureBody_ = c.fixtures_.empty() ? nullptr : body;
  c.built_ = s;
  c.builtDensity_ = c.density;
  c.builtFriction_ = c.friction;
  c.builtBounciness_ = c.bounciness;
}

void Physics2D::FixedStep(float dt) {
  SyncTransforms();
  MoveKinematicsByVelocity(dt);
  if (stepWatch_) {
    stepWatch_->BeforeStep(*world_, dt, std::exchange(watchFresh_, false), watchDestroyed_, watchSynced_);
    watchDestroyed_.clear();
    watchSynced_.clear();
  }
  world_->Step(dt, velocityIterations, positionIterations);
  stepMilliseconds_ += world_->GetProfile().step;
  NoteWokenByTouch();
  PlaceMovedKinematics(dt);
  PullBodies();
  DeliverContacts();
}

// A kinematic body the game moved is put back where the last step left it
// and given the velocity that reaches its new pose over this step, so what
// it meets on the way is pushed as by a moving body. Queries in between saw
// it at the new pose already.
void Physics2D::MoveKinematicsByVelocity(float dt) {
  movedTargets_.clear();
  for (Rigidbody2D* rb : moved_) {
    rb->movedByGame_ = false;
    b2Body& body = *rb->body_;
    const Target t{FromB2(body.GetPosition()), body.GetAngle(), FromB2(body.GetLinearVelocity()),
                   body.GetAngularVelocity()};
    movedTargets_.push_back(t);
    if (body.GetType() != b2_kinematicBody || !body.IsEnabled()) continue;
    const b2Vec2 from = ToB2(rb->movedFrom_);
    body.SetTransform(from, rb->movedFromAngle_);
    body.SetLinearVelocity(ToB2(t.velocity) + (1 / dt) * (ToB2(t.position) - from));
    body.SetAngularVelocity(t.angularVelocity + (t.angle - rb->movedFromAngle_) / dt);
  }
}

// Then it ends the step exactly where a teleport would have left it (its own
// velocity applied over the step from the new pose), with its own velocity.
void Physics2D::PlaceMovedKinematics(float dt) {
  for (std::size_t i = 0; i < moved_.size(); ++i) {
    b2Body& body = *moved_[i]->body_;
    const Target& t = movedTargets_[i];
    if (body.GetType() != b2_kinematicBody || !body.IsEnabled()) continue;
    b2Vec2 c = ToB2(t.position);
    c += dt * ToB2(t.velocity);
    body.SetTransform(c, t.angle + dt * t.angularVelocity);
    body.SetLinearVelocity(ToB2(t.velocity));
    body.SetAngularVelocity(t.angularVelocity);
  }
  moved_.clear();
}

// Box2D solves touching bodies together and wakes, unreported, a sleeping
// body that touches an awake one. Touching bodies wake and fall asleep as one,
// so after a step none asleep touched one that stayed awake: only a body woken
// since the last read-back (by the game, or a contact beginning or ending) can
// have woken others, and then through touching bodies (never a static one).
void Physics2D::NoteWokenByTouch() {
  for (std::size_t i = movingPulled_; i < moving_.size(); ++i) {  // those noted here are followed too
    const Rigidbody2D* rb = moving_[i];
    if (!rb || !rb->body_ || !rb->body_->IsAwake()) continue;
    for (b2ContactEdge* e = rb->body_->GetContactList(); e; e = e->next)
      if (e->contact->IsTouching() && e->other->IsAwake()) NoteMoving(e->other);
  }
}

void Physics2D::PullBodies() {
  // In creation order, as a pass over every body would write them (a body
  // under another body reads its parent's new pose).
  if (std::exchange(movingUnsorted_, false)) {
    std::erase(moving_, nullptr);
    std::sort(moving_.begin(), moving_.end(),
              [](const Rigidbody2D* a, const Rigidbody2D* b) { return a->serial_ < b->serial_; });
  }
  // One pass: each is written back, and stays on the list while it is awake.
  Ancestry ancestry;
  std::size_t kept = 0;
  const std::size_t n = moving_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 < n) Prefetch(moving_[i + 2], moving_[i + 1]);
    else if (i + 1 < n) Prefetch(nullptr, moving_[i + 1]);
    Rigidbody2D* rb = moving_[i];
    if (!rb) continue;
    b2Body* b = rb->body_;
    const bool inWorld = b && b->IsEnabled() && b->GetType() != b2_staticBody;
    if (inWorld) Pull(*rb, *b, ancestry);
    if (inWorld && b->IsAwake()) {
      moving_[kept++] = rb;
      rb->movingSlot_ = kept;
      continue;
    }
    // Asleep or out of the world: nothing moves it until something wakes it.
    rb->movingSlot_ = 0;
    if (b) SetListed(*b, false);
  }
  moving_.resize(kept);
  movingPulled_ = kept;
  movingLastSerial_ = kept > 0 ? moving_.back()->serial_ : 0;
  if constexpr (kCheckSync) CheckReadBack();
}

void Physics2D::CheckReadBack() const {
  for (std::size_t i = 0; i < moving_.size(); ++i)
    if (moving_[i]->movingSlot_ != i + 1 || moving_[i]->worldSlot_ == 0) Broken(*moving_[i], "is listed to read back out of place");
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    const Rigidbody2D* rb = RigidbodyOf(*b);
    if (!rb) continue;  // a static collider's own body
    if (rb->body_ != b) Broken(*rb, "is not its body's component");
    if (!b->IsEnabled() || b->GetType() == b2_staticBody) continue;  // nothing moves it
    const bool listed = rb->movingSlot_ != 0;
    if (listed != ((b->GetUserData().pointer & kListed) != 0)) Broken(*rb, "is listed and its body says otherwise");
    if (b->IsAwake() && !listed) Broken(*rb, "is awake and not read back");
    if (!(FromB2(b->GetPosition()) == rb->pulledPosition_) || b->GetAngle() != rb->pulledAngle_)
      Broken(*rb, "stands elsewhere than its body");
  }
}

// The bodies to read back are scattered over the heap and seldom in cache
// after a frame: the next ones are fetched while this one is written.
void Physics2D::Prefetch(const Rigidbody2D* second, const Rigidbody2D* next) {
  if (second) {
    __builtin_prefetch(second);
    __builtin_prefetch(&second->body_);
    __builtin_prefetch(&second->pulledAngle_);
  }
  if (next) __builtin_prefetch(&next->transform());
}

void Physics2D::Pull(Rigidbody2D& rb, const b2Body& b, Ancestry& ancestry) {
  Transform& t = rb.transform();
  // Bodies side by side share their parent: its chain is looked at once. No
  // write in between changes it (a body written is a child of that parent,
  // never one of its ancestors).
  if (const GameObject* parent = t.parent(); parent != ancestry.parent || !ancestry.seen) {
    ancestry.parent = parent;
    ancestry.seen = true;
    ancestry.identity = UnderIdentity(t);
    ancestry.stamp = parent ? parent->transform().chainStamp() : 0;
  }
  // A body that has not moved since it was last written (asleep, resting) keeps its transform.
  const Vec2 p = FromB2(b.GetPosition());
  const float angle = b.GetAngle();
  if (p == rb.pulledPosition_ && angle == rb.pulledAngle_ &&
      rb.syncedStamp_ == std::max(t.changeStamp(), ancestry.stamp))
    return;
  // What the transform reads back is kept, so the next sync sees no move by the game.
  if (ancestry.identity) {  // world and local pose are the same, exactly
    const Vec3 position{p.x, p.y, t.localPosition().z};
    t.SetLocalPoseAsWatcher(position, angle);
    rb.syncedPosition_ = position;
    rb.syncedAsPulled_ = true;
  } else {
    pulling_ = &rb;
    t.SetPosition({p.x, p.y, t.position().z});
    t.SetRotation(Quat::AboutZ(angle));
    pulling_ = nullptr;
    rb.syncedPosition_ = t.position();
    rb.syncedRotation_ = t.rotation();
    rb.syncedAsPulled_ = false;
  }
  rb.pulledPosition_ = p;
  rb.pulledAngle_ = angle;
  rb.syncedStamp_ = t.changeStamp();  // the latest stamp of its chain: it was just written
}

void Physics2D::DeliverContacts() {
  // Callbacks may query (and so sync) but never step: no contact is added
  // while these are delivered.
  std::vector<PendingContact> batch;
  batch.swap(pending_);
  auto deliver = [&](Collider2D& self, Collider2D& other, Vec2 point, Vec2 normal, Vec2 relativeVelocity) {
    GameObject& obj = self.gameObject();
    if (!obj.activeInHierarchy() || obj.IsDestroying()) return;
    Collision2D info;
    info.gameObject = &other.gameObject();
    info.collider = &other;
    info.otherCollider = &self;
    info.rigidbody = other.attachedRigidbody();
    info.otherRigidbody = self.attachedRigidbody();
    info.point = point;
    info.normal = normal;
    info.relativeVelocity = relativeVelocity;
    receivers_.clear();
    for (const auto& comp : obj.components())
      if (comp->collides_) receivers_.emplace_back(comp.get());
    for (const Ref<Component>& r : receivers_)
      if (Component* comp = r.get()) comp->OnCollisionEnter2D(info);
  };
  for (const PendingContact& p : batch) {
    if (p.a && p.b) deliver(*p.a, *p.b, p.point, p.normal, p.velocityB - p.velocityA);
    if (p.a && p.b) deliver(*p.b, *p.a, p.point, p.normal * -1.0f, p.velocityA - p.velocityB);
  }
  batch.clear();
  if (pending_.empty()) pending_.swap(batch);  // keep the capacity
}

// ----------------------------------------------------------------- Queries

namespace {

/// How far the farthest corner of `box` lies from `from`.
float FarthestCorner(const b2AABB& box, Vec2 from) {
  const float dx = std::max(std::fabs(box.lowerBound.x - from.x), std::fabs(box.upperBound.x - from.x));
  const float dy = std::max(std::fabs(box.lowerBound.y - from.y), std::fabs(box.upperBound.y - from.y));
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

float Physics2D::Reach(Vec2 from) {
  // A shape inside the static colliders' bounds reaches no farther than those
  // bounds do; if a static collider reaches that far, only the shapes reaching
  // out of the bounds can reach farther, and the broad phase finds those.
  float reach = 0;
  b2AABB bounds;
  bool any = false;
  for (const Collider2D* c : staticColliders_)
    for (const b2Fixture* f : c->fixtures_) {
      const b2AABB& box = f->GetAABB(0);
      reach = std::max(reach, FarthestCorner(box, from));
      if (any)
        bounds.Combine(box);
      else
        bounds = box;
      any = true;
    }
  if (!any || FarthestCorner(bounds, from) != reach) return ReachOfEvery(from);
  struct Beyond : b2QueryCallback {
    Vec2 from;
    float reach;
    bool ReportFixture(b2Fixture* f) override {
      reach = std::max(reach, FarthestCorner(f->GetAABB(0), from));
      return true;
    }
  } beyond;
  beyond.from = from;
  beyond.reach = reach;
  const b2Vec2 lo = bounds.lowerBound, hi = bounds.upperBound;
  const b2AABB sides[] = {{{-FLT_MAX, -FLT_MAX}, {lo.x, FLT_MAX}}, {{hi.x, -FLT_MAX}, {FLT_MAX, FLT_MAX}},
                          {{-FLT_MAX, -FLT_MAX}, {FLT_MAX, lo.y}}, {{-FLT_MAX, hi.y}, {FLT_MAX, FLT_MAX}}};
  for (const b2AABB& side : sides) world_->QueryAABB(&beyond, side);
  return beyond.reach;
}

float Physics2D::ReachOfEvery(Vec2 from) const {
  float reach = 0;
  for (const Collider2D* c : colliders_) {
    if (!c) continue;
    for (const b2Fixture* f : c->fixtures_)
      if (f->GetBody()->IsEnabled()) reach = std::max(reach, FarthestCorner(f->GetAABB(0), from));
  }
  return reach;
}

std::size_t Physics2D::OverlapCircleAll(Vec2 point, float radius, int layerMask, std::vector<Collider2D*>& out) {
  out.clear();
  if (!(radius >= 0)) return 0;
  SyncTransforms();
  b2CircleShape circle;
  circle.m_p = ToB2(point);
  circle.m_radius = radius;
  struct Query : b2QueryCallback {
    const b2CircleShape* circle;
    b2Transform world = WorldFrame();
    int mask;
    std::vector<Collider2D*>* out;
    bool ReportFixture(b2Fixture* f) override {
      Collider2D* c = ColliderOf(f);
      if (InMask(*c, mask) && OverlapsCircle(*circle, world, *f->GetShape(), 0, f->GetBody()->GetTransform()))
        out->push_back(c);
      return true;
    }
  } query;
  query.circle = &circle;
  query.mask = layerMask;
  query.out = &out;
  b2AABB box;
  box.lowerBound = ToB2(point - Vec2{radius, radius});
  box.upperBound = ToB2(point + Vec2{radius, radius});
  world_->QueryAABB(&query, box);
  // One entry per collider (edge colliders have a fixture per segment), in creation order.
  std::sort(out.begin(), out.end(), [](const Collider2D* a, const Collider2D* b) { return a->serial_ < b->serial_; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out.size();
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vec2 point, float radius, int layerMask) {
  std::vector<Collider2D*> out;
  OverlapCircleAll(point, radius, layerMask, out);
  return out;
}

Collider2D* Physics2D::OverlapCircle(Vec2 point, float radius, int layerMask) {
  OverlapCircleAll(point, radius, layerMask, found_);
  return found_.empty() ? nullptr : found_.front();
}

int Physics2D::FirstOverlapAlong(const std::vector<Vec2>& centres, float radius, int layerMask) {
  if (!(radius >= 0) || centres.empty()) return -1;
  SyncTransforms();
  b2AABB box;
  box.lowerBound = box.upperBound = ToB2(centres.front());
  for (const Vec2& c : centres) {
    box.lowerBound = b2Min(box.lowerBound, ToB2(c));
    box.upperBound = b2Max(box.upperBound, ToB2(c));
  }
  box.lowerBound -= b2Vec2(radius, radius);
  box.upperBound += b2Vec2(radius, radius);
  // Each shape the path's bounds reach is tested, as OverlapCircleAll tests
  // it, at the centres before the first overlap found so far whose circle
  // comes near its own bounds (a wide margin: an overlap is found within a
  // millionth of a unit), so the first index is the loop's. A path that never
  // rises (a drop) has those centres in one run, found by halving.
  bool falls = true;
  for (std::size_t i = 1; i < centres.size() && falls; ++i) falls = !(centres[i].y > centres[i - 1].y);
  struct Query : b2QueryCallback {
    const std::vector<Vec2>* centres;
    float radius;
    int mask;
    bool falls;
    b2Transform world = WorldFrame();
    int first = -1;
    bool ReportFixture(b2Fixture* f) override {
      if (!InMask(*ColliderOf(f), mask)) return true;
      const b2Transform& xf = f->GetBody()->GetTransform();
      b2AABB near;
      f->GetShape()->ComputeAABB(&near, xf, 0);
      const float reach = radius + 0.01f;
      near.lowerBound -= b2Vec2(reach, reach);
      near.upperBound += b2Vec2(reach, reach);
      b2CircleShape circle;
      circle.m_radius = radius;
      const auto begin = centres->begin();
      const auto end = first < 0 ? centres->end() : begin + first;
      auto it = falls ? std::partition_point(begin, end, [&](Vec2 c) { return c.y > near.upperBound.y; }) : begin;
      for (; it != end; ++it) {
        const Vec2 c = *it;
        if (falls && c.y < near.lowerBound.y) break;
        if (c.x < near.lowerBound.x || c.x > near.upperBound.x || c.y < near.lowerBound.y || c.y > near.upperBound.y)
          continue;
        circle.m_p = ToB2(c);
        if (OverlapsCircle(circle, world, *f->GetShape(), 0, xf)) {
          first = static_cast<int>(it - begin);
          break;
        }
      }
      return true;
    }
  } query;
  query.falls = falls;
  query.centres = &centres;
  query.radius = radius;
  query.mask = layerMask;
  world_->QueryAABB(&query, box);
  return query.first;
}

RaycastHit2D Physics2D::Raycast(Vec2 origin, Vec2 direction, float distance, int layerMask) {
  const float dirLength = direction.Length();
  // Box2D asserts on a ray it cannot measure, in release builds too: from a
  // point that is not finite, or along a direction that is not, none is cast.
  if (!(dirLength > 0) || !std::isfinite(dirLength) || !(distance > 0) || !std::isfinite(origin.x) ||
      !std::isfinite(origin.y))
    return {};
  const Vec2 dir = direction / dirLength;
  SyncTransforms();

  // A collider holding the origin is hit at once.
  struct Inside : b2QueryCallback {
    b2Vec2 point;
    int mask;
    Collider2D* found = nullptr;
    bool ReportFixture(b2Fixture* f) override {
      Collider2D* c = ColliderOf(f);
      if (InMask(*c, mask) && f->TestPoint(point) && (!found || c->serial_ < found->serial_)) found = c;
      return true;
    }
  } inside;
  inside.point = ToB2(origin);
  inside.mask = layerMask;
  b2AABB at;
  at.lowerBound = at.upperBound = inside.point;
  world_->QueryAABB(&inside, at);
  if (inside.found) return {inside.found, origin, dir * -1.0f, 0};

  // Box2D's ray math overflows on huge lengths and then misses circles: a
  // longer ray is cut to the farthest corner of every collider's bounds.
  float length = distance;
  if (length > kLongestPlainRay) {
    const float reach = Reach(origin);
    if (reach == 0) return {};
    length = std::min(distance, reach + kRayMargin);
  }

  struct Closest : b2RayCastCallback {
    int mask;
    RaycastHit2D hit;
    float fraction = 2;
    float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal, float frac) override {
      Collider2D* c = ColliderOf(f);
      if (!InMask(*c, mask)) return -1;  // not seen: go on as if it were not there
      if (frac < fraction || (frac == fraction && c->serial_ < hit.collider->serial_)) {
        fraction = frac;
        hit.collider = c;
        hit.point = FromB2(point);
        hit.normal = FromB2(normal);
      }
      return frac;
    }
  } closest;
  closest.mask = layerMask;
  // Far from the world's origin a short ray may not leave its starting point
  // (or one so long its square overflows): Box2D asserts on both.
  const b2Vec2 from = ToB2(origin), to = ToB2(origin + dir * length);
  if (const float span = (to - from).LengthSquared(); !(span > 0) || !std::isfinite(span)) return {};
  b2RayCastInput input;
  input.p1 = from;
  input.p2 = to;
  input.maxFraction = 1;
  // A ray cast again where the last one hit mostly meets that collider first
  // again (the aim's, frame after frame): the cast is cut just past where it
  // meets it now, and the broad phase passes over what lies farther. The cut
  // only leaves out hits farther than one already there, so the nearest is
  // the same; the margin is far above the rounding of a fraction.
  if (rayHint_ && InMask(*rayHint_, layerMask))
    for (const b2Fixture* f : rayHint_->fixtures_) {
      if (!f->GetBody()->IsEnabled()) continue;  // not in the broad phase
      for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
        b2RayCastOutput met;
        if (f->RayCast(&met, input, child))
          input.maxFraction = std::min(input.maxFraction, met.fraction * (1 + 0x1p-12f) + 0x1p-20f);
      }
    }
  // What b2World::RayCast does, from the cut.
  struct Wrapper {
    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;
    float RayCastCallback(const b2RayCastInput& in, int proxyId) {
      const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
      b2RayCastOutput output;
      if (!proxy->fixture->RayCast(&output, in, proxy->childIndex)) return in.maxFraction;
      const float fraction = output.fraction;
      const b2Vec2 point = (1.0f - fraction) * in.p1 + fraction * in.p2;
      return callback->ReportFixture(proxy->fixture, point, output.normal, fraction);
    }
  } wrapper{&world_->GetContactManager().m_broadPhase, &closest};
  wrapper.broadPhase->RayCast(&wrapper, input);
  rayHint_ = closest.hit.collider;
  if (closest.hit) closest.hit.distance = closest.fraction * length;
  return closest.hit;
}

}  // namespace platform

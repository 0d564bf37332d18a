#pragma once
// Module physics (platform/physics/): 2D bodies over Box2D, the blocks Box2D
// allocates through, and the small 3D colliders. It may use core.
//
// 2D physics: rigid bodies, colliders, first-contact callbacks and queries,
// over Box2D (which only platform/ sees).
//
// The world is the Physics2D system, registered with the engine; components
// find it through engine.Service<Physics2D>() and do nothing without one.
//
// - A Rigidbody2D makes its object a body: dynamic (gravity and contacts move
//   it) or kinematic (only its velocity moves it). A body that is not
//   simulated, or whose object is inactive, takes no part in contacts or
//   queries.
// - A collider gives the body on its own object a shape; a collider on an
//   object without a Rigidbody2D is static (walls, floors). A disabled
//   collider takes no part in contacts or queries. Shapes scale with the
//   object's lossy scale.
// - Transform and body are kept in sync both ways: before each step and each
//   query, a transform the game has moved places its body there; after each
//   step, a simulated body places its transform. Neither walks the world: the
//   scene tells the world which objects moved or changed (a dirty list), and
//   only bodies Box2D may have moved (awake ones, and those a contact woke)
//   are read back.
// - First contacts are collected during the step and delivered after it,
//   when the world is unlocked again: OnCollisionEnter2D of every component
//   on both objects, contact by contact in the order Box2D began them.
// - Layers are GameObject::layer (0..31); queries take a mask of layers
//   (bit n set: layer n is seen). Every body collides with every body.
//
// Same inputs (creation order, positions, steps) give the same results.
#include <cfloat>
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"

class b2Body;
class b2Fixture;
class b2World;

namespace platform {

class Collider2D;
class Physics2D;
class Rigidbody2D;

/// Layer masks for queries.
constexpr int kAllLayers = -1;

/// What OnCollisionEnter2D receives: the other side of a first contact, seen
/// from the receiving object. Pointers are valid during the callback.
struct Collision2D {
  GameObject* gameObject = nullptr;       ///< the other collider's object
  Collider2D* collider = nullptr;         ///< the other collider
  Collider2D* otherCollider = nullptr;    ///< the receiving object's collider
  Rigidbody2D* rigidbody = nullptr;       ///< the other body, none for a static collider
  Rigidbody2D* otherRigidbody = nullptr;  ///< the receiving object's body, or none
  Vec2 point;                             ///< a world point of the contact
  Vec2 normal;                            ///< from the receiving collider towards the other
  Vec2 relativeVelocity;                  ///< the other body's velocity minus the receiver's
};

/// The first collider a ray hits; converts to false on a miss.
struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vec2 point;
  Vec2 normal;
  float distance = 0;  ///< world units from the origin
  explicit operator bool() const { return collider != nullptr; }
};

enum class RigidbodyType2D { Dynamic, Kinematic, Static };

/// A body on its object. Settings may change at any time; they reach the
/// world at the next sync (the next step or query).
class Rigidbody2D : public Component {
 public:
  RigidbodyType2D bodyType() const { return type_; }
  void SetBodyType(RigidbodyType2D t);
  bool simulated() const { return simulated_; }
  void SetSimulated(bool s);
  float gravityScale() const { return gravityScale_; }
  void SetGravityScale(float g);
  /// World units per second.
  Vec2 velocity() const;
  void SetVelocity(Vec2 v);
  /// Degrees per second.
  float angularVelocity() const;
  void SetAngularVelocity(float degreesPerSecond);
  /// True when the body is in the world and takes part in it.
  bool IsInWorld() const;

  /// Back from the object pool: the gravity scale authored with the
  /// template, at rest. Type and simulated flag stay as they were: they
  /// belong to the owner's state, which a reused object keeps too.
  void OnPoolReuse() override;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class Physics2D;
  void Changed();
  RigidbodyType2D type_ = RigidbodyType2D::Dynamic;
  bool simulated_ = true;
  float gravityScale_ = 1;
  Vec2 velocity_;          // used while the body is not in a world
  float angularVelocity_ = 0;
  float authoredGravityScale_ = 1;
  bool settingsDirty_ = true;
  Physics2D* physics_ = nullptr;
  std::size_t worldSlot_ = 0;  // 1 + its place in the world's list, else 0
  std::size_t dirtySlot_ = 0;   // 1 + its place in the list of bodies to sync, else 0
  std::size_t movingSlot_ = 0;  // 1 + its place in the list of bodies to read back, else 0
  std::uint64_t serial_ = 0;    // creation order: syncs happen in it
  b2Body* body_ = nullptr;
  // A kinematic body the game moved since the last step: where it was then.
  bool movedByGame_ = false;
  Vec2 movedFrom_;
  float movedFromAngle_ = 0;
  Vec3 syncedPosition_;  // transform pose at the last sync, to see the game move it
  Quat syncedRotation_;  // unless syncedAsPulled_: then the rotation of pulledAngle_
  bool syncedAsPulled_ = false;
  std::uint64_t syncedStamp_ = 0;  // the transform's chain stamp then: unchanged, no pose to read
  Vec2 pulledPosition_;            // the body's pose when last written to the transform
  float pulledAngle_ = 0;
  Quat SyncedRotation() const { return syncedAsPulled_ ? Quat::AboutZ(pulledAngle_) : syncedRotation_; }
};

/// Base of the shapes. Physical material per collider.
class Collider2D : public Component {
 public:
  /// Centre of the shape in the object's local units.
  Vec2 offset;
  float density = 1;
  float friction = 0.4f;
  float bounciness = 0;

  /// The Rigidbody2D on this object, or none (a static collider).
  Rigidbody2D* attachedRigidbody() const;
  /// True when the shape is in the world (enabled, active, body simulated).
  bool IsInWorld() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  /// The shape in body space (the object's frame, unscaled) for `scale`.
  struct Shape {
    enum class Kind { Circle, Box, Edges } kind = Kind::Circle;
    Vec2 center;
    float radius = 0;
    Vec2 halfSize;
    std::vector<Vec2> points;
    bool operator==(const Shape&) const = default;
  };
  virtual void Describe(Shape& out, Vec3 scale) const = 0;

 private:
  friend class Physics2D;
  Physics2D* physics_ = nullptr;
  std::uint64_t serial_ = 0;        // creation order, for ordered query results
  b2Body* ownBody_ = nullptr;       // the static body of a collider without a Rigidbody2D
  b2Body* fixtureBody_ = nullptr;   // the body the fixtures are on
  recycle::List<b2Fixture*> fixtures_;  // recycled: balls come and go all through play
  Shape built_;
  float builtDensity_ = 0, builtFriction_ = 0, builtBounciness_ = 0;
  Vec3 syncedPosition_;
  float syncedAngle_ = 0;
  std::uint64_t syncedStamp_ = 0;
  Rigidbody2D* attached_ = nullptr;  // the body on this object, kept by the world
  std::size_t worldSlot_ = 0;        // 1 + its place in the world's list, else 0
  std::size_t dirtySlot_ = 0;        // 1 + its place in the list of colliders to sync, else 0
};

class CircleCollider2D : public Collider2D {
 public:
  /// Radius at scale 1; scaled by the larger of |scale.x| and |scale.y|.
  float radius = 0.5f;

 protected:
  void Describe(Shape& out, Vec3 scale) const override;
};

class BoxCollider2D : public Collider2D {
 public:
  /// Full width and height at scale 1.
  Vec2 size{1, 1};

 protected:
  void Describe(Shape& out, Vec3 scale) const override;
};

/// An open polyline of two-sided segments (at least two points).
class EdgeCollider2D : public Collider2D {
 public:
  std::vector<Vec2> points{{-0.5f, 0}, {0.5f, 0}};

 protected:
  void Describe(Shape& out, Vec3 scale) const override;
};

/// The 2D world. Register with Engine::AddSystem and Provide<Physics2D>; the
/// constructor does both, the destructor undoes them. Must be destroyed
/// before its engine.
class Physics2D : public EngineSystem, private SceneWatcher {
 public:
  static constexpr Vec2 kDefaultGravity{0, -9.81f};

  explicit Physics2D(Engine& engine, Vec2 gravity = kDefaultGravity);
  ~Physics2D() override;
  Physics2D(const Physics2D&) = delete;
  Physics2D& operator=(const Physics2D&) = delete;

  Vec2 gravity() const;
  void SetGravity(Vec2 g);

  /// One step of `dt` seconds: sync, step, bodies to transforms, then the
  /// first contacts of the step are delivered.
  void FixedStep(float dt) override;
  /// Brings moved transforms and changed settings into the world (queries
  /// and steps do it themselves). Collider shapes (radius, size, points,
  /// offset, material) are read when the collider enters the world and when
  /// its object moves, scales or changes activity.
  void SyncTransforms();
  /// A new world: every body and shape is made again at the next sync, in
  /// creation order, keeping its velocity, so what follows does not depend
  /// on the broad phase, contacts or body order that earlier steps left.
  void StartAfresh() override;

  /// Colliders overlapping the circle, on layers in `layerMask`, in creation
  /// order. Fills `out` (cleared first) and returns its size.
  std::size_t OverlapCircleAll(Vec2 point, float radius, int layerMask, std::vector<Collider2D*>& out);
  std::vector<Collider2D*> OverlapCircleAll(Vec2 point, float radius, int layerMask = kAllLayers);
  /// The first of OverlapCircleAll, or none.
  Collider2D* OverlapCircle(Vec2 point, float radius, int layerMask = kAllLayers);
  /// The index of the first of `centres` at which OverlapCircleAll would find
  /// a collider, or -1: what a loop of those queries finds, in one query of the
  /// broad phase for the whole path.
  int FirstOverlapAlong(const std::vector<Vec2>& centres, float radius, int layerMask = kAllLayers);
  /// The nearest collider on layers in `layerMask` that the ray from `origin`
  /// along `direction` meets within `distance`; a collider holding the origin
  /// is hit at distance 0. Any length is allowed, FLT_MAX included: one of
  /// over 10,000 units is cut to what reaches past every collider (a shorter
  /// one is cheaper: the colliders' reach is not looked for). A ray from a
  /// point that is not finite, along a direction that is not, or too short to
  /// leave its origin hits nothing.
  RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance = FLT_MAX, int layerMask = kAllLayers);

  /// Milliseconds Box2D's own steps of this world took in all (each step's
  /// profile, summed): the rest of a frame is the engine's and the game's.
  double stepMilliseconds() const { return stepMilliseconds_; }

  /// False: no body falls asleep (all are woken now).
  void SetAllowSleeping(bool allow);

  /// Box2D solver iterations per step.
  int velocityIterations = 8;
  int positionIterations = 3;

  /// Told before each step of what it steps: Box2D's world, whether it is a
  /// new one since the last step, the bodies destroyed since then (addresses
  /// only) and those made or changed by a sync since then (entering or
  /// leaving the world, shapes, settings; some more than once). The bench
  /// replays the game's bodies with it.
  class StepWatch {
   public:
    virtual void BeforeStep(const b2World& world, float dt, bool fresh, const std::vector<const b2Body*>& destroyed,
                            const std::vector<b2Body*>& synced) = 0;

   protected:
    ~StepWatch() = default;
  };
  /// One watch at a time, none to stop; it first hears of every body there is.
  void WatchSteps(StepWatch* watch);
  /// Box2D's world as it is now, to be looked at only (the bench counts its bodies).
  const b2World& box2dWorld() const { return *world_; }

 private:
  friend class Rigidbody2D;
  friend class Collider2D;
  class ContactListener;
  struct PendingContact;

  void Add(Rigidbody2D& rb);
  void Remove(Rigidbody2D& rb);
  void Add(Collider2D& c);
  void Remove(Collider2D& c);
  template <class T>
  void Leave(std::vector<T*>& list, T& item);
  void CloseHoles();
  void OnMoved(GameObject& object) override;
  void OnDestroying(GameObject& object) override;
  void MarkDirty(Rigidbody2D& rb);
  void MarkDirty(Collider2D& c);
  void MarkDirty(GameObject& object);
  void NoteMoving(Rigidbody2D& rb);
  void NoteMoving(b2Body* body);
  void ReserveLists();
  template <class Fn>
  void ForCollidersOn(Rigidbody2D& rb, Fn fn);
  void SyncBody(Rigidbody2D& rb);
  void SyncCollider(Collider2D& c);
  void DestroyFixtures(Collider2D& c);
  void DestroyOwnBody(Collider2D& c);
  /// The distance from `from` to the farthest corner of any shape's bounds.
  float Reach(Vec2 from);
  float ReachOfEvery(Vec2 from) const;
  // The parent chain of the last body read back.
  struct Ancestry {
    const GameObject* parent = nullptr;
    bool seen = false;
    bool identity = false;    // every ancestor at the origin, unrotated and unscaled
    std::uint64_t stamp = 0;  // their latest change stamp
  };
  void NoteWokenByTouch();
  void PullBodies();
  static void Prefetch(const Rigidbody2D* second, const Rigidbody2D* next);
  // Inlined: it runs for every moving body at every step, and a call costs as much as its check.
  [[gnu::always_inline]] inline void Pull(Rigidbody2D& rb, const b2Body& b, Ancestry& ancestry);
  void MoveKinematicsByVelocity(float dt);
  void PlaceMovedKinematics(float dt);
  void DeliverContacts();
  bool Locked() const;
  // The world and the scene agree, checked in debug builds: after a sync,
  // every body and shape stands as its component says; after a read-back,
  // every body Box2D may move is listed and every transform is its body's pose.
  void CheckSynced() const;
  void CheckReadBack() const;
  bool HasBody(const b2Body* body) const;

  struct WorldDeleter {
    void operator()(b2World* world) const;
  };
  using World = std::unique_ptr<b2World, WorldDeleter>;
  static World MakeWorld(Vec2 gravity);

  Engine& engine_;
  World world_;
  std::unique_ptr<ContactListener> listener_;
  // Creation order. A removed one leaves a hole (nullptr) until the next sync
  // closes the holes, so removing many is linear and the order stays.
  std::vector<Rigidbody2D*> bodies_;
  std::vector<Collider2D*> colliders_;
  std::vector<Collider2D*> staticColliders_;  // those on a static body of their own
  bool holes_ = false;
  // Lists by slot as the world's are: a removed one leaves a hole (nullptr).
  std::vector<Rigidbody2D*> dirtyBodies_;  // to sync: moved, changed or new
  std::vector<Collider2D*> dirtyColliders_;
  std::vector<Rigidbody2D*> moving_;       // to read back after a step: Box2D may move them
  std::size_t movingPulled_ = 0;           // how many of them were there at the last read-back
  std::uint64_t movingLastSerial_ = 0;     // the latest creation serial listed there
  bool movingUnsorted_ = false;            // some were listed out of creation order
  std::vector<b2Body*> massScratch_;       // bodies whose shapes changed in a sync
  const Rigidbody2D* pulling_ = nullptr;   // the body whose transform is being written
  std::vector<PendingContact> pending_;
  std::vector<Ref<Component>> receivers_;  // scratch of DeliverContacts
  std::vector<Collider2D*> found_;         // scratch of OverlapCircle
  const Collider2D* rayHint_ = nullptr;    // what the last ray hit: the next one is cut there
  std::vector<Rigidbody2D*> moved_;        // kinematic bodies the game moved since the last step
  struct Target {
    Vec2 position;
    float angle;
    Vec2 velocity;
    float angularVelocity;
  };
  std::vector<Target> movedTargets_;
  Collider2D::Shape scratch_;
  std::uint64_t nextSerial_ = 0;
  std::uint64_t nextBodySerial_ = 0;
  double stepMilliseconds_ = 0;
  StepWatch* stepWatch_ = nullptr;
  bool watchFresh_ = false;
  std::vector<const b2Body*> watchDestroyed_;
  std::vector<b2Body*> watchSynced_;
  void NoteDestroyed(const b2Body* body);
};

}  // namespace platform

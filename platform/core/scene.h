#pragma once
// Scene objects and components: the engine's object model.
//
// The scene owns every object; an object owns its children and its components.
// Code that keeps a reference to an object or a component that may be destroyed
// holds a Ref<T>, which reports none once the target is gone (never dangles).
//
// Lifecycle of a component:
// - creation step (Awake): when it is added; for the authored scene and for a
//   clone, once the whole tree is built and its references are set (authoring
//   order, inactive objects included);
// - OnEnable / OnDisable: when it becomes active and enabled in the hierarchy,
//   and when it stops being so;
// - Start: once, in frame step 4, before its first Update, when active and enabled;
// - Update (frame step 5, creation order) and FixedUpdate (per physics step),
//   only while active and enabled and started;
// - OnDestroy: when its object is destroyed, at the end of the frame.
// Timed tasks of a component live while its object is active in the hierarchy.
#include <cassert>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/recycle.h"
#include "platform/core/task.h"

namespace platform {

class Component;
class Engine;
class GameObject;
class Scene;
struct Collision2D;

/// Base of everything a Ref can point to: carries the life token. Objects,
/// components and their tokens live in recycled blocks.
class Object : public recycle::Recycled {
 public:
  Object() : life_(std::allocate_shared<char>(recycle::Allocator<char>{}, 0)) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;
  const std::shared_ptr<char>& LifeToken() const { return life_; }

 private:
  std::shared_ptr<char> life_;
};

/// A reference that reports none (nullptr) once its target has been destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : p_(p) {
    if (p) life_ = p->LifeToken();
  }
  Ref(T& p) : Ref(&p) {}
  template <class U>
  Ref(const Ref<U>& o) : p_(o.p_), life_(o.life_) {}

  T* get() const { return life_.expired() ? nullptr : p_; }
  /// Dereferencing none is a fault: debug and sanitizer builds stop on it.
  T* operator->() const {
    T* p = get();
    assert(p && "dereferencing a Ref that is none");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* o) const { return get() == o; }

 private:
  template <class U>
  friend class Ref;
  T* p_ = nullptr;
  std::weak_ptr<char> life_;
};

/// Told of changes to watched objects (Scene::Watch): a system that mirrors
/// objects elsewhere (the 2D physics) keeps a list of what changed instead of
/// looking at every object.
class SceneWatcher {
 public:
  /// The object's transform changed, or one of its ancestors' did (then the
  /// watched objects under that ancestor are told too, depth first).
  virtual void OnMoved(GameObject& object) = 0;
  /// Destroy was called on the object or an ancestor.
  virtual void OnDestroying(GameObject& object) = 0;

 protected:
  ~SceneWatcher() = default;
};

/// Position, rotation and scale of an object relative to its parent.
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    Touch();
  }
  /// A pending turn (SetLocalPoseAsWatcher) is made the rotation here.
  Quat localRotation() const {
    if (zTurnPending_) {
      localRotation_ = Quat::AboutZ(zTurn_);
      zTurnPending_ = false;
    }
    return localRotation_;
  }
  void SetLocalRotation(Quat r) {
    localRotation_ = r;
    zTurnPending_ = false;
    Touch();
  }
  /// Position and a rotation of `zRadians` about z at once, as one change,
  /// made by the scene's watcher: it is told only of the watched objects below
  /// this one. The rotation is made when first read: the physics writes every
  /// moving body back each step, and few are looked at in between.
  void SetLocalPoseAsWatcher(Vec3 p, float zRadians) {
    localPosition_ = p;
    zTurn_ = zRadians;
    zTurnPending_ = true;
    stamp_ = NextStamp();
    if (watchedChild_) Moved(false);
  }
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) {
    localScale_ = s;
    Touch();
  }
  void SetLocalScale(float s) { SetLocalScale(Vec3{s, s, s}); }

  /// When this transform last changed (its local pose or its parent): a value
  /// of one counter shared by every transform of the engine, so a larger one
  /// is a later change.
  std::uint64_t changeStamp() const { return stamp_; }
  /// The latest change stamp of this transform and its ancestors: the world
  /// pose cannot have changed while this stays the same.
  std::uint64_t chainStamp() const;

  Vec3 position() const;
  void SetPosition(Vec3 world);
  Quat rotation() const;
  void SetRotation(Quat world);
  /// Product of the local scales up to the root (rotation ignored).
  Vec3 lossyScale() const;
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  /// The world box holding a box given in this object's local units.
  Bounds TransformBounds(const Bounds& local) const;

  GameObject& gameObject() const { return owner_; }
  GameObject* parent() const;
  /// Re-parents the object (nullptr: to the scene root). With worldPositionStays
  /// the world position, rotation and scale are kept; otherwise the local ones.
  void SetParent(GameObject* parent, bool worldPositionStays = true);

 private:
  friend class GameObject;
  friend class Scene;
  void Touch() {
    stamp_ = NextStamp();
    if (watched_) Moved(true);
  }
  void Moved(bool self);
  std::uint64_t NextStamp() const;

  GameObject& owner_;
  Vec3 localPosition_;
  mutable Quat localRotation_;
  float zTurn_ = 0;                    // with zTurnPending_: the local rotation, not made yet
  mutable bool zTurnPending_ = false;
  Vec3 localScale_ = Vec3::One();
  std::uint64_t stamp_ = NextStamp();
  bool watched_ = false;       // this object or one below it is watched
  bool watchedChild_ = false;  // some child is (or was) watched: its moves are told too
};

class GameObject final : public Object {
 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  Scene& scene() const { return scene_; }
  /// Physics layer, 0..31 (queries filter by a mask of layers).
  int layer = 0;
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  /// True once Destroy was called on this object or an ancestor.
  bool IsDestroying() const { return destroying_; }

  GameObject* parent() const { return parent_; }
  std::size_t childCount() const { return children_.size(); }
  GameObject& child(std::size_t i) const { return *children_[i]; }
  /// First direct child named `name`, or nullptr.
  GameObject* FindChild(std::string_view name) const;
  /// First object named `name` in this subtree (depth first, this one included).
  GameObject* FindInSubtree(std::string_view name);

  /// Adds a component. Outside a build scope its creation step and OnEnable
  /// run at once.
  template <class T, class... Args>
  T& AddComponent(Args&&... args);

  template <class T>
  T* GetComponent() const;
  /// First T on this object or its descendants, depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  /// Appends every T on this object and its descendants, depth first, to `out`
  /// (a std::vector<T*> or a recycle::List<T*>).
  template <class T, class Out>
  void GetComponentsInChildren(Out& out, bool includeInactive = false) const;
  /// First T on this object or the nearest ancestor that has one.
  template <class T>
  T* GetComponentInParent() const;
  const recycle::List<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Scene;
  friend class Transform;
  friend class ObjectPool;
  void UpdateActiveInHierarchy();
  void MarkDestroying();

  Scene& scene_;
  std::string name_;
  Transform transform_{*this};
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroying_ = false;
  bool losesChildren_ = false;  // while the scene detaches destroyed children
  std::size_t batchIdx_ = 0;    // 1 + its place in the batch being detached, else 0
  std::size_t poolSlot_ = 0;    // 1 + its place in the object pool's live list, else 0
  GameObject* parent_ = nullptr;
  recycle::List<std::unique_ptr<GameObject>> children_;
  recycle::List<std::unique_ptr<Component>> components_;
};

class Component : public Object {
 public:
  ~Component() override = default;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const { return gameObject_->transform(); }
  Scene& scene() const { return gameObject_->scene(); }
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy(); }

  template <class T>
  T* GetComponent() const { return gameObject_->GetComponent<T>(); }

  /// Runs `task` at once up to its first wait and then from the frame loop. On
  /// an object that is not active in the hierarchy the task does not run; a
  /// log line says so.
  void StartTask(Task task);
  /// Calls `fn` after `delay` seconds of game clock (at least one frame later),
  /// unless the object is deactivated or destroyed first.
  void Invoke(std::function<void()> fn, float delay);
  /// Waiting tasks of this component.
  int TaskCount() const { return taskCount_; }
  /// Whether this component's Update runs (on unless turned off). A component
  /// with nothing to do for a while turns it off, and costs no frame meanwhile.
  void SetUpdates(bool on);

  /// Called by the object pool when it hands out this component's object again,
  /// before it is activated: restore what the template authored.
  virtual void OnPoolReuse() {}
  /// Called on the components of a warm-up's clones (Scene::WarmUp), which
  /// get no creation step: take now the memory a live one takes later on.
  virtual void OnWarmUp() {}
  /// First contact of this object's 2D body with another body, after the step.
  /// A component without its own reaches this once; it is not told again.
  virtual void OnCollisionEnter2D(const Collision2D&) { collides_ = false; }

 protected:
  Component() = default;
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // A component without its own Update or FixedUpdate reaches these once;
  // the frame steps skip it from then on.
  virtual void Update() { updates_ = false; }
  virtual void FixedUpdate() { fixedUpdates_ = false; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class Scene;
  friend class GameObject;
  friend class TaskScheduler;
  friend class Physics2D;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not since
  bool destroyed_ = false;      // its object is being freed
  bool updates_ = true;         // has an Update of its own, as far as known
  bool fixedUpdates_ = true;    // has a FixedUpdate of its own, as far as known
  bool collides_ = true;        // has an OnCollisionEnter2D of its own, as far as known
  bool updatesOff_ = false;     // its Update is turned off for now
  bool inUpdates_ = false;      // in the scene's list of the Update step
  bool inFixedUpdates_ = false;  // and of the FixedUpdate step
  std::uint64_t order_ = 0;     // its place in creation order
  int taskCount_ = 0;
};

/// An authored object tree kept out of the live scene. `build` authors the
/// tree under the given root (components, children, references within the
/// tree); each clone is a fresh build, so clones never share components.
struct Prefab {
  std::string name;
  std::function<void(GameObject& root)> build;
};

/// The live scene: owns every object, runs the lifecycle steps.
class Scene {
 public:
  explicit Scene(Engine& engine);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& engine() const { return engine_; }

  /// A new empty object under `parent` (nullptr: a root), active.
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  /// Clones `prefab` under `parent` at world `position` and `rotation`; its
  /// creation steps run before this returns.
  GameObject& Instantiate(const Prefab& prefab, Vec3 position, Quat rotation, GameObject* parent = nullptr);
  /// How many clones of one template a warm-up builds.
  struct Clones {
    const Prefab* prefab;
    int count;
  };
  /// Builds the clones all at once and frees them at once, before any of
  /// their creation steps: nothing sees them, and their recycled blocks and
  /// the scene's lists are then ready for as many clones at once later.
  void WarmUp(std::initializer_list<Clones> clones);
  /// Marks the object and its subtree for destruction at the end of the frame.
  void Destroy(GameObject& object);
  void Destroy(GameObject* object) {
    if (object) Destroy(*object);
  }

  /// While a build scope is open, added components wait; when the outermost
  /// scope closes, every waiting component's Awake runs (creation order, inactive
  /// objects included), then OnEnable of those active and enabled.
  class BuildScope {
   public:
    explicit BuildScope(Scene& s) : s_(s) { ++s_.buildDepth_; }
    ~BuildScope() { s_.EndBuild(); }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    Scene& s_;
  };

  /// First active component of type T in creation order, or nullptr.
  template <class T>
  T* FindObjectOfType() const;
  /// First active object named `name` (depth first over the roots), or nullptr.
  GameObject* Find(std::string_view name) const;
  const recycle::List<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  /// The one watcher of this scene, or nullptr.
  void SetWatcher(SceneWatcher* watcher) { watcher_ = watcher; }
  /// The watcher hears of `object`'s moves and destruction from now on (its
  /// ancestors are watched too, as their moves move it).
  static void Watch(GameObject& object);
  /// Objects alive (for soak checks).
  std::size_t ObjectCount() const;

  // Frame steps driven by the engine.
  void RunStarts();
  void RunUpdates();
  void RunFixedUpdates();
  void FlushDestroyed();

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  void Register(Component& c);
  void EndBuild();
  void Awaken(Component& c);
  void Enable(Component& c);
  void Disable(Component& c);
  void OnActiveChanged(GameObject& root);
  void Free(GameObject& object);
  void DropDestroyed();
  std::vector<std::unique_ptr<GameObject>> DetachAll(const std::vector<Ref<GameObject>>& batch);
  // The components a frame step may run: enabled, with the step as far as
  // known (and, for Update, not turned off). In creation order; a component
  // enters when enabled and leaves after a step once it no longer qualifies.
  struct StepList {
    bool Component::*has;
    bool Component::*in;
    bool Component::*off;  // or null
    std::vector<Component*> items;
    std::size_t next = 0;  // while the step runs: the place of the next to run
    bool stale = false;    // some may no longer qualify
  };
  static bool Qualifies(const StepList& list, const Component& c);
  static void Enter(StepList& list, Component& c);
  static void FetchAhead(const StepList& list);
  template <class Step>
  void RunStep(StepList& list, Step step);
  std::unique_ptr<GameObject> Detach(GameObject& object);

  Engine& engine_;
  SceneWatcher* watcher_ = nullptr;
  std::uint64_t lastStamp_ = 0;  // the latest transform change stamp of this scene
  recycle::List<std::unique_ptr<GameObject>> roots_;
  std::vector<Component*> components_;  // creation order
  std::uint64_t registered_ = 0;  // components registered so far
  StepList updaters_{&Component::updates_, &Component::inUpdates_, &Component::updatesOff_, {}};
  StepList fixedUpdaters_{&Component::fixedUpdates_, &Component::inFixedUpdates_, nullptr, {}};
  std::vector<Component*> toStart_;  // enabled since the last starts, perhaps more than once
  std::vector<Component*> pendingAwake_;
  std::vector<Ref<GameObject>> pendingDestroy_;
  int buildDepth_ = 0;
  // Lists of the frame steps, kept between calls so steady frames allocate nothing.
  std::vector<std::vector<Ref<Component>>> changedScratch_;  // per nesting level of OnActiveChanged
  std::size_t activeDepth_ = 0;
  std::vector<Ref<Component>> startScratch_;
  std::vector<Ref<GameObject>> destroyScratch_;
  std::vector<GameObject*> freeScratch_;
  std::vector<std::unique_ptr<GameObject>> freedScratch_;
  std::vector<GameObject*> parentScratch_;
};

/// dynamic_cast<T*>(c) for a component (nullptr for none), its answer found
/// once per dynamic type: a failed cast compares type names, and the scene
/// asks the same few types the same questions every frame.
template <class T>
T* ComponentCast(Component* c);

// Inline: most calls (a frame's "show this", "hide that") change nothing.
inline void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  scene_.OnActiveChanged(*this);
}
inline GameObject* Transform::parent() const { return owner_.parent(); }
inline std::uint64_t Transform::NextStamp() const { return ++owner_.scene_.lastStamp_; }
inline Engine& Component::engine() const { return scene().engine(); }

}  // namespace platform

#include "platform/core/scene_impl.h"

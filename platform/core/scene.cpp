/*
 * Keeps the object tree and drives the life of the components on it. Parents own their children
 * and the scene owns the roots, while world placement is worked out on demand by walking up the
 * parents. A component is registered, awoken, enabled and started, and then run by the update
 * steps; while a build is open, waking and enabling wait for EndBuild. Destroy only marks and
 * queues an object: FlushDestroyed later detaches it, runs the last callbacks, clears the raw
 * pointers from the step lists and then frees it, and that order must hold.
 */
#include "platform/core/scene.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace platform {

// ---------------------------------------------------------------- Transform

Quat Transform::rotation() const {
  const GameObject* p = owner_.parent();
  return p ? p->transform().rotation() * localRotation() : localRotation();
}

// Multiplies the scales up the chain axis by axis and leaves rotations out, so below a rotated
// parent with uneven scale the result is only an approximation.
Vec3 Transform::lossyScale() const {
  const GameObject* p = owner_.parent();
  if (!p) return localScale_;
  const Vec3 s = p->transform().lossyScale();
  return {s.x * localScale_.x, s.y * localScale_.y, s.z * localScale_.z};
}

Vec3 Transform::TransformPoint(Vec3 local) const {
  const Vec3 scaled{local.x * localScale_.x, local.y * localScale_.y, local.z * localScale_.z};
  const Vec3 inParent = localRotation().Rotate(scaled) + localPosition_;
  const GameObject* p = owner_.parent();
  return p ? p->transform().TransformPoint(inParent) : inParent;
}

// All eight corners are needed because a rotation can make any of them the outermost. The bits of
// corner pick the side: 5 gives (hi.x, lo.y, hi.z). The box starts at corner 0, since a default
// Bounds would pull the origin in.
Bounds Transform::TransformBounds(const Bounds& local) const {
  const Vec3 lo = local.min(), hi = local.max();
  Bounds world{TransformPoint(lo), {}};
  for (int corner = 1; corner < 8; ++corner)
    world.Encapsulate(TransformPoint({corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z}));
  return world;
}

// Undoes TransformPoint in reverse: the ancestors first, then this position, rotation and scale. A
// zero scale has flattened its axis, so that coordinate comes back as 0 and not as a division by
// zero.
Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  const GameObject* p = owner_.parent();
  const Vec3 inParent = p ? p->transform().InverseTransformPoint(world) : world;
  const Vec3 r = localRotation().Inverse().Rotate(inParent - localPosition_);
  auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  return {div(r.x, localScale_.x), div(r.y, localScale_.y), div(r.z, localScale_.z)};
}

Vec3 Transform::position() const { return TransformPoint({}); }

void Transform::SetPosition(Vec3 world) {
  const GameObject* p = owner_.parent();
  SetLocalPosition(p ? p->transform().InverseTransformPoint(world) : world);
}

void Transform::SetRotation(Quat world) {
  const GameObject* p = owner_.parent();
  SetLocalRotation(p ? p->transform().rotation().Inverse() * world : world);
}

// Reports this object (when self is set) and its watched descendants to the watcher. Skipping an
// unwatched child with its whole subtree is right because Watch marks the ancestors too, so
// nothing below an unwatched object is watched.
void Transform::Moved(bool self) {
  SceneWatcher* watcher = owner_.scene().watcher_;
  if (!watcher) return;
  auto tell = [&](auto& next, GameObject& o) -> void {
    if (!o.transform_.watchedChild_) return;
    for (const auto& child : o.children_)
      if (child->transform_.watched_) {
        watcher->OnMoved(*child);
        next(next, *child);
      }
  };
  if (self) watcher->OnMoved(owner_);
  tell(tell, owner_);
}

std::uint64_t Transform::chainStamp() const {
  std::uint64_t latest = stamp_;
  for (const GameObject* p = owner_.parent(); p; p = p->parent()) latest = std::max(latest, p->transform().stamp_);
  return latest;
}

void Transform::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == owner_.parent()) return;
  // Meeting the object among the new parent's ancestors would close a loop, and the walks up the
  // parents would then never end.
  for (GameObject* a = parent; a; a = a->parent())
    if (a == &owner_) {
      Log::Error("Transform.SetParent: an object cannot become a child of its own subtree");
      return;
    }
  // World placement has to be read now: once parent_ changes, the same calls answer for the new
  // parent.
  const Vec3 pos = position();
  const Quat rot = rotation();
  const Vec3 scale = lossyScale();
  Scene& scene = owner_.scene();
  std::unique_ptr<GameObject> self = scene.Detach(owner_);
  owner_.parent_ = parent;
  (parent ? parent->children_ : scene.roots_).push_back(std::move(self));
  if (watched_ && parent) {  // the new ancestors' moves move it too
    parent->transform_.watchedChild_ = true;
    Scene::Watch(*parent);
  }
  if (worldPositionStays) {
    SetPosition(pos);
    SetRotation(rot);
    const Vec3 ps = parent ? parent->transform().lossyScale() : Vec3::One();
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    localScale_ = {div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z)};
  }
  Touch();
  scene.OnActiveChanged(owner_);
}

// --------------------------------------------------------------- GameObject

GameObject::GameObject(Scene& scene, std::string name) : scene_(scene), name_(std::move(name)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::FindChild(std::string_view name) const {
  for (const auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

GameObject* GameObject::FindInSubtree(std::string_view name) {
  if (name_ == name) return this;
  for (const auto& c : children_)
    if (GameObject* o = c->FindInSubtree(name)) return o;
  return nullptr;
}

void GameObject::MarkDestroying() {
  destroying_ = true;
  if (transform_.watched_ && scene_.watcher_) scene_.watcher_->OnDestroying(*this);
  for (const auto& c : children_) c->MarkDestroying();
}

// ---------------------------------------------------------------- Component

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!awoken_ || destroyed_) return;
  if (isActiveAndEnabled())
    scene().Enable(*this);
  else
    scene().Disable(*this);
}

void Component::SetUpdates(bool on) {
  // Switching off only marks the list stale, since erasing here would shift the items under a
  // running step; RunStep sweeps the entry out later.
  updatesOff_ = !on;
  if (on && enabledCalled_)
    Scene::Enter(scene().updaters_, *this);
  else
    scene().updaters_.stale = true;
}

void Component::StartTask(Task task) {
  if (!gameObject_->activeInHierarchy() || gameObject_->IsDestroying()) {
    Log::Warning("A timed task cannot start on \"" + gameObject_->name() + "\": the object is inactive");
    return;
  }
  engine().tasks().Start(*this, std::move(task));
}

namespace {
// The function is taken by value so that it lives in the coroutine's frame through the wait.
Task DelayedCall(std::function<void()> fn, float delay) {
  co_await WaitForSeconds{delay};
  fn();
}
}  // namespace

void Component::Invoke(std::function<void()> fn, float delay) { StartTask(DelayedCall(std::move(fn), delay)); }

// -------------------------------------------------------------------- Scene

Scene::Scene(Engine& engine) : engine_(engine) {}

Scene::~Scene() {
  // Every live component gets its OnDestroy, as if the whole scene were destroyed.
  for (auto& root : roots_) root->MarkDestroying();
  // OnDestroy may create new roots, so the loop runs until none is left. DropDestroyed comes
  // before root goes out of scope, while the components its lists point to still exist.
  while (!roots_.empty()) {
    std::unique_ptr<GameObject> root = std::move(roots_.back());
    roots_.pop_back();
    Free(*root);
    DropDestroyed();
  }
}

GameObject& Scene::CreateObject(std::string name, GameObject* parent) {
  auto obj = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& o = *obj;
  o.parent_ = parent;
  if (parent) {
    o.activeInHierarchy_ = parent->activeInHierarchy_;
    // A child added to a dying parent is dying too, so EndBuild does not enable it and Destroy
    // does not queue it.
    o.destroying_ = parent->destroying_;
    parent->children_.push_back(std::move(obj));
  } else {
    roots_.push_back(std::move(obj));
  }
  return o;
}

GameObject& Scene::Instantiate(const Prefab& prefab, Vec3 position, Quat rotation, GameObject* parent) {
  BuildScope scope(*this);
  GameObject& root = CreateObject(prefab.name, parent);
  if (prefab.build) prefab.build(root);
  // Set after build, so it overrides any root placement made there, and before scope ends, so
  // Awake already sees it. Both values are in world space even with a parent.
  root.transform().SetPosition(position);
  root.transform().SetRotation(rotation);
  return root;
}

void Scene::WarmUp(std::initializer_list<Clones> clones) {
  BuildScope scope(*this);  // their creation steps wait, and never come
  GameObject& holder = CreateObject("WarmUp");
  holder.SetActive(false);
  for (const Clones& c : clones)
    for (int i = 0; i < c.count && c.prefab && c.prefab->build; ++i) c.prefab->build(CreateObject(c.prefab->name, &holder));
  auto warm = [](auto& self, GameObject& o) -> void {
    for (auto& c : o.components_) c->OnWarmUp();
    for (auto& child : o.children_) self(self, *child);
  };
  warm(warm, holder);
  // The frame steps' lists hold at most every component there is; the
  // destruction lists at most every clone.
  const std::size_t components = components_.size(), objects = pendingDestroy_.size() + holder.childCount();
  for (auto* list : {&updaters_.items, &fixedUpdaters_.items, &toStart_}) list->reserve(components);
  startScratch_.reserve(components);
  pendingDestroy_.reserve(objects);
  destroyScratch_.reserve(objects);
  freedScratch_.reserve(objects);
  holder.MarkDestroying();
  const std::unique_ptr<GameObject> owned = Detach(holder);
  Free(*owned);
  // Takes the clones out of pendingAwake_ as well, so the end of scope finds none of them to wake.
  // Never awoken, they got no OnDestroy from Free.
  DropDestroyed();
}

void Scene::Register(Component& c) {
  components_.push_back(&c);
  c.order_ = registered_++;
  if (buildDepth_ > 0) {
    pendingAwake_.push_back(&c);
    return;
  }
  Awaken(c);
  if (c.isActiveAndEnabled()) Enable(c);
}

void Scene::EndBuild() {
  if (--buildDepth_ > 0) return;
  // Awake may build more (clones made in a creation step): take the list first.
  const recycle::List<Ref<Component>> batch(pendingAwake_.begin(), pendingAwake_.end());
  pendingAwake_.clear();
  for (const auto& c : batch)
    if (c) Awaken(*c);
  // A second pass, so that the whole batch has had its Awake before the first OnEnable. An Awake
  // may have destroyed or disabled some, hence the fresh checks.
  for (const auto& c : batch)
    if (c && c->isActiveAndEnabled() && !c->destroyed_ && !c->gameObject().IsDestroying()) Enable(*c);
}

void Scene::Awaken(Component& c) {
  if (c.awoken_) return;
  c.awoken_ = true;
  c.Awake();
}

void Scene::Enable(Component& c) {
  if (c.enabledCalled_ || !c.awoken_) return;
  c.enabledCalled_ = true;
  Enter(updaters_, c);
  Enter(fixedUpdaters_, c);
  if (!c.started_) toStart_.push_back(&c);
  c.OnEnable();
}

void Scene::Disable(Component& c) {
  if (!c.enabledCalled_) return;
  c.enabledCalled_ = false;
  // The step lists and toStart_ keep their entries; RunStep and RunStarts test the state again
  // before they call anything.
  updaters_.stale = fixedUpdaters_.stale = true;
  c.OnDisable();
}

void Scene::OnActiveChanged(GameObject& root) {
  // Recompute the hierarchy flags first, then call the components whose state
  // changed, so callbacks see a consistent hierarchy. Callbacks may change
  // other objects: each nesting level has its own list, kept for reuse.
  if (changedScratch_.size() <= activeDepth_) changedScratch_.resize(activeDepth_ + 1);
  std::vector<Ref<Component>> changed = std::move(changedScratch_[activeDepth_]);
  changed.clear();
  ++activeDepth_;
  auto walk = [&](auto& self, GameObject& o, bool parentActive) -> void {
    const bool now = parentActive && o.activeSelf_;
    if (now != o.activeInHierarchy_) {
      o.activeInHierarchy_ = now;
      for (auto& c : o.components_) changed.emplace_back(c.get());
    }
    for (auto& child : o.children_) self(self, *child, now);
  };
  walk(walk, root, root.parent_ ? root.parent_->activeInHierarchy_ : true);
  for (const auto& ref : changed) {
    Component* c = ref.get();
    if (!c || c->destroyed_) continue;
    // The state is read again, not remembered from the walk, because an earlier callback in this
    // loop may have switched the object back.
    if (c->gameObject().activeInHierarchy()) {
      if (c->enabled_) Enable(*c);
    } else {
      engine_.tasks().CancelOwnedBy(*c);
      Disable(*c);
    }
  }
  --activeDepth_;
  changed.clear();
  // Indexed anew: a nested call may have resized changedScratch_, which would leave a reference
  // kept from above dangling.
  changedScratch_[activeDepth_] = std::move(changed);
}

void Scene::Watch(GameObject& object) {
  for (GameObject* o = &object; o && !o->transform_.watched_; o = o->parent_) {
    o->transform_.watched_ = true;
    if (o->parent_) o->parent_->transform_.watchedChild_ = true;
  }
}

void Scene::Destroy(GameObject& object) {
  // Marking covers the subtree, so a child destroyed after its parent is not queued. Child first
  // and then parent queues both, and DetachAll takes them apart.
  if (object.destroying_) return;
  object.MarkDestroying();
  pendingDestroy_.emplace_back(&object);
}

void Scene::FlushDestroyed() {
  // OnDestroy may destroy more objects; those go in the same flush.
  // The two lists trade places, so both keep their capacity.
  while (!pendingDestroy_.empty()) {
    std::vector<Ref<GameObject>> batch = std::move(destroyScratch_);
    batch.swap(pendingDestroy_);
    std::vector<std::unique_ptr<GameObject>> owned = DetachAll(batch);
    for (auto& o : owned)
      if (o) Free(*o);
    DropDestroyed();
    owned.clear();  // frees the objects, ending every Ref to them
    freedScratch_ = std::move(owned);
    batch.clear();
    destroyScratch_ = std::move(batch);
  }
}

std::vector<std::unique_ptr<GameObject>> Scene::DetachAll(const std::vector<Ref<GameObject>>& batch) {
  // One pass over each sibling list that loses objects, keeping the order of
  // the rest; the objects come out in the order they were destroyed.
  std::vector<std::unique_ptr<GameObject>> owned = std::move(freedScratch_);
  owned.clear();
  owned.resize(batch.size());
  std::vector<GameObject*>& parents = parentScratch_;
  parents.clear();
  bool fromRoots = false;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    GameObject* o = batch[i].get();
    if (!o) continue;
    // Slot plus one, as 0 means not in the batch: the first object carries 1 and take moves it to
    // owned[0].
    o->batchIdx_ = i + 1;
    GameObject* p = o->parent_;
    if (!p)
      fromRoots = true;
    else if (!std::exchange(p->losesChildren_, true))
      parents.push_back(p);
  }
  auto take = [&](recycle::List<std::unique_ptr<GameObject>>& list) {
    std::erase_if(list, [&](std::unique_ptr<GameObject>& child) {
      if (child->batchIdx_ == 0) return false;
      const std::size_t i = std::exchange(child->batchIdx_, 0) - 1;
      owned[i] = std::move(child);
      return true;
    });
  };
  if (fromRoots) take(roots_);
  for (GameObject* p : parents) {
    p->losesChildren_ = false;
    take(p->children_);
  }
  parents.clear();
  return owned;
}

std::unique_ptr<GameObject> Scene::Detach(GameObject& object) {
  // From the back: an object is most often taken back soon after it was added.
  auto& list = object.parent_ ? object.parent_->children_ : roots_;
  auto it = std::find_if(list.rbegin(), list.rend(), [&](const auto& p) { return p.get() == &object; });
  std::unique_ptr<GameObject> owned = std::move(*it);
  // A reverse iterator's base() is one element further on, so stepping once more first gives the
  // forward iterator of the element found. The object must be in this list.
  list.erase(std::next(it).base());
  return owned;
}

void Scene::Free(GameObject& object) {
  // Children first, each with OnDisable (if enabled) then OnDestroy.
  std::vector<GameObject*> order = std::move(freeScratch_);
  order.clear();
  auto collect = [&](auto& self, GameObject& o) -> void {
    for (auto& child : o.children_) self(self, *child);
    order.push_back(&o);
  };
  collect(collect, object);
  // The whole subtree is disabled before the first OnDestroy: with a child B under A, B and then A
  // are disabled, and after that B and then A get OnDestroy.
  for (GameObject* o : order)
    for (auto& c : o->components_) {
      engine_.tasks().CancelOwnedBy(*c);
      Disable(*c);
    }
  for (GameObject* o : order)
    for (auto& c : o->components_) {
      if (c->awoken_) c->OnDestroy();
      engine_.tasks().CancelOwnedBy(*c);  // a task started in OnDestroy
      c->destroyed_ = true;
    }
  order.clear();
  freeScratch_ = std::move(order);
  // The caller owns `object` and frees it after DropDestroyed, which frees the
  // subtree and ends every Ref.
}

// Does not adjust next, so it must not run inside a step: erasing earlier entries would make the
// step skip others.
void Scene::DropDestroyed() {
  auto dead = [](const Component* c) { return c->destroyed_; };
  std::erase_if(components_, dead);
  std::erase_if(updaters_.items, dead);
  std::erase_if(fixedUpdaters_.items, dead);
  std::erase_if(toStart_, dead);
  std::erase_if(pendingAwake_, dead);
}

GameObject* Scene::Find(std::string_view name) const {
  auto search = [&](auto& self, GameObject& o) -> GameObject* {
    if (!o.activeInHierarchy_) return nullptr;
    if (o.name_ == name) return &o;
    for (auto& child : o.children_)
      if (GameObject* f = self(self, *child)) return f;
    return nullptr;
  };
  for (const auto& root : roots_)
    if (GameObject* f = search(search, *root)) return f;
  return nullptr;
}

std::size_t Scene::ObjectCount() const {
  auto count = [](auto& self, const GameObject& o) -> std::size_t {
    std::size_t n = 1;
    for (const auto& c : o.children_) n += self(self, *c);
    return n;
  };
  std::size_t n = 0;
  for (const auto& r : roots_) n += count(count, *r);
  return n;
}

void Scene::RunStarts() {
  // Starts may add components; those start in a later frame's step.
  std::vector<Ref<Component>> ready = std::move(startScratch_);
  ready.clear();
  // In creation order, once each; one disabled since waits for its next enable.
  std::sort(toStart_.begin(), toStart_.end(), [](const Component* a, const Component* b) { return a->order_ < b->order_; });
  // Enabled, disabled and enabled again before its Start, a component is listed twice; unique
  // relies on the sort putting equal entries side by side.
  toStart_.erase(std::unique(toStart_.begin(), toStart_.end()), toStart_.end());
  for (Component* c : toStart_)
    if (!c->started_ && c->isActiveAndEnabled() && !c->gameObject().IsDestroying()) ready.emplace_back(c);
  toStart_.clear();
  for (const auto& ref : ready) {
    Component* c = ref.get();
    if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
    c->started_ = true;
    c->Start();
  }
  ready.clear();
  startScratch_ = std::move(ready);
}

bool Scene::Qualifies(const StepList& list, const Component& c) {
  // The fields has, in and off are pointers to members, so one set of functions serves both lists;
  // off may be null.
  return c.*list.has && c.enabledCalled_ && !c.destroyed_ && !(list.off && c.*list.off);
}

void Scene::Enter(StepList& list, Component& c) {
  // One disabled and enabled again before the sweep still has its entry, and a second would run it
  // twice.
  if (c.*list.in || !Qualifies(list, c)) return;
  auto at = std::lower_bound(list.items.begin(), list.items.end(), c.order_,
                             [](const Component* a, std::uint64_t order) { return a->order_ < order; });
  // Entering before the running step's place keeps that place on the same component.
  if (static_cast<std::size_t>(at - list.items.begin()) < list.next) ++list.next;
  // With next at 3 the component at 2 is running: an insert at 1 moves it to 3 and next to 4, so
  // it is not run again. An insert at 3 or later is still ahead in this pass.
  list.items.insert(at, &c);
  c.*list.in = true;
}

// Runs `step` on the started, active components of `list` in creation order
// (those created meanwhile wait for the next frame; one enabled meanwhile runs
// if its place is still ahead), then drops the ones that no longer qualify.
// The components are scattered over the heap and seldom in cache from one
// frame to the next: the ones after this are fetched while it runs.
void Scene::FetchAhead(const StepList& list) {
  const std::size_t n = list.items.size();
  // Reading gameObject_ needs the component itself, so that is fetched two places ahead and its
  // object's flag one place ahead.
  if (list.next + 2 < n) __builtin_prefetch(list.items[list.next + 2]);
  if (list.next + 1 < n) __builtin_prefetch(&list.items[list.next + 1]->gameObject_->activeInHierarchy_);
}

template <class Step>
void Scene::RunStep(StepList& list, Step step) {
  const std::uint64_t before = registered_;
  for (list.next = 0; list.next < list.items.size();) {
    FetchAhead(list);
    Component* c = list.items[list.next++];
    // The list is sorted by order_, so everything from here on was created during this step.
    if (c->order_ >= before) break;
    if (!c->started_ || !c->isActiveAndEnabled() || c->gameObject().IsDestroying() || !Qualifies(list, *c)) continue;
    step(*c);
    list.stale |= !Qualifies(list, *c);
  }
  list.next = 0;
  if (!list.stale) return;
  list.stale = false;
  // Swept only after the loop, when no place in the list is in use. Clearing the in flag lets
  // Enter add the component again.
  std::erase_if(list.items, [&](Component* c) {
    if (Qualifies(list, *c)) return false;
    c->*list.in = false;
    return true;
  });
}

void Scene::RunUpdates() {
  RunStep(updaters_, [](Component& c) { c.Update(); });
}

void Scene::RunFixedUpdates() {
  RunStep(fixedUpdaters_, [](Component& c) { c.FixedUpdate(); });
}

}  // namespace platform

/*
 * Hands out clones and takes them back, keyed by the address of their Prefab. Take reuses a
 * waiting object or builds one, then lists it in live_ and writes its slot into the object; Give
 * uses that slot to unlist it without a search and parks it under an inactive root. Objects may be
 * destroyed behind the pool's back, so its lists hold Refs that turn empty and are skipped or
 * pruned.
 */
#include "platform/core/pool.h"

#include <algorithm>

#include "platform/core/log.h"

namespace platform {

GameObject& ObjectPool::Root() {
  // Made on first use, and made again if the root itself has been destroyed.
  if (!root_) {
    GameObject& r = scene_.CreateObject("ObjectPool");
    r.SetActive(false);
    root_ = r;
  }
  return *root_;
}

GameObject& ObjectPool::Take(const Prefab& prefab, Vec3 localPosition, Quat localRotation, GameObject* parent) {
  auto& free = free_[&prefab];
  while (!free.empty() && !free.back()) free.pop_back();  // destroyed while waiting
  GameObject* obj = nullptr;
  if (!free.empty()) {
    obj = free.back().get();
    free.pop_back();
    const Authored& a = authored_[&prefab];
    Transform& t = obj->transform();
    // Give left the object inactive, so it is placed and reset first and OnEnable, run by
    // SetActive below, sees the final state.
    t.SetParent(parent, false);
    t.SetLocalScale(a.scale);
    t.SetLocalRotation(localRotation * a.rotation);
    t.SetLocalPosition(localPosition);
    std::vector<Component*> components = std::move(reuseScratch_);  // kept for the next reuse
    components.clear();
    obj->GetComponentsInChildren<Component>(components, true);
    for (Component* c : components) c->OnPoolReuse();
    reuseScratch_ = std::move(components);
    obj->SetActive(true);
  } else {
    Scene::BuildScope scope(scene_);
    obj = &scene_.CreateObject(prefab.name, parent);
    if (prefab.build) prefab.build(*obj);
    Transform& t = obj->transform();
    // Read before the caller's rotation is multiplied in below; otherwise reuse would apply the
    // first caller's rotation again. Later clones leave the first record alone.
    authored_.try_emplace(&prefab, Authored{t.localRotation(), t.localScale()});
    t.SetLocalRotation(localRotation * t.localRotation());
    t.SetLocalPosition(localPosition);
  }
  if (live_.size() >= pruneAt_) PruneLive();
  live_.push_back({Ref<GameObject>(obj), &prefab});
  // Slots count from 1, so that 0 can mean "not handed out".
  obj->poolSlot_ = live_.size();
  return *obj;
}

void ObjectPool::PruneLive() {
  // Objects destroyed while handed out leave their slots; dropping them when
  // the list has doubled keeps Take constant time on average.
  std::erase_if(live_, [](const Item& i) { return !i.object; });
  for (std::size_t i = 0; i < live_.size(); ++i) live_[i].object->poolSlot_ = i + 1;
  // With 100 objects left the next prune comes at 264 entries.
  pruneAt_ = 2 * live_.size() + 64;
}

const ObjectPool::Item* ObjectPool::LiveItem(const GameObject& object) const {
  const std::size_t slot = object.poolSlot_;
  // The slot is a hint that must be confirmed: the entry has to point back at this very object.
  if (slot == 0 || slot > live_.size() || live_[slot - 1].object.get() != &object) return nullptr;
  return &live_[slot - 1];
}

void ObjectPool::Give(GameObject& object) {
  const Item* item = LiveItem(object);
  if (!item) {
    Log::Warning("ObjectPool: \"" + object.name() + "\" was not taken from the pool; destroying it");
    scene_.Destroy(object);
    return;
  }
  const Prefab* prefab = item->prefab;
  // Swap-remove: the last live item takes this one's slot.
  const std::size_t slot = object.poolSlot_;
  // Giving back slot 1 of 3 moves the third item there and renumbers it to 1; giving back slot 3
  // just shortens the list. The prefab was read earlier because item points into this list.
  live_[slot - 1] = std::move(live_.back());
  live_.pop_back();
  if (slot <= live_.size())
    if (GameObject* moved = live_[slot - 1].object.get()) moved->poolSlot_ = slot;
  object.poolSlot_ = 0;
  // Deactivated before it moves, so OnDisable still sees the old parent.
  object.SetActive(false);
  object.transform().SetParent(&Root(), false);
  free_[prefab].emplace_back(&object);
}

void ObjectPool::Reserve(const Prefab& prefab, std::size_t count) {
  free_[&prefab].reserve(count);
  std::size_t room = 0;
  for (const auto& [p, list] : free_) room += list.capacity();
  Root().children_.reserve(room);  // they wait under the root
}

void ObjectPool::DestroyFree() {
  for (auto& [prefab, list] : free_) {
    for (const Ref<GameObject>& o : list) scene_.Destroy(o.get());
    list.clear();  // keeps its room for the objects given back later
  }
}

bool ObjectPool::IsLive(const GameObject& object) const { return LiveItem(object) != nullptr; }

std::size_t ObjectPool::LiveCount() const {
  return static_cast<std::size_t>(std::count_if(live_.begin(), live_.end(), [](const Item& i) { return bool(i.object); }));
}

std::size_t ObjectPool::FreeCount() const {
  // Take drops dead entries from the back of a list as it meets them, so others may remain and are
  // not counted.
  std::size_t n = 0;
  for (const auto& [p, list] : free_)
    n += static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [](const Ref<GameObject>& o) { return bool(o); }));
  return n;
}

}  // namespace platform

#pragma once
// The object pool: hands out clones of templates and takes them back for reuse.
//
// An object handed out again starts from its template's authored root
// rotation and scale, and each of its components gets OnPoolReuse (bodies
// restore their authored settings there), so nothing compounds over reuse.
// Returned objects wait inactive under the pool's own root object.
#include <unordered_map>
#include <vector>

#include "platform/core/scene.h"

namespace platform {

class ObjectPool {
 public:
  explicit ObjectPool(Scene& scene) : scene_(scene) {}
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  /// A clone of `prefab` as a child of `parent` (nullptr: a root), placed at
  /// `localPosition` and `localRotation` in the parent's frame, active.
  GameObject& Take(const Prefab& prefab, Vec3 localPosition, Quat localRotation, GameObject* parent);
  /// Gives an object back at once: it is deactivated and kept for the next Take
  /// of its template. An object the pool did not hand out is destroyed.
  void Give(GameObject& object);

  /// Room for `count` objects of `prefab` waiting at once, so giving them
  /// back takes no memory.
  void Reserve(const Prefab& prefab, std::size_t count);

  /// Destroys the objects waiting for reuse (at the end of the frame), so
  /// the next takes build afresh; objects handed out stay as they are.
  void DestroyFree();

  /// True while `object` is handed out and not given back.
  bool IsLive(const GameObject& object) const;
  /// Objects handed out and not given back (and still alive).
  std::size_t LiveCount() const;
  /// Objects waiting for reuse.
  std::size_t FreeCount() const;

 private:
  struct Authored {
    Quat rotation;
    Vec3 scale;
  };
  struct Item {
    Ref<GameObject> object;
    const Prefab* prefab;
  };
  GameObject& Root();
  void PruneLive();
  const Item* LiveItem(const GameObject& object) const;

  Scene& scene_;
  Ref<GameObject> root_;
  std::unordered_map<const Prefab*, Authored> authored_;
  std::unordered_map<const Prefab*, std::vector<Ref<GameObject>>> free_;
  std::vector<Item> live_;  // any order; each live object knows its slot
  std::size_t pruneAt_ = 64;
  std::vector<Component*> reuseScratch_;
};

}  // namespace platform

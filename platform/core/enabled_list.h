#pragma once
// The enabled components of one kind (cameras, canvases, animators), kept so
// that lookups such as the main camera need not walk the scene. The list spans
// every engine alive; callers filter by engine. A component adds itself in
// OnEnable and leaves in OnDisable and when freed.
#include <algorithm>
#include <vector>

namespace platform {

template <class T>
class EnabledList {
 public:
  static void Add(T* c) {
    if (std::find(List().begin(), List().end(), c) == List().end()) List().push_back(c);
  }
  static void Remove(T* c) { std::erase(List(), c); }
  /// In the order they were enabled. Index it rather than iterating if a
  /// callback may enable or disable components meanwhile.
  static const std::vector<T*>& All() { return List(); }

 private:
  static std::vector<T*>& List() {
    static std::vector<T*> list;
    return list;
  }
};

}  // namespace platform

#pragma once
// The enabled components of one kind (cameras, canvases, animators), kept so
// that lookups such as the main camera need not walk the scene. Each engine
// keeps its own lists: games side by side in one process see only theirs. A
// component adds itself in OnEnable and leaves in OnDisable and when freed.
#include <algorithm>
#include <vector>

#include "platform/core/engine.h"

namespace platform {

template <class T>
class EnabledList {
 public:
  static void Add(T* c) {
    std::vector<T*>& list = Of(c->engine());
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
  }
  static void Remove(T* c) { std::erase(Of(c->engine()), c); }
  /// In the order they were enabled. Index it rather than iterating if a
  /// callback may enable or disable components meanwhile.
  static const std::vector<T*>& All(Engine& engine) { return Of(engine); }

 private:
  struct Items {
    std::vector<T*> list;
  };
  static std::vector<T*>& Of(Engine& engine) { return engine.Local<Items>().list; }
};

}  // namespace platform

#pragma once
// The enabled components of one kind (cameras, canvases, animators), kept so
// that lookups such as the main camera need not walk the scene. Each engine
// keeps its own lists: games side by side in one process see only theirs. A
// component kind derives from ListedWhileEnabled<T>, which adds it in
// OnEnable and takes it off in OnDisable and when it is freed.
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
  static void Remove(Engine& engine, T* c) { std::erase(Of(engine), c); }
  /// In the order they were enabled. Index it rather than iterating if a
  /// callback may enable or disable components meanwhile.
  static const std::vector<T*>& All(Engine& engine) { return Of(engine); }

 private:
  struct Items {
    std::vector<T*> list;
  };
  static std::vector<T*>& Of(Engine& engine) { return engine.Local<Items>().list; }
};

/// The base of a component kind T kept in EnabledList<T> while enabled. T's
/// own OnEnable and OnDisable call these first.
template <class T>
class ListedWhileEnabled : public Component {
 protected:
  ~ListedWhileEnabled() override {
    if (listed_) EnabledList<T>::Remove(engine(), listed_);
  }
  void OnEnable() override {
    listed_ = static_cast<T*>(this);
    EnabledList<T>::Add(listed_);
  }
  void OnDisable() override {
    if (listed_) EnabledList<T>::Remove(engine(), listed_);
    listed_ = nullptr;
  }

 private:
  // This component as a T while it is listed; kept, as the destructor runs
  // when it is no longer one.
  T* listed_ = nullptr;
};

}  // namespace platform

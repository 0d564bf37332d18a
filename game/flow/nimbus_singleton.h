#pragma once
// Per-type singleton base of a scene component. `T` names itself with
// `static constexpr const char* kTypeName`. The instance is one per engine, so
// games running side by side in one process never find each other's.
#include <string>

#include "platform/core/engine.h"

namespace game {

template <class T>
class NimbusSingleton : public platform::Component {
 public:
  /// The registered instance of `engine`; else the first active T in its
  /// scene; else a new object "<T> (Singleton)" carrying one.
  static T& Instance(platform::Engine& engine) {
    platform::Ref<T>& instance = _instance(engine);
    if (T* live = instance.get()) return *live;
    platform::Scene& scene = engine.scene();
    if (T* found = scene.FindObjectOfType<T>()) {
      instance = found;
      return *found;
    }
    platform::GameObject& o = scene.CreateObject(std::string(T::kTypeName) + " (Singleton)");
    T& made = o.AddComponent<T>();  // its creation step registers it
    instance = &made;
    return made;
  }

 protected:
  /// Creation step: registers this instance, or destroys this whole object
  /// when another instance is live.
  void Awake() override { RegisterSingleton(); }

  /// False when this is a duplicate (its object is then being destroyed): a
  /// derived creation step stops there.
  bool RegisterSingleton() {
    platform::Ref<T>& instance = _instance(engine());
    if (T* live = instance.get(); live && live != this) {
      scene().Destroy(gameObject());
      return false;
    }
    instance = static_cast<T*>(this);
    return true;
  }

 private:
  struct Slot {
    platform::Ref<T> instance;
  };
  static platform::Ref<T>& _instance(platform::Engine& engine) { return engine.Local<Slot>().instance; }
};

}  // namespace game

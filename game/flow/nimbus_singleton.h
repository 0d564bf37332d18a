#pragma once
// Per-type singleton base of a scene component. `T` names itself with
// `static constexpr const char* kTypeName`.
#include <string>

#include "platform/engine.h"

namespace game {

template <class T>
class NimbusSingleton : public platform::Component {
 public:
  /// The registered instance; else the first active T in the scene; else a
  /// new object "<T> (Singleton)" carrying one.
  static T& Instance() {
    if (T* live = _instance.get()) return *live;
    platform::Scene& scene = platform::Engine::Current().scene();
    if (T* found = scene.FindObjectOfType<T>()) {
      _instance = found;
      return *found;
    }
    platform::GameObject& o = scene.CreateObject(std::string(T::kTypeName) + " (Singleton)");
    T& made = o.AddComponent<T>();  // its creation step registers it
    _instance = &made;
    return made;
  }

 protected:
  /// Creation step: registers this instance, or destroys this whole object
  /// when another instance is live.
  void Awake() override { RegisterSingleton(); }

  /// False when this is a duplicate (its object is then being destroyed): a
  /// derived creation step stops there.
  bool RegisterSingleton() {
    if (T* live = _instance.get(); live && live != this) {
      scene().Destroy(gameObject());
      return false;
    }
    _instance = static_cast<T*>(this);
    return true;
  }

  static inline platform::Ref<T> _instance;
};

}  // namespace game

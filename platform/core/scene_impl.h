#pragma once
// Template members of the scene object model; included by scene.h only.
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace platform {

namespace detail {
/// Whether a component (not null) is a T, as dynamic_cast answered it for the first
/// component of its dynamic type. Kept per thread in a small table by the
/// type's address; a type whose slot another took is asked again.
template <class T>
bool IsA(const Component* c) {
  struct Seen {
    const std::type_info* type;
    bool is;
  };
  constexpr std::size_t kSlots = 32;
  thread_local Seen seen[kSlots]{};
  const std::type_info* type = &typeid(*c);
  Seen& s = seen[(reinterpret_cast<std::uintptr_t>(type) >> 3) % kSlots];
  if (s.type != type) s = {type, dynamic_cast<const T*>(c) != nullptr};
  return s.is;
}
}  // namespace detail

template <class T>
T* ComponentCast(Component* c) {
  using Bare = std::remove_cv_t<T>;
  if (!c || !detail::IsA<Bare>(c)) return nullptr;
  // A component's own type derives from Component: the cast is a plain
  // adjustment once it is known to hold. Other interfaces are cross-casts.
  if constexpr (std::is_base_of_v<Component, Bare>) return static_cast<T*>(c);
  else return dynamic_cast<T*>(c);
}

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  T& c = *owned;
  // Set before Register, so the scene already sees the component's object; the component's own
  // constructor runs without it.
  c.gameObject_ = this;
  components_.push_back(std::move(owned));
  scene_.Register(c);
  return c;
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_)
    if (auto* t = ComponentCast<T>(c.get())) return t;
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  // An inactive object ends the search for its whole subtree, not just for itself.
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (const auto& child : children_)
    if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T, class Out>
void GameObject::GetComponentsInChildren(Out& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return;
  for (const auto& c : components_)
    if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
  for (const auto& child : children_) child->GetComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (T* t = o->GetComponent<T>()) return t;
  return nullptr;
}

template <class T>
T* Scene::FindObjectOfType() const {
  for (Component* c : components_)
    if (auto* t = ComponentCast<T>(c); t && c->gameObject().activeInHierarchy() && !c->destroyed_) return t;
  return nullptr;
}

}  // namespace platform

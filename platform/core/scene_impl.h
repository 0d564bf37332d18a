/*
 * Attaches components to objects and finds them again by type. The object owns what it adds, while
 * the scene is handed just a reference. Lookups use dynamic_cast, so asking for a base type also
 * finds derived components, and the first match in stored order wins.
 */
#pragma once
// Template members of the scene object model; included by scene.h only.
#include <type_traits>

namespace platform {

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
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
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
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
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
  // Components on inactive objects or marked destroyed are passed over, so null does not prove
  // that none exists.
  for (Component* c : components_)
    if (auto* t = dynamic_cast<T*>(c); t && c->gameObject().activeInHierarchy() && !c->destroyed_) return t;
  return nullptr;
}

}  // namespace platform

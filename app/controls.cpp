#include "app/controls.h"

namespace app {
namespace {

/// Calls `visit(object, handler)` for each handler that takes a click now and is
/// on screen, depth first; stops when `visit` returns false.
template <class Visit>
bool VisitClickTargets(platform::GameObject& o, Visit& visit) {
  if (!o.activeInHierarchy()) return true;
  for (const auto& c : o.components())
    if (auto* h = dynamic_cast<platform::PointerClickHandler*>(c.get()); h && h->TakesClicks() && h->ScreenCentre())
      if (!visit(o, *h)) return false;
  for (std::size_t i = 0; i < o.childCount(); ++i)
    if (!VisitClickTargets(o.child(i), visit)) return false;
  return true;
}

}  // namespace

platform::PointerClickHandler* FindClickTarget(platform::Scene& scene, std::string_view name) {
  platform::PointerClickHandler* found = nullptr;
  auto visit = [&](platform::GameObject& o, platform::PointerClickHandler& h) {
    if (o.name() == name) found = &h;
    return !found;
  };
  for (const auto& root : scene.roots())
    if (!VisitClickTargets(*root, visit)) break;
  return found;
}

void ClickTargets(platform::Scene& scene, std::vector<platform::PointerClickHandler*>& out) {
  out.clear();
  auto visit = [&](platform::GameObject&, platform::PointerClickHandler& h) {
    out.push_back(&h);
    return true;
  };
  for (const auto& root : scene.roots()) VisitClickTargets(*root, visit);
}

bool FeedClick(platform::Input& input, const platform::PointerClickHandler& target) {
  const std::optional<platform::Vec2> at = target.ScreenCentre();
  if (!at) return false;
  input.FeedMouseButton(0, true, *at);
  input.FeedMouseButton(0, false, *at);
  return true;
}

void ClickOn(Game& game, const platform::PointerClickHandler& target) {
  FeedClick(game.engine().input(), target);
  game.Step();
}

void TouchOn(Game& game, platform::TouchPhase phase, platform::Vec2 position) {
  game.engine().input().FeedTouch(0, phase, position);
  game.Step();
}

}  // namespace app

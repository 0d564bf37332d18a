#include "app/controls.h"

#include "platform/ui.h"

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

std::string UiPath(const platform::GameObject& o) {
  std::string path = o.name();
  for (const platform::GameObject* p = o.parent(); p; p = p->parent()) {
    const auto* canvas = p->GetComponent<platform::Canvas>();
    if (canvas && canvas->isRootCanvas()) break;
    path = p->name() + "/" + path;
  }
  return path;
}

std::string CoveredBy(Game& game, const platform::PointerClickHandler& target) {
  const std::optional<platform::Vec2> at = target.ScreenCentre();
  if (!at) return "nothing: its centre is off the screen";
  auto* ui = game.engine().Service<platform::UiSystem>();
  if (!ui) return "nothing: there is no UI to touch";
  if (ui->HandlerAt(*at) == &target) return {};
  const platform::GameObject* hit = ui->Raycast(*at);
  return hit ? UiPath(*hit) : "nothing: no UI takes a touch there";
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

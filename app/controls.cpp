#include "app/controls.h"

namespace app {

platform::PointerClickHandler* FindClickTarget(platform::Scene& scene, const std::string& name) {
  platform::PointerClickHandler* found = nullptr;
  auto search = [&](auto& self, platform::GameObject& o) -> void {
    if (found || !o.activeInHierarchy()) return;
    if (o.name() == name)
      for (const auto& c : o.components())
        if (auto* h = dynamic_cast<platform::PointerClickHandler*>(c.get()); h && h->TakesClicks() && h->ScreenCentre()) {
          found = h;
          return;
        }
    for (std::size_t i = 0; i < o.childCount(); ++i) self(self, o.child(i));
  };
  for (const auto& root : scene.roots()) search(search, *root);
  return found;
}

void ClickOn(Game& game, const platform::PointerClickHandler& target) {
  platform::Input& input = game.engine().input();
  const platform::Vec2 at = target.ScreenCentre().value_or(platform::Vec2{});
  input.FeedMouseButton(0, true, at);
  input.FeedMouseButton(0, false, at);
  game.Step();
}

void TouchOn(Game& game, platform::TouchPhase phase, platform::Vec2 position) {
  game.engine().input().FeedTouch(0, phase, position);
  game.Step();
}

}  // namespace app

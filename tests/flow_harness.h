#pragma once
// Clicking the authored screens' controls as a player does: a press and a
// release at the control's screen centre, delivered on one frame.
#include <string_view>

#include "app/game.h"
#include "platform/ui/pointer.h"

namespace testing_harness {

/// The click handler on the first active object named `name`, or nullptr.
inline platform::PointerClickHandler* ClickTarget(app::Game& game, std::string_view name) {
  platform::GameObject* o = game.scene().Find(name);
  if (!o) return nullptr;
  for (const auto& c : o->components())
    if (auto* h = dynamic_cast<platform::PointerClickHandler*>(c.get())) return h;
  return nullptr;
}

/// Clicks with mouse button `button` (0 primary); false when no such control shows.
inline bool Click(app::Game& game, std::string_view name, int button = 0) {
  platform::PointerClickHandler* h = ClickTarget(game, name);
  if (!h || !h->ScreenCentre()) return false;
  const platform::Vec2 at = *h->ScreenCentre();
  game.engine().input().FeedMouseButton(button, true, at);
  game.engine().input().FeedMouseButton(button, false, at);
  game.Step();
  return true;
}

/// Clicks and runs until the control's action (0.1 s after the click) has run.
inline bool Press(app::Game& game, std::string_view name) {
  if (!Click(game, name)) return false;
  game.RunSeconds(0.12);
  return true;
}

}  // namespace testing_harness

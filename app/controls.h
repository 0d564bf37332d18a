#pragma once
// Pressing the real screens of a headless game: what scripts and the bot do
// with their clicks and touches, through the same input paths a player uses.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/game.h"
#include "platform/core/input.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui.h"

namespace app {

/// The first active object named `name` with a component that takes clicks now.
platform::PointerClickHandler* FindClickTarget(platform::Scene& scene, std::string_view name);

/// Every active object's component that takes a click now and is on screen,
/// depth first over the roots. Fills `out` (cleared first).
void ClickTargets(platform::Scene& scene, std::vector<platform::PointerClickHandler*>& out);

/// What a touch at the target's centre would reach instead of it: empty when
/// it reaches the target, else the covering object's path on its canvas
/// ("LoadingUI/Backdrop"), or why there is no touch point.
std::string CoveredBy(Game& game, const platform::PointerClickHandler& target);

/// An object's path under its root canvas, for messages.
std::string UiPath(const platform::GameObject& o);

/// A shown UI element that takes clicks or shows text.
struct UiElement {
  const platform::GameObject* object = nullptr;
  std::string name;
  platform::Rect rect;  // screen pixels, origin bottom left
  bool clickable = false;
  /// A touch at the rectangle's centre would reach it (for a label: nothing
  /// drawn over it takes that touch).
  bool reachable = false;
  std::optional<std::string> text;
  /// The text is drawn on one line inside the rectangle, clear of every
  /// other shown picture that is not wholly under it (by a tenth of its
  /// line height).
  bool fits = false;
};

/// The shown elements of the root canvases, in drawing order.
std::vector<UiElement> UiElements(Game& game);

/// Feeds a press and release of the primary button at the target's centre, to
/// be sampled by the next frame. False if it is not on screen.
bool FeedClick(platform::Input& input, const platform::PointerClickHandler& target);

/// Presses and releases the mouse over the target's screen centre, then runs
/// the frame that delivers it.
void ClickOn(Game& game, const platform::PointerClickHandler& target);

/// Touch 0 in `phase` at `position` (screen pixels, origin bottom left), on a
/// frame of its own.
void TouchOn(Game& game, platform::TouchPhase phase, platform::Vec2 position);

}  // namespace app

#pragma once
// Components that take pointer clicks (buttons and the like). The UI toolkit
// dispatches the frame's pointer events to them; scripts and bots find them
// by object name and click their screen centre.
#include <optional>

#include "platform/core/math.h"

namespace platform {

class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  /// Whether a click now would be taken (active, enabled, interactable).
  virtual bool TakesClicks() const = 0;
  /// Centre of the clickable area in screen pixels (origin bottom left), if on screen.
  virtual std::optional<Vec2> ScreenCentre() const = 0;
  /// A press and release over this target.
  virtual void OnPointerClick() = 0;
};

}  // namespace platform

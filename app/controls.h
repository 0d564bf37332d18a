#pragma once
// Pressing the real screens of a headless game: what scripts and the bot do
// with their clicks and touches, through the same input paths a player uses.
#include <string>

#include "app/game.h"
#include "platform/input.h"
#include "platform/pointer.h"

namespace app {

/// The first active object named `name` with a component that takes clicks now.
platform::PointerClickHandler* FindClickTarget(platform::Scene& scene, const std::string& name);

/// Presses and releases the mouse over the target's screen centre, then runs
/// the frame that delivers it.
void ClickOn(Game& game, const platform::PointerClickHandler& target);

/// Touch 0 in `phase` at `position` (screen pixels, origin bottom left), on a
/// frame of its own.
void TouchOn(Game& game, platform::TouchPhase phase, platform::Vec2 position);

}  // namespace app

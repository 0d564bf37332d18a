#pragma once
// Authoring of the camera, the main canvas and the game's five screens.
#include "game/flow/game_state_manager.h"
#include "game/flow/ref_go_manager.h"
#include <string>

#include "scene/authored_scene.h"

namespace scene {

/// The main camera (perspective, looking at the field) and the main canvas
/// in front of it; returns the canvas object.
platform::GameObject& BuildCameraAndCanvas(platform::Scene& s, game::RefGOManager& rgom);

/// The five screen roots under the canvas with everything on them; sets the
/// screen roots in `gsm` and the screens' references in `rgom`.
void BuildScreens(Content& content, platform::GameObject& canvas, game::RefGOManager& rgom,
                  game::GameStateManager& gsm);

/// The level-complete screen: stars, the leaderboard panel, next and retry.
void BuildLevelComplete(platform::GameObject& root, Content& content, game::RefGOManager& rgom);

/// The nickname list of the leaderboard's made-up players, comma separated.
std::string Nicknames();

/// The play screen's answers to each move and the win banner, under `play`
/// (after its HUD, before its pop-ups).
void BuildPlayFeedback(platform::GameObject& play, Content& content, game::RefGOManager& rgom);

/// The player controller template with its aim indicator, set in `rgom`.
void BuildPlayerController(Content& content, game::RefGOManager& rgom);

/// The confetti effect objects of a win, on the play field.
void BuildConfetti(platform::Scene& s, platform::GameObject& parent, game::RefGOManager& rgom);

}  // namespace scene

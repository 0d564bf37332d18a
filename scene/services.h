#pragma once
// Authoring of the service managers and the progress store.
#include "game/flow/ref_go_manager.h"
#include "scene/authored_scene.h"

namespace scene {

/// The ads facade (account ids from the engine's service configuration, its
/// banner backdrop), the rater, and the level progress and stars managers,
/// the last two set in `rgom`.
void BuildServices(platform::Scene& s, game::RefGOManager& rgom);

}  // namespace scene

#pragma once
// Shared steps of the game-level tests.
#include <gtest/gtest.h>

#include "app/game.h"
#include "game/flow/game_state_manager.h"

namespace testing_harness {

/// Runs frames until the loading screen has given way to the level select
/// screen (the ad service reports ready after its start-up delay).
inline bool BootToLevelSelect(app::Game& game) {
  auto* gsm = game.Find<game::GameStateManager>();
  for (int i = 0; i < 10 * game.engine().clock().Fps() && gsm->GetGameState() != game::GameState::LevelSelect; ++i)
    game.Step();
  return gsm->GetGameState() == game::GameState::LevelSelect;
}

}  // namespace testing_harness

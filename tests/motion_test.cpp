// Motion on the real scene: the reduce motion setting (its default from the
// system, stored and read back, shown in the state dump) and what it stills.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/game.h"
#include "app/runner.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/player/project_indicator_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/store/settings_store.h"
#include "platform/ui/ui.h"
#include "tests/flow_harness.h"
#include "tests/harness.h"
#include "tests/temp_dir.h"

using namespace game;

namespace {

std::string DumpedSetting(bool on) { return std::string(R"("reduce_motion": )") + (on ? "true" : "false"); }

}  // namespace

TEST(ReduceMotionSetting, FollowsTheSystemUntilThePlayerChoosesAndTheChoiceWins) {
  struct Case {
    bool systemAsks;
    std::optional<int> stored;
    bool on;
  } cases[] = {{false, {}, false}, {true, {}, true}, {true, 0, false}, {false, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.systemAsks) + " " + (c.stored ? std::to_string(*c.stored) : "none"));
    auto game = app::Game::InMemory();
    game->engine().application().SetSystemPrefersReducedMotion(c.systemAsks);
    if (c.stored) game->store().SetInt("reduce_motion", *c.stored);
    game->Step();
    EXPECT_EQ(game->Find<SettingsManager>()->ReduceMotion, c.on);
    EXPECT_EQ(game->engine().application().reduceMotion(), c.on) << "applied to the platform";
    EXPECT_EQ(game->store().HasKey("reduce_motion"), c.stored.has_value()) << "the default is not stored";
    EXPECT_NE(app::DumpState(*game).find(DumpedSetting(c.on)), std::string::npos);
  }
}

TEST(ReduceMotionSetting, TheToggleOnThePanelStoresItAndARestartReadsItBack) {
  testing_harness::TempDir dir;
  app::GameOptions options;
  options.dataDir = dir.path().string();
  {
    app::Game first(options);
    ASSERT_TRUE(testing_harness::BootToLevelSelect(first));
    first.Find<GameStateManager>()->SetGameState(GameState::InGame);
    ASSERT_TRUE(testing_harness::Press(first, "SettingsBtn"));
    const SettingsManager& s = *first.Find<SettingsManager>();
    EXPECT_EQ(s.ReduceMotionToggleBtnImg->sprite, "reduce_motion_off");
    ASSERT_TRUE(testing_harness::Press(first, "ReduceMotionToggleBtn"));
    EXPECT_TRUE(s.ReduceMotion);
    EXPECT_TRUE(first.engine().application().reduceMotion());
    EXPECT_EQ(s.ReduceMotionToggleBtnImg->sprite, "reduce_motion_on");
    EXPECT_EQ(first.store().GetInt("reduce_motion"), 1);
  }
  app::Game second(options);
  second.engine().application().SetSystemPrefersReducedMotion(false);
  ASSERT_TRUE(testing_harness::BootToLevelSelect(second));
  EXPECT_TRUE(second.Find<SettingsManager>()->ReduceMotion);
  EXPECT_TRUE(second.engine().application().reduceMotion());
  EXPECT_NE(app::DumpState(second).find(DumpedSetting(true)), std::string::npos);
}

TEST(ReduceMotionSetting, TheLastAimDotPulsesOnlyWhileMotionIsNotReduced) {
  auto game = app::Game::InMemory();
  ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
  game->Find<GameStateManager>()->SetGameState(GameState::InGame);
  game->RunSeconds(2);  // the pile has settled; the dots show
  const ProjectIndicatorManager& aim = *game->Find<RefGOManager>()->InGameMgr->PlayerCtrlMgr->ProjectIndicatorMgr;
  auto pulsingScales = [&] {  // the pulsing dot's smallest and largest scale over a second
    float least = 1e9f, most = 0;
    for (int frame = 0; frame < 60; ++frame) {
      game->Step();
      for (const auto& dot : aim.ProjectDotMgrs)
        if (dot->gameObject().activeSelf() && dot->CurAnimator->IsInState("project_dot_anim_pulsing")) {
          least = std::min(least, dot->transform().localScale().x);
          most = std::max(most, dot->transform().localScale().x);
        }
    }
    return std::pair{least, most};
  };
  const auto moving = pulsingScales();
  ASSERT_GT(moving.second, moving.first * 1.5f) << "the last dot pulses";
  game->Find<SettingsManager>()->ToggleReduceMotion();
  const auto still = pulsingScales();
  EXPECT_EQ(still.first, still.second) << "it stands";
  EXPECT_EQ(still.first, moving.first) << "at its rest size";
  game->Find<SettingsManager>()->ToggleReduceMotion();
  EXPECT_GT(pulsingScales().second, moving.first * 1.5f) << "and pulses again";
}

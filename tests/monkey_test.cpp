// The monkey: random touches, clicks on random active buttons, key presses and
// time-scale pauses across every screen; after every frame the game's
// invariants hold. Stretches of aimed play carry it to later levels. CI runs
// 20,000 frames; `make soak` runs 100,000
// (BALLPIT_MONKEY_FRAMES, seed BALLPIT_MONKEY_SEED).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/drive.h"
#include "app/game.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/ref_go_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "tests/long_run.h"

namespace {

constexpr const char* kKeys[] = {"space", "escape", "return", "a", "p", "backspace"};

/// The first broken invariant, or empty.
std::string CheckInvariants(app::Game& game, game::RefGOManager& rgom) {
  const game::AllLevelsManager* levels = rgom.AllLevelsMgr.get();
  if (!levels) return "the level manager is gone";
  if (levels->CurLevelIdx > levels->MaxUnlockedLevelIdx)
    return "current level " + std::to_string(levels->CurLevelIdx) + " above the highest unlocked " +
           std::to_string(levels->MaxUnlockedLevelIdx);
  if (game::AllStarsManager* stars = rgom.AllStarsMgr.get())
    for (int l = 0; l <= levels->MaxUnlockedLevelIdx; ++l)
      if (const int n = stars->GetStarCtForLvlIdx(l); n < 0 || n > 3)
        return "level " + std::to_string(l) + " has " + std::to_string(n) + " stars";
  if (const game::InGameManager* inGame = rgom.InGameMgr.get())
    if (const game::PlayerCtrlManager* ctrl = inGame->GetPlayerCtrlMgr()) {
      if (ctrl->CurRemainingMovesCt < 0) return "shown moves " + std::to_string(ctrl->CurRemainingMovesCt);
      if (rgom.MovesText && !rgom.MovesText->text.empty() && std::atoi(rgom.MovesText->text.c_str()) < 0)
        return "moves text \"" + rgom.MovesText->text + "\"";
    }
  if (const game::AllBallsManager* field = rgom.AllBallsMgr.get())
    for (const auto& ref : field->AllBallMgrs) {
      if (!ref) return "a field ball is gone";
      if (!game.engine().pool().IsLive(ref->gameObject()))
        return "field ball " + ref->gameObject().name() + " is not handed out by the pool";
    }
  return {};
}

}  // namespace

TEST(MonkeyTest, RandomInputOnEveryScreenKeepsTheInvariants) {
  const int frames = long_run::EnvInt("BALLPIT_MONKEY_FRAMES", 20000);
  platform::Random random(long_run::EnvInt("BALLPIT_MONKEY_SEED", 1));
  platform::Log::SetPrintLevel(platform::LogLevel::Error);
  long_run::TempDir dir;
  app::GameOptions options;
  options.dataDir = dir.path().string();
  app::Game game(options);
  game::RefGOManager& rgom = *game.Find<game::RefGOManager>();
  platform::Input& input = game.engine().input();
  platform::GameClock& clock = game.engine().clock();
  const platform::Vec2 screen = input.screenSize();

  std::vector<platform::PointerClickHandler*> targets;
  bool touching = false;
  int pausedFrames = 0;
  int clicks = 0, touches = 0, pauses = 0;
  std::vector<int> statesSeen(8, 0);
  const auto FeedRandomInput = [&] {
    const auto at = [&] { return platform::Vec2{random.Float(0, screen.x), random.Float(0, screen.y)}; };
    // In play, clicks are rarer (the retry button would restart every level
    // before it could end); elsewhere they are what moves the game on.
    const bool inPlay = rgom.InGameMgr && rgom.InGameMgr->IsPlaying() && !rgom.InGameMgr->IsSettingsOpen;
    const int clickShare = inPlay ? 5 : 80;  // per thousand frames
    const int roll = random.Int(0, 1000);
    if (roll < 300) {
      ++touches;
      if (!touching) {
        input.FeedTouch(0, platform::TouchPhase::Began, at());
        touching = true;
      } else if (random.Int(0, 10) < 6) {
        input.FeedTouch(0, platform::TouchPhase::Moved, at());
      } else {
        input.FeedTouch(0, random.Int(0, 10) == 0 ? platform::TouchPhase::Canceled : platform::TouchPhase::Ended, at());
        touching = false;
      }
    } else if (roll < 300 + clickShare) {
      app::ClickTargets(game.scene(), targets);
      if (!targets.empty()) {
        app::FeedClick(input, *targets[static_cast<std::size_t>(random.Int(0, static_cast<int>(targets.size())))]);
        ++clicks;
      }
    } else if (roll < 320 + clickShare) {
      input.FeedKeyUp(kKeys[random.Int(0, static_cast<int>(std::size(kKeys)))]);
    } else if (roll < 330 + clickShare && pausedFrames == 0) {
      clock.SetTimeScale(0);
      pausedFrames = random.Int(1, 120);
      ++pauses;
    }
  };
  // Stretches of aimed play now and then carry the game through wins to the
  // later screens and levels, where the monkey goes on.
  app::DropPlayer player(game);
  constexpr int kStretch = 2500;
  for (int frame = 0; frame < frames; ++frame) {
    if (pausedFrames > 0 && --pausedFrames == 0) clock.SetTimeScale(1);
    if ((frame / kStretch) % 3 == 2 && pausedFrames == 0) {
      player.Feed();
    } else {
      FeedRandomInput();
    }
    game.Step();
    player.Observe();
    if (const auto* gsm = rgom.GameStateMgr.get()) ++statesSeen[static_cast<std::size_t>(gsm->GetGameState())];
    const std::string broken = CheckInvariants(game, rgom);
    ASSERT_TRUE(broken.empty()) << "frame " << frame << ": " << broken;
  }
  platform::Log::SetPrintLevel(platform::LogLevel::Info);
  EXPECT_GT(clicks, 0);
  EXPECT_GT(pauses, 0);
  // Every screen was reached, the result screens included.
  for (game::GameState s : {game::GameState::LevelSelect, game::GameState::InGame, game::GameState::LevelFailed,
                            game::GameState::LevelComplete})
    EXPECT_GT(statesSeen[static_cast<std::size_t>(s)], 0) << game::ToString(s);
  std::printf("monkey: %d frames, %d touches, %d clicks, %d pauses; frames on level select %d, in game %d, "
              "complete %d, failed %d; highest unlocked level %d\n",
              frames, touches, clicks, pauses, statesSeen[2], statesSeen[3], statesSeen[5], statesSeen[4],
              rgom.AllLevelsMgr->MaxUnlockedLevelIdx);
}

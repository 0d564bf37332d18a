// The monkey: random touches, clicks on random active buttons, key presses and
// time-scale pauses across every screen; after every frame the game's
// invariants hold. Stretches played by the bot carry it to later levels. CI runs
// 20,000 frames; `make soak` runs 100,000
// (BALLPIT_MONKEY_FRAMES, seed BALLPIT_MONKEY_SEED).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/bot.h"
#include "app/controls.h"
#include "app/game.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/ref_go_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/ui/ui.h"
#include "tests/long_run.h"

namespace {

constexpr const char* kKeys[] = {"space", "escape", "return", "a", "p", "backspace", "left", "right", "pad_south", "pad_east"};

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
  platform::Random random(long_run::EnvInt("BALLPIT_MONKEY_SEED", 2));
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
    // In play, clicks are rare: one in two is the retry button, and the
    // monkey's own drops must often use up a level's moves before it comes
    // (the bot rarely loses, so the failed screen is the monkey's to reach).
    // Elsewhere clicks are what moves the game on.
    const bool inPlay = rgom.InGameMgr && rgom.InGameMgr->IsPlaying() && !rgom.InGameMgr->IsSettingsOpen;
    const int clickShare = inPlay ? 2 : 80;  // per thousand frames
    const int roll = random.Int(0, 1000);
    if (roll < 300) {
      ++touches;
      if (!touching) {
        input.FeedTouch(0, platform::TouchPhase::Began, at());
        touching = true;
      } else if (random.Int(0, 10) < 6) {
        input.FeedTouch(0, platform::TouchPhase::Moved, at());
      } else {
        // Draws in statements of their own: the order of a call's arguments
        // differs between compilers, and the run must be the same under each.
        const platform::Vec2 where = at();
        const bool cancel = random.Int(0, 10) == 0;
        input.FeedTouch(0, cancel ? platform::TouchPhase::Canceled : platform::TouchPhase::Ended, where);
        touching = false;
      }
    } else if (roll < 300 + clickShare) {
      app::ClickTargets(game.scene(), targets);
      if (!targets.empty()) {
        app::FeedClick(input, *targets[static_cast<std::size_t>(random.Int(0, static_cast<int>(targets.size())))]);
        ++clicks;
      }
    } else if (roll < 320 + clickShare) {
      const bool down = random.Int(0, 2) == 0;
      input.FeedKey(kKeys[random.Int(0, static_cast<int>(std::size(kKeys)))], down);
    } else if (roll < 330 + clickShare && pausedFrames == 0) {
      clock.SetTimeScale(0);
      pausedFrames = random.Int(1, 120);
      ++pauses;
    }
  };
  // Every frame, the monkey's own and the bot's, runs here and is checked.
  // Thrown to stop the bot: at the first broken invariant, or when the
  // frames are used up.
  struct Stop {
    std::string broken;
  };
  const std::uint64_t firstFrame = clock.Frame();
  int frame = 0;
  const auto StepAndCheck = [&] {
    game.Step();
    if (const auto* gsm = rgom.GameStateMgr.get()) ++statesSeen[static_cast<std::size_t>(gsm->GetGameState())];
    if (std::string broken = CheckInvariants(game, rgom); !broken.empty())
      throw Stop{"frame " + std::to_string(frame) + ": " + broken};
    if (++frame == frames) throw Stop{};
  };
  // Stretches played by the bot now and then carry the game through wins to
  // the later screens and levels, where the monkey goes on from wherever the
  // bot left it. The bot plays on from wherever the monkey left the game;
  // where it cannot (a pop-up on the level select screen) the monkey goes on, and
  // where it fails (the game may be anywhere) that is counted, not a fault.
  app::Bot bot(game);
  bot.SetFrameStep(StepAndCheck);
  constexpr int kStretch = 2500;
  int botLevels = 0, botErrors = 0;
  std::string error, lastBotError;
  try {
    for (;;) {
      if ((frame / kStretch) % 3 == 2) {
        pausedFrames = 0;
        clock.SetTimeScale(1);
        if (bot.CanPlayOn()) {
          if (touching) {  // the monkey lets go first
            input.FeedTouch(0, platform::TouchPhase::Ended, {random.Float(0, screen.x), random.Float(0, screen.y)});
            touching = false;
            StepAndCheck();
            continue;
          }
          if (bot.PlayLevels(1, error)) {
            ++botLevels;
            continue;
          }
          ++botErrors;
          lastBotError = error;
        }
      }
      if (pausedFrames > 0 && --pausedFrames == 0) clock.SetTimeScale(1);
      FeedRandomInput();
      StepAndCheck();
    }
  } catch (const Stop& stop) {
    ASSERT_TRUE(stop.broken.empty()) << stop.broken;
  }
  platform::Log::SetPrintLevel(platform::LogLevel::Info);
  EXPECT_EQ(clock.Frame() - firstFrame, static_cast<std::uint64_t>(frames)) << "every frame was checked";
  EXPECT_GT(clicks, 0);
  EXPECT_GT(pauses, 0);
  EXPECT_GT(botLevels, 0);
  // Every screen was reached, the result screens included.
  for (game::GameState s : {game::GameState::LevelSelect, game::GameState::InGame, game::GameState::LevelFailed,
                            game::GameState::LevelComplete})
    EXPECT_GT(statesSeen[static_cast<std::size_t>(s)], 0) << game::ToString(s);
  std::printf("monkey: %d frames, %d touches, %d clicks, %d pauses; bot: %d levels, %d errors; frames on level "
              "select %d, in game %d, complete %d, failed %d; highest unlocked level %d\n",
              frames, touches, clicks, pauses, botLevels, botErrors, statesSeen[2], statesSeen[3], statesSeen[5],
              statesSeen[4], rgom.AllLevelsMgr->MaxUnlockedLevelIdx);
  if (botErrors > 0) std::printf("monkey: the bot's last error: %s\n", lastBotError.c_str());
}

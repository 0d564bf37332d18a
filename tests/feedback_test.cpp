// What the play and result screens answer a move with, on the real scene
// with real physics: the "+N" of a group, the goal count at its picture's
// landing and the tick's pop, the moves warning, the aim help and its
// setting, the "no match" of a drop that bursts nothing, and the result
// screen's account of its score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/bot.h"
#include "app/game.h"
#include "app/runner.h"
#include "game/field/all_balls_manager.h"
#include "game/field/burst_feedback.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/play_feedback.h"
#include "game/goals/goal_collect_efx.h"
#include "game/goals/goal_manager.h"
#include "game/goals/goal_ui_manager.h"
#include "game/leaderboard/leaderboard_manager.h"
#include "game/player/aim_help_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"
#include "tests/flow_harness.h"
#include "tests/harness.h"
#include "tests/temp_dir.h"

using namespace game;
using platform::TouchPhase;
using platform::Vec2;

namespace {

struct Play {
  std::unique_ptr<app::Game> game;
  platform::Engine& engine;
  RefGOManager& rgom;
  InGameManager& inGame;
  BurstFeedbackManager& burst;

  explicit Play(std::unique_ptr<app::Game> g = app::Game::InMemory())
      : game(std::move(g)),
        engine(game->engine()),
        rgom(*game->Find<RefGOManager>()),
        inGame(*rgom.InGameMgr),
        burst(*game->Find<BurstFeedbackManager>()) {}

  /// Starts level `lvlIdx` (0-based) and lets its pile settle.
  bool Start(int lvlIdx) {
    if (!testing_harness::BootToLevelSelect(*game)) return false;
    rgom.AllLevelsMgr->MaxUnlockedLevelIdx = std::max(rgom.AllLevelsMgr->MaxUnlockedLevelIdx, lvlIdx);
    rgom.AllLevelsMgr->CurLevelIdx = lvlIdx;
    rgom.GameStateMgr->SetGameState(GameState::InGame);
    game->RunSeconds(2.5);
    return inGame.IsPlaying();
  }
  PlayerCtrlManager& ctrl() { return *inGame.PlayerCtrlMgr; }
  double Now() const { return engine.clock().TimeD(); }
  void Touch(TouchPhase phase, Vec2 at) {
    engine.input().FeedTouch(0, phase, at);
    game->Step();
  }
  /// Takes hold of the ball and slides it by `dx` screen pixels (0.025 world units each); still held.
  void Aim(float dx) {
    Touch(TouchPhase::Began, {540, 1500});
    Touch(TouchPhase::Moved, {540 + dx, 1500});
  }
  void Release(float dx) { Touch(TouchPhase::Ended, {540 + dx, 1500}); }
  /// The last released ball (the field's newest).
  BallManager& Dropped() { return *rgom.AllBallsMgr->AllBallMgrs.back(); }
  GoalUIEntryManager& SlotOf(BallType t) { return *rgom.GoalMgr->GoalUIMgr->GetGoalEntryUIManager(GoalEntry(t, 0)); }
};

/// "+N" to N; -1 for anything else.
int CountOf(const std::string& text) {
  int n = -1;
  return std::sscanf(text.c_str(), "+%d", &n) == 1 ? n : -1;
}

// On level 1 (the same pile at every start) the first ball, dropped where it
// is held, bursts a group of greens; moved 3 units left it bursts nothing.
constexpr float kBursts = 0, kBurstsNothing = -120;

}  // namespace

TEST(FeedbackTest, EachRisingCountIsTheBallsItsGroupBurstsAndTheyAddUpToTheScore) {
  Play p;
  ASSERT_TRUE(p.Start(0));
  p.Aim(kBursts);
  p.Release(kBursts);
  int counted = 0, shown = 0;
  std::set<const platform::Text*> showing;
  for (double end = p.Now() + 2; p.Now() < end;) {
    p.game->Step();
    for (const auto& ref : p.burst.CountTexts) {
      platform::Text* label = ref.get();
      ASSERT_NE(label, nullptr);
      const bool active = label->gameObject().activeSelf();
      if (active && !showing.contains(label)) {
        ++shown;
        const int n = CountOf(label->text);
        EXPECT_GE(n, 1) << label->text;
        counted += n;
        // The face over it says the same.
        ASSERT_GT(label->gameObject().childCount(), 0u);
        EXPECT_EQ(label->gameObject().child(0).GetComponent<platform::Text>()->text, label->text);
      }
      if (active) showing.insert(label);
      else showing.erase(label);
    }
  }
  EXPECT_GE(shown, 1);
  EXPECT_GE(p.inGame.TargetScore, Constants::MinBallsCtForLink) << "the drop burst a group";
  EXPECT_EQ(counted, p.inGame.TargetScore) << "every burst ball stood in one \"+N\"";
}

TEST(FeedbackTest, AGoalCountGoesDownAsItsPictureLandsAndTheTickPopsAtTheLast) {
  Play p;
  ASSERT_TRUE(p.Start(0));
  GoalUIEntryManager& green = p.SlotOf(BallType::BallGreen);
  const std::string before = green.TargetText->text;
  ASSERT_EQ(before, std::to_string(p.rgom.GoalMgr->GetTargetForType(BallType::BallGreen)));
  p.Aim(kBursts);
  p.Release(kBursts);
  double counted = -1, shown = -1;
  for (double end = p.Now() + 3; p.Now() < end;) {
    p.game->Step();
    const int logic = p.rgom.GoalMgr->GetTargetForType(BallType::BallGreen);
    if (counted < 0 && std::to_string(logic) != before) counted = p.Now();
    if (shown < 0 && green.TargetText->text != before) shown = p.Now();
    EXPECT_GE(std::stoi(green.TargetText->text), logic) << "never below the goal's own count";
  }
  ASSERT_GE(counted, 0) << "the goal counted the burst";
  ASSERT_GE(shown, 0);
  EXPECT_GE(shown - counted, GoalCollectImgManager::CollectDuration - 1e-6) << "shown as the first picture lands";
  EXPECT_EQ(green.TargetText->text, std::to_string(p.rgom.GoalMgr->GetTargetForType(BallType::BallGreen)))
      << "all landed";

  // The tick: with the last ball's picture still flying the count shows 1;
  // its landing shows the tick, which pops. A picture of an earlier goal lands unnoticed.
  ASSERT_FALSE(green.TickImgGO->activeSelf());
  const int staleRound = green.FlightRound - 1;
  green.FlightStarted();
  green.SetTarget(0);
  EXPECT_EQ(green.TargetText->text, "1");
  EXPECT_FALSE(green.TickImgGO->activeSelf());
  green.FlightArrived(staleRound);
  EXPECT_FALSE(green.TickImgGO->activeSelf()) << "a picture of another goal";
  green.FlightArrived(green.FlightRound);
  EXPECT_TRUE(green.TickImgGO->activeSelf());
  EXPECT_FALSE(green.TargetText->gameObject().activeSelf());
  p.game->Step();
  EXPECT_TRUE(green.TickAnimator->IsInState("pop"));
}

TEST(FeedbackTest, TheMovesCounterWarnsFromThreeMovesDownNotAtFour) {
  Play p;
  ASSERT_TRUE(p.Start(0));
  PlayFeedbackManager& feedback = *p.game->Find<PlayFeedbackManager>();
  struct Case {
    int moves;
    bool warns;
  };
  for (const Case c : {Case{5, false}, Case{4, false}, Case{3, true}, Case{2, true}, Case{1, true}}) {
    p.ctrl().TargetRemainingMovesCt = c.moves;  // the counter steps down to it as after so many drops
    p.game->RunSeconds(2);
    ASSERT_EQ(p.rgom.MovesText->text, std::to_string(c.moves));
    EXPECT_EQ(feedback.IsMovesWarning, c.warns) << c.moves;
    EXPECT_EQ(feedback.MovesWarningGO->activeSelf(), c.warns) << "the sign, " << c.moves;
    EXPECT_EQ(feedback.MovesCaptionText->text, c.warns ? feedback.MovesWarningCaption : feedback.MovesCaption) << c.moves;
    const platform::Color want = c.warns ? feedback.MovesWarningColor : feedback.MovesColor;
    EXPECT_EQ(p.rgom.MovesText->color.r, want.r) << c.moves;
    EXPECT_EQ(p.rgom.MovesText->color.g, want.g) << c.moves;
  }
}

TEST(FeedbackTest, AimHelpIsStoredAndReadBack) {
  testing_harness::TempDir dir;
  app::GameOptions options;
  options.dataDir = dir.path().string();
  {
    app::Game first(options);
    ASSERT_TRUE(testing_harness::BootToLevelSelect(first));
    SettingsManager& settings = *first.Find<SettingsManager>();
    EXPECT_FALSE(settings.AimHelp) << "off by default";
    EXPECT_FALSE(first.store().HasKey("aim_help")) << "the default is not stored";
    EXPECT_EQ(settings.AimHelpToggleBtnImg->sprite, "aim_help_off");
    first.Find<GameStateManager>()->SetGameState(GameState::InGame);
    ASSERT_TRUE(testing_harness::Press(first, "SettingsBtn"));
    ASSERT_TRUE(testing_harness::Press(first, "AimHelpToggleBtn"));
    EXPECT_TRUE(settings.AimHelp);
    EXPECT_EQ(first.store().GetInt("aim_help"), 1);
    EXPECT_EQ(settings.AimHelpToggleBtnImg->sprite, "aim_help_on");
    EXPECT_NE(app::DumpState(first).find(R"("aim_help": true)"), std::string::npos);
  }
  app::Game second(options);
  ASSERT_TRUE(testing_harness::BootToLevelSelect(second));
  EXPECT_TRUE(second.Find<SettingsManager>()->AimHelp);
  EXPECT_EQ(second.Find<SettingsManager>()->AimHelpToggleBtnImg->sprite, "aim_help_on");
}

TEST(FeedbackTest, AimHelpShowsOnLevelsOneToThreeAndAfterThemOnlyWhenSetOn) {
  struct Case {
    int lvlIdx;
    bool setting;
    bool shows;
  };
  const Case cases[] = {{0, false, true}, {2, false, true}, {3, false, false}, {6, false, false},
                        {3, true, true},  {6, true, true},  {0, true, true}};
  for (const Case& c : cases) {
    Play p;
    ASSERT_TRUE(p.Start(c.lvlIdx));
    p.rgom.SettingsMgr->AimHelp = c.setting;
    // Swept across the container, the held ball meets balls of its colour somewhere.
    int ringsSeen = 0;
    p.Touch(TouchPhase::Began, {540, 1500});
    for (float dx = -220; dx <= 220; dx += 20) {
      p.Touch(TouchPhase::Moved, {540 + dx, 1500});
      const AimHelpManager& help = *p.rgom.AimHelpMgr;
      int shownRings = 0;
      for (const auto& r : help.Rings) shownRings += r->gameObject().activeSelf();
      EXPECT_EQ(shownRings, static_cast<int>(std::min(help.Marked().size(), help.Rings.size())));
      ringsSeen += shownRings;
    }
    EXPECT_EQ(ringsSeen > 0, c.shows) << "level " << c.lvlIdx + 1 << ", setting " << c.setting;
  }
}

TEST(FeedbackTest, TheOutlineMarksTheBallsTheDropJoinsWhereItLands) {
  // Released at 45 places across the container, each on a fresh level 1: the
  // balls outlined the frame before the release against the group the drop's
  // own search finds at its first contact. The contact comes a step or two
  // after the shapes first meet, as the physics world finds it; where the
  // ball has by then pushed on into a group the outline did not reach, the
  // two differ (2 of these 45).
  int same = 0, total = 0, joined = 0, outlinedAny = 0;
  for (float dx = -220; dx <= 220; dx += 10) {
    Play p;
    ASSERT_TRUE(p.Start(0));
    p.Aim(dx);
    p.game->Step();
    const std::vector<BallManager*> marked = p.rgom.AimHelpMgr->Marked();
    const std::set<BallManager*> outlined(marked.begin(), marked.end());
    EXPECT_EQ(outlined.size(), marked.size()) << "each once";
    p.Release(dx);
    BallManager& ball = p.Dropped();
    for (double end = p.Now() + 3; p.Now() < end && ball.CurPlayerState == PlayerState::PlayerBallDrop;) p.game->Step();
    ASSERT_EQ(ball.CurPlayerState, PlayerState::PlayerBallColliding) << dx;
    std::vector<BallManager*> group = ball.CalcConnectedBalls();  // as its contact found it
    group.erase(group.begin());
    ++total;
    joined += !group.empty();
    outlinedAny += !outlined.empty();
    same += std::set<BallManager*>(group.begin(), group.end()) == outlined;
  }
  EXPECT_GE(joined, 10) << "drops that join balls of their colour";
  EXPECT_GE(outlinedAny, 10);
  EXPECT_GE(same, total - 2) << same << " of " << total << " outlines were the group joined";
}

TEST(FeedbackTest, ADropThatBurstsNothingGetsItsNoMatchAndOneThatBurstsDoesNot) {
  struct Case {
    float dx;
    bool bursts;
  };
  for (const Case c : {Case{kBurstsNothing, false}, Case{kBursts, true}}) {
    Play p;
    ASSERT_TRUE(p.Start(0));
    p.Aim(c.dx);
    p.Release(c.dx);
    BallManager& ball = p.Dropped();
    double noMatchAt = -1;
    double landed = -1;
    for (double end = p.Now() + 3; p.Now() < end;) {
      p.game->Step();
      if (landed < 0 && ball.CurPlayerState != PlayerState::PlayerBallDrop) landed = p.Now();
      if (noMatchAt < 0 && p.burst.NoMatchCt > 0) noMatchAt = p.Now();
    }
    EXPECT_EQ(p.inGame.TargetScore > 0, c.bursts) << c.dx;
    EXPECT_EQ(noMatchAt >= 0, !c.bursts) << c.dx;
    if (noMatchAt < 0) continue;
    // Once its landing is over: 1 s after it first touched a ball.
    EXPECT_NEAR(noMatchAt - landed, BallManager::MaxDropDuration, 0.05);
    int shown = 0;
    for (const auto& t : p.burst.NoMatchTexts) shown += t->gameObject().activeSelf() && t->text == "no match";
    EXPECT_EQ(shown, 0) << "gone 1.2 s later";
  }
}

TEST(FeedbackTest, TheResultScreenAccountsForAScoreAboveThePlayScreensOne) {
  Play p;
  // The bot's play of level 1 ends with balls still bursting as the goal clears.
  app::Bot bot(*p.game);
  ScoreExplanationManager& explain = *p.game->Find<ScoreExplanationManager>();
  int hud = -1;
  std::string line, levelScore;
  bot.SetFrameStep([&] {
    p.game->Step();
    if (p.inGame.CurInGameState == InGameState::InGame) hud = p.inGame.CurScore;
    if (explain.ExplanationText->gameObject().activeInHierarchy()) {
      if (line.empty()) p.game->RunSeconds(ScoreExplanationManager::CountDelay + ScoreExplanationManager::CountDuration);
      line = explain.ExplanationText->text;
      levelScore = p.rgom.LeaderboardMgr->CurBallText->text;
    }
  });
  std::string error;
  ASSERT_TRUE(bot.PlayLevels(1, error)) << error;
  EXPECT_EQ(explain.ShownScore, hud) << "the play screen's last score";
  ASSERT_NE(explain.ShownScore, explain.FinalScore) << "a case with something to explain";
  ASSERT_FALSE(line.empty()) << "shown on the result screen";
  int a = 0, b = 0, sum = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%d + %d from the last bursts = %d", &a, &b, &sum), 3) << line;
  EXPECT_EQ(a, hud);
  EXPECT_EQ(a + b, sum);
  EXPECT_EQ(sum, explain.FinalScore) << "counted up all the way";
  EXPECT_EQ(levelScore, std::to_string(sum)) << "the score the screen shows";
}

TEST(FeedbackTest, ABurstShakesTheViewAndRaisesItsCountUnlessMotionIsReducedAndTheViewComesBackExactly) {
  for (const bool reduced : {false, true}) {
    Play p;
    ASSERT_TRUE(p.Start(0));
    p.rgom.SettingsMgr->ReduceMotion = reduced;
    p.rgom.SettingsMgr->ApplyReduceMotion();
    const platform::Camera& cam = *platform::Camera::main(p.engine);
    const platform::Vec3 rest = cam.transform().position();
    p.Aim(kBursts);
    p.Release(kBursts);
    float farthest = 0;
    std::set<std::string> states;
    for (double end = p.Now() + 2; p.Now() < end;) {
      p.game->Step();
      farthest = std::max(farthest, platform::Distance(cam.transform().position(), rest));
      for (const auto& t : p.burst.CountTexts)
        if (t->gameObject().activeSelf()) states.insert(std::string(t->GetComponent<platform::Animator>()->currentStateName()));
    }
    ASSERT_GE(p.inGame.TargetScore, Constants::MinBallsCtForLink) << "a group burst";
    EXPECT_EQ(farthest > 0.01f, !reduced) << "reduced motion " << reduced << ": shaken by " << farthest;
    EXPECT_TRUE(cam.transform().position() == rest) << "back where it was, exactly";
    EXPECT_EQ(states, std::set<std::string>{reduced ? "still" : "moving"});
  }
}

// Playing a level on the real scene: the player controller, the aim dots,
// the in-game flow and its timings, the result screen and the moves bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/game.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/level_complete_manager.h"
#include "game/goals/goal_manager.h"
#include "game/leaderboard/leaderboard_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/player/project_indicator_manager.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"
#include "tests/flow_harness.h"
#include "tests/harness.h"

using namespace game;
using platform::TouchPhase;
using platform::Vec2;

namespace {

// Each test gets a fresh fixture, so no store, level or clock carries over from another test. The
// constructor leaves the game in play with a full budget and a held ball. The helpers then feed
// input and step frames, and since time moves only with those steps, waits and deadlines are
// measured on the game's own clock, not real time.
struct PlayTest : ::testing::Test {
  // Must stay the first member: the references below are initialised from it in declaration order
  // and point into the game it owns.
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  platform::Engine& engine = game->engine();
  RefGOManager& rgom = *game->Find<RefGOManager>();
  GameStateManager& gsm = *rgom.GameStateMgr;
  InGameManager& inGame = *rgom.InGameMgr;

  PlayTest() {
    // A constructor cannot hold an ASSERT, which returns from the function, so a failed boot is
    // recorded here and the test body still runs.
    EXPECT_TRUE(testing_harness::BootToLevelSelect(*game));
    gsm.SetGameState(GameState::InGame);
    game->RunSeconds(0.5);  // the pile falls in; the first player ball is held
  }
  PlayerCtrlManager& ctrl() { return *inGame.PlayerCtrlMgr; }
  double Now() const { return engine.clock().TimeD(); }
  // Gives each phase a frame of its own, so the controller meets Began before Ended. A Tap
  // therefore takes two frames, and Now() right after it is the time of the release's frame.
  void Touch(TouchPhase phase, Vec2 at) {
    engine.input().FeedTouch(0, phase, at);
    game->Step();
  }
  void Tap(Vec2 at = {540, 1500}) {
    Touch(TouchPhase::Began, at);
    Touch(TouchPhase::Ended, at);
  }
  /// Steps until `done`, at most `seconds`; the clock time when it came true, or -1.
  template <class F>
  double Until(F done, double seconds) {
    // The condition is tested after a step, so the returned time can be up to one frame late. That
    // is why the timing checks below allow 1/60 s.
    const double end = Now() + seconds;
    while (Now() < end) {
      game->Step();
      if (done()) return Now();
    }
    // The clock does not run below zero, so -1 cannot be mistaken for a time; callers can test for
    // a result of at least 0.
    return -1;
  }
};

}  // namespace

TEST_F(PlayTest, BudgetIsEighteenPlusTheRetryCountOnTextAndBar) {
  EXPECT_EQ(ctrl().MaxMoveCt, 18);
  // The state is set directly instead of losing by play. Each pass through LevelFailed and its
  // retry button adds one move: 18, then 19, then 20.
  gsm.SetGameState(GameState::LevelFailed);
  gsm.OnLCRetryButtonPressed();
  gsm.SetGameState(GameState::LevelFailed);
  gsm.OnLCRetryButtonPressed();
  EXPECT_EQ(ctrl().MaxMoveCt, 20);
  EXPECT_EQ(ctrl().CurRemainingMovesCt, 20);
  EXPECT_EQ(rgom.MovesText->text, "20");
  // A full budget does not give an empty bar: the fill runs from 0.15 with all moves left to 0.8
  // with none, so 20 of 20 stands at 0.15.
  EXPECT_FLOAT_EQ(rgom.MovesProgressBarMgr->ProgressFillerImg->fillAmount(), 0.15f);
  gsm.OnRetryButtonPressed();
  EXPECT_EQ(ctrl().MaxMoveCt, 20) << "the in-game retry keeps the budget";
  EXPECT_EQ(gsm.GetGameState(), GameState::InGame);
  EXPECT_EQ(rgom.LevelText->text, "lvl:1");
}

TEST_F(PlayTest, ATapDropsStraightDownAndSpendsOneMove) {
  const float x = ctrl().transform().position().x;
  // Kept as a raw pointer because the controller gives up its own reference on release, while the
  // falling ball is still to be inspected.
  BallManager* held = ctrl().PlayerBallMgr.get();
  ASSERT_NE(held, nullptr);
  Tap();
  EXPECT_EQ(ctrl().PlayerBallMgr.get(), nullptr);
  // The target count is the one a release spends at once; CurRemainingMovesCt is the shown count,
  // which follows it, and the text comes last.
  EXPECT_EQ(ctrl().TargetRemainingMovesCt, 17);
  EXPECT_EQ(held->CurPlayerState, PlayerState::PlayerBallDrop);
  EXPECT_FLOAT_EQ(held->transform().position().x, x) << "no Moved phase: no slide";
  EXPECT_EQ(ctrl().CurRemainingMovesCt, 17) << "the display steps in the release's frame, with its pop";
  EXPECT_EQ(rgom.MovesText->text, "18") << "its text changes 0.12 s later";
  game->RunSeconds(0.12);
  EXPECT_EQ(rgom.MovesText->text, "17");
  // With the 0.12 s above this makes 0.42 s since the release, past the 0.35 s the next ball
  // takes.
  game->RunSeconds(0.3);
  ASSERT_NE(ctrl().PlayerBallMgr.get(), nullptr) << "the next ball 0.35 s after the release";
  EXPECT_EQ(ctrl().PlayerBallMgr->gameObject().name(), "PlayerBall_2");
}

TEST_F(PlayTest, DragsSlideTheControllerWithinTheLimit) {
  Touch(TouchPhase::Began, {540, 1500});
  Touch(TouchPhase::Moved, {540 + 100, 1500});
  EXPECT_NEAR(ctrl().transform().localPosition().x, 2.5f, 1e-5) << "0.025 units a pixel";
  // 1000 pixels from the touch's start would be 25 units, so this move must be cut to the limit.
  Touch(TouchPhase::Moved, {540 + 1000, 1500});
  EXPECT_FLOAT_EQ(ctrl().transform().localPosition().x, Constants::PlayerMaxSlide);
  Touch(TouchPhase::Ended, {540 + 1000, 1500});
  // In the gap before the next ball the slide still works, and the next ball appears there.
  Touch(TouchPhase::Began, {1000, 1500});
  Touch(TouchPhase::Moved, {600, 1500});
  Touch(TouchPhase::Ended, {600, 1500});
  EXPECT_EQ(ctrl().TargetRemainingMovesCt, 17) << "a release without a held ball spends nothing";
  game->RunSeconds(0.4);
  ASSERT_NE(ctrl().PlayerBallMgr.get(), nullptr);
  // The 400 pixels to the left are 10 units, taken from the limit of 5.5, which gives -4.5. Had
  // the overshoot of the first drag been stored, the result would lie further right.
  EXPECT_NEAR(ctrl().PlayerBallMgr->transform().position().x, 5.5f - 10.0f, 1e-4);
}

TEST_F(PlayTest, SettingsPanelOpenIgnoresTouchesWhileBlastsGoOn) {
  inGame.ShowSettingsScreen();
  EXPECT_TRUE(inGame.SettingsPanelGO->activeSelf());
  const float x = ctrl().transform().localPosition().x;
  Touch(TouchPhase::Began, {540, 1500});
  Touch(TouchPhase::Moved, {740, 1500});
  Touch(TouchPhase::Ended, {740, 1500});
  // Compared exactly, not within a tolerance: the drag of 200 pixels, worth 5 units, must leave no
  // trace.
  EXPECT_EQ(ctrl().transform().localPosition().x, x);
  EXPECT_NE(ctrl().PlayerBallMgr.get(), nullptr);
  EXPECT_EQ(ctrl().TargetRemainingMovesCt, 18);
  EXPECT_FALSE(inGame.IsSettingsOpen) << "a tap outside the panel closes it";
  // A touch that began while the panel was open cannot drop after it closes.
  inGame.ShowSettingsScreen();
  // Lets the panel be open for a frame before the finger goes down, so that the touch plainly
  // starts under it.
  game->Step();
  Touch(TouchPhase::Began, {540, 1500});
  // Closed by a call between Began and Ended, so the release arrives with play resumed and a ball
  // held. The drop has to be refused because of where the touch began.
  inGame.HideSettingsScreen();
  Touch(TouchPhase::Ended, {540, 1500});
  EXPECT_EQ(ctrl().TargetRemainingMovesCt, 18);
}

TEST_F(PlayTest, KeysDpadAndStickSlideTheHeldBallAtASteadySpeedWithinTheDragLimits) {
  platform::Input& input = engine.input();
  struct Case {
    const char* what;
    const char* key;  // held; none: the stick
    // Full deflection gives 11 units a second, 0.625 gives half of that and 0.2 gives none. These
    // fit a dead zone of 0.25 with the rest stretched over the full range: (0.625 - 0.25) / 0.75 =
    // 0.5.
    float stick;
    float unitsPerSecond;
  } cases[] = {
      {"Right", "right", 0, 11}, {"D", "d", 0, 11},         {"d-pad right", "pad_right", 0, 11},
      {"Left", "left", 0, -11},  {"A", "a", 0, -11},         {"d-pad left", "pad_left", 0, -11},
      {"stick right", nullptr, 1, 11}, {"stick half-way left", nullptr, -0.625f, -5.5f},
      {"stick resting", nullptr, 0.2f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Back to the centre, so each case is measured from 0. A quarter of a second at 11 units a
    // second is 2.75, well inside the limit, so clamping cannot hide a wrong speed.
    ctrl().transform().SetLocalPosition({0, ctrl().transform().localPosition().y, 0});
    if (c.key) input.FeedKey(c.key, true);
    else input.FeedStick(c.stick);
    game->RunFrames(15);  // a quarter of a second
    EXPECT_NEAR(ctrl().transform().localPosition().x, c.unitsPerSecond * 0.25f, 1e-4);
    // The input is let go and a frame stepped before the next case; a key still held would add its
    // speed to that case's.
    if (c.key) input.FeedKey(c.key, false);
    else input.FeedStick(0);
    game->Step();
  }
  // The whole slide in about a second, stopping at the limit a drag has.
  ctrl().transform().SetLocalPosition({-Constants::PlayerMaxSlide, ctrl().transform().localPosition().y, 0});
  // The way from -5.5 to 5.5 is 11 units, one second at full speed, so half a second ends at the
  // centre.
  input.FeedKey("right", true);
  game->RunSeconds(0.5);
  EXPECT_NEAR(ctrl().transform().localPosition().x, 0, 1e-4) << "half-way in half a second";
  game->RunSeconds(0.5);
  EXPECT_NEAR(ctrl().transform().localPosition().x, Constants::PlayerMaxSlide, 1e-4);
  // The key stays down for another half second against the limit: the position must rest exactly
  // on it, neither passing it nor creeping back.
  game->RunSeconds(0.5);
  EXPECT_FLOAT_EQ(ctrl().transform().localPosition().x, Constants::PlayerMaxSlide);
  input.FeedKey("right", false);
  game->Step();
  EXPECT_EQ(ctrl().TargetRemainingMovesCt, 18) << "sliding spends nothing";
}

TEST_F(PlayTest, SpaceEnterOrTheSouthButtonDropsTheHeldBallAsOneMove) {
  int moves = 18;
  for (const char* key : {"space", "return", "pad_south"}) {
    SCOPED_TRACE(key);
    // Read again for each key, since every pass drops the ball held at its start and the next pass
    // has a new one.
    BallManager* held = ctrl().PlayerBallMgr.get();
    ASSERT_NE(held, nullptr);
    engine.input().FeedKey(key, true);
    game->Step();
    EXPECT_EQ(held->CurPlayerState, PlayerState::PlayerBallDrop);
    // EXPECT_EQ evaluates its arguments once, so the expected count goes down by one for each key:
    // 17, 16, 15.
    EXPECT_EQ(ctrl().TargetRemainingMovesCt, --moves);
    engine.input().FeedKey(key, false);  // pressed again in the gap before the next ball: nothing
    // Released and pressed again to make a new press while no ball is held. The count below must
    // stay where the first press left it.
    engine.input().FeedKey(key, true);
    game->Step();
    EXPECT_EQ(ctrl().TargetRemainingMovesCt, moves);
    engine.input().FeedKey(key, false);
    game->RunSeconds(0.4);
  }
  // A touch held while a key drops the ball drops nothing more when it is released.
  ASSERT_NE(ctrl().PlayerBallMgr.get(), nullptr);
  // The finger goes down on one ball, the key drops that ball, and the next one arrives while the
  // finger is still down. The release then finds a held ball that its touch did not start with,
  // and must leave it alone.
  Touch(TouchPhase::Began, {540, 1500});
  engine.input().FeedKey("space", true);
  game->Step();
  game->RunSeconds(0.4);
  ASSERT_NE(ctrl().PlayerBallMgr.get(), nullptr);
  Touch(TouchPhase::Ended, {540, 1500});
  // One less than after the loop, 14 of 18: the key's drop alone.
  EXPECT_EQ(ctrl().TargetRemainingMovesCt, moves - 1);
}

TEST_F(PlayTest, EscapeOrTheEastButtonOpensTheSettingsPanelAndKeysThenMoveNothing) {
  for (const char* key : {"escape", "pad_east"}) {
    SCOPED_TRACE(key);
    engine.input().FeedKey(key, true);
    game->Step();
    EXPECT_TRUE(inGame.IsSettingsOpen);
    EXPECT_TRUE(inGame.SettingsPanelGO->activeSelf());
    engine.input().FeedKey(key, false);
    // Taken after the panel is open, so the exact comparison below covers just the frames in which
    // the keys are held under it.
    const float x = ctrl().transform().localPosition().x;
    engine.input().FeedKey("right", true);
    engine.input().FeedKey("space", true);
    game->RunFrames(10);
    EXPECT_EQ(ctrl().transform().localPosition().x, x);
    EXPECT_EQ(ctrl().TargetRemainingMovesCt, 18);
    // Both keys are let go before the panel closes. Still held, they could slide or drop the ball
    // once play resumes and upset the second round.
    engine.input().FeedKey("right", false);
    engine.input().FeedKey("space", false);
    // The key was released after opening the panel and frames have passed since, so this counts as
    // a new press and not as the old one held on.
    engine.input().FeedKey(key, true);
    game->Step();
    EXPECT_FALSE(inGame.IsSettingsOpen) << "the same key closes it";
    engine.input().FeedKey(key, false);
    game->Step();
  }
}

TEST_F(PlayTest, ColourBagGivesEachColourOncePerRefillWhileAllAreOnTheField) {
  // A precondition: a colour missing from the field would be passed over in the draw, and the
  // groups of four below would not come out even.
  ASSERT_EQ(rgom.AllBallsMgr->CalcActiveBallTypes().size(), 4u);
  std::vector<BallType> seen;
  for (int i = 0; i < 8; ++i) {
    // The colour is read before the tap, because after the release the controller holds no ball.
    // The first entry is therefore the ball the fixture began with.
    seen.push_back(ctrl().GetPlayerBallType());
    Tap({100, 1500});  // at the wall: few blasts, all colours stay
    game->RunSeconds(0.4);
  }
  // The first ball of the game is also the first draw from a full bag, so draws 0 to 3 and 4 to 7
  // each empty one bag.
  for (int run = 0; run < 2; ++run) {
    std::vector<BallType> four(seen.begin() + run * 4, seen.begin() + run * 4 + 4);
    // The order within a bag is free, so each group is sorted. The expected list must therefore
    // stand in the enum's order.
    std::sort(four.begin(), four.end());
    EXPECT_EQ(four, (std::vector<BallType>{BallType::BallBlue, BallType::BallGreen, BallType::BallOrange, BallType::BallPurple}))
        << "refill " << run;
  }
}

TEST_F(PlayTest, OneColourLeftIsTakenWhileTheBagHoldsIt) {
  // Keep only orange on the field.
  for (const auto& b : std::vector<Ref<BallManager>>(rgom.AllBallsMgr->AllBallMgrs))
    if (b && b->CurBallType != BallType::BallOrange) rgom.AllBallsMgr->RemoveBallMgr(b.get());
  // The bag is set by hand for the next spawn; the ball now held was drawn earlier and is not
  // affected. Blue and purple are no longer on the field, so one spawn should throw them out and
  // take orange.
  ctrl().PendingBallTypes = {BallType::BallBlue, BallType::BallOrange, BallType::BallPurple};
  Tap();
  game->RunSeconds(0.4);
  EXPECT_EQ(ctrl().GetPlayerBallType(), BallType::BallOrange);
  EXPECT_TRUE(ctrl().PendingBallTypes.empty()) << "the absent colours left the bag, orange was taken";
}

TEST_F(PlayTest, WithOneColourOnTheFieldFewHeldBallsHaveAnother) {
  // The field keeps only its orange balls: each dropped ball leaves it at once,
  // so nothing bursts and no other colour joins.
  std::vector<BallManager*> field;
  for (const auto& b : std::vector<Ref<BallManager>>(rgom.AllBallsMgr->AllBallMgrs)) {
    if (!b) continue;
    // The kept balls are remembered by address, so the loop below can tell them from every ball
    // that is dropped later, even an orange one.
    if (b->CurBallType == BallType::BallOrange) field.push_back(b.get());
    else rgom.AllBallsMgr->RemoveBallMgr(b.get());
  }
  ASSERT_FALSE(field.empty());
  int others = 0;
  for (int i = 0; i < 16; ++i) {
    Tap();
    for (const auto& b : std::vector<Ref<BallManager>>(rgom.AllBallsMgr->AllBallMgrs))
      if (b && std::find(field.begin(), field.end(), b.get()) == field.end()) rgom.AllBallsMgr->RemoveBallMgr(b.get());
    // The dropped ball was removed in the release's frame, before it could reach the pile, so the
    // wait brings in the next held ball with the field unchanged.
    game->RunSeconds(0.4);
    // Checked in every round, since the odds below hold only while orange is the sole colour on
    // the field.
    ASSERT_EQ(rgom.AllBallsMgr->CalcActiveBallTypes(), std::vector<BallType>{BallType::BallOrange});
    const BallType held = ctrl().GetPlayerBallType();
    ASSERT_NE(held, BallType::Unknown) << "ball " << i;
    others += held != BallType::BallOrange;
  }
  // Each spawn refills the bag and makes up to ten draws: a colour not on the
  // field needs all ten to miss, about one spawn in eighteen.
  EXPECT_LE(others, 3) << "of 16 held balls";
}

TEST_F(PlayTest, AimDotsReachDownToThePile) {
  game->RunSeconds(2);  // the pile has settled
  ProjectIndicatorManager& aim = *ctrl().ProjectIndicatorMgr;
  const float y = ctrl().transform().position().y;
  // A ray cast straight down from the controller finds the pile's top by a separate measurement,
  // limited to the ball layer so that walls and floor do not count.
  const auto hit = game->physics().Raycast({ctrl().transform().position().x, y}, {0, -1}, 100, Constants::BallLayerMask);
  ASSERT_TRUE(hit);
  // Dots hang below the controller at negative local y, so the smallest value belongs to the last
  // one. Starting from 0 makes the check fail if no dot is shown.
  float lowest = 0;
  for (const auto& dot : aim.ProjectDotMgrs)
    if (dot->gameObject().activeSelf()) lowest = std::min(lowest, dot->transform().localPosition().y);
  EXPECT_NEAR(-lowest, y - hit.point.y, 1e-3) << "the last dot stands where the ball will land";
  EXPECT_TRUE(aim.ContainerGO->activeSelf());
}

TEST_F(PlayTest, AimDotsLayOutByDistance) {
  ProjectIndicatorManager& aim = *ctrl().ProjectIndicatorMgr;
  // The reference above is taken first, as this link is then cut. With it in place, each step
  // would overwrite the distance under test with the real one to the pile.
  ctrl().ProjectIndicatorMgr = nullptr;  // the controller stops feeding the indicator
  struct Case {
    float dist;
    // Expected depths, top to bottom. Dots stand one unit apart and the last is on the distance
    // itself: 7.3 gives seven whole steps and one at 7.3. At least three are shown, so 2 gives 1,
    // 2 and a second dot at 2, while 0.8 shrinks the step to 0.4.
    std::vector<float> ys;
  } cases[] = {
      {17, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {7.3f, {1, 2, 3, 4, 5, 6, 7, 7.3f}},
      {3, {1, 2, 3}},
      {2, {1, 2, 2}},
      {0.8f, {0.4f, 0.8f, 0.8f}},
  };
  for (const Case& c : cases) {
    aim.ShowIndicator(true, c.dist, platform::Color::White());
    std::vector<float> shown;
    for (const auto& dot : aim.ProjectDotMgrs)
      if (dot->gameObject().activeSelf()) shown.push_back(-dot->transform().localPosition().y);
    // An ASSERT, because the loop below uses one index for both lists and would run past the
    // shorter one.
    ASSERT_EQ(shown.size(), c.ys.size()) << c.dist;
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], c.ys[i], 1e-5) << c.dist << " dot " << i;
    game->Step();  // a dot switched on asks to pulse again on the next frame
    // The same distance is shown again after the pulse requests, so the layout has to settle which
    // dot may keep pulsing.
    aim.ShowIndicator(true, c.dist, platform::Color::White());
    game->Step();
    int pulsing = 0;
    for (const auto& dot : aim.ProjectDotMgrs)
      if (dot->gameObject().activeSelf()) pulsing += dot->CurAnimator->IsInState("project_dot_anim_pulsing");
    EXPECT_EQ(pulsing, 1) << "only the last dot pulses at " << c.dist;
  }
  EXPECT_EQ(aim.ProjectDotMgrs.size(), 17u) << "dots beyond the count are switched off, never destroyed";
  aim.ShowIndicator(false, 5, platform::Color::White());
  EXPECT_FALSE(aim.ContainerGO->activeSelf());
}

TEST_F(PlayTest, ScoreDisplayClimbsAQuarterOfTheGapAtMostTenTimesASecond) {
  // The target is set directly, and the shown score has to climb to it without any blast.
  inGame.TargetScore = 10;
  std::vector<int> steps;
  double last = -1;
  while (inGame.CurScore < 10) {
    const int before = inGame.CurScore;
    game->Step();
    if (inGame.CurScore != before) {
      // The first change has no earlier one to be measured from; the interval check starts with
      // the second.
      if (last >= 0) {
        EXPECT_GE(Now() - last, 0.1 - 1e-6);
      }
      last = Now();
      steps.push_back(inGame.CurScore);
    }
  }
  // Each step is a quarter of the gap rounded down, but at least 1. From 0 the gap 10 gives 2,
  // then 8 gives 2, then 6 gives 1, and from there on it goes up by ones.
  EXPECT_EQ(steps, (std::vector<int>{2, 4, 5, 6, 7, 8, 9, 10}));
  game->RunSeconds(0.1);
  EXPECT_EQ(rgom.ScoreText->text, "10") << "written 0.08 s after its pop";
}

TEST_F(PlayTest, BaseColourCyclesWithTheLevel) {
  rgom.BaseColors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  // The colour is the level index modulo the number of colours. With three, index 4 gives colour 1
  // and index 5 gives colour 2.
  for (auto [level, colour] : {std::pair{0, 0}, std::pair{4, 1}, std::pair{5, 2}}) {
    rgom.AllLevelsMgr->CurLevelIdx = level;
    inGame.StartNewGame(0);
    EXPECT_EQ(rgom.BoardBaseRenderer->sharedMaterial()->color(), rgom.BaseColors[static_cast<std::size_t>(colour)]) << level;
  }
  // The index counts from 0 and the text from 1, so index 5 reads as level 6.
  EXPECT_EQ(rgom.LevelText->text, "lvl:6");
}

TEST_F(PlayTest, AWinShowsConfettiTwiceThenTheResultScreenAtThreeSeconds) {
  // With nothing left to collect the goal counts as met, so the level is won without a move.
  for (GoalEntry& e : rgom.GoalMgr->CurGoal->Entries) e.Target = 0;
  const double cleared = Until([&] { return inGame.CurInGameState == InGameState::LevelComplete; }, 1);
  ASSERT_GE(cleared, 0);
  auto confettiShown = [&] {
    int n = 0;
    for (const auto& efx : rgom.LevelCompleteEfxMgr->EfxGOs) n += efx->activeSelf();
    return n;
  };
  EXPECT_EQ(confettiShown(), 0) << "hidden and restarted, each pops within a second";
  game->RunSeconds(1.0);
  EXPECT_EQ(confettiShown(), 6);
  const double complete = Until([&] { return gsm.GetGameState() == GameState::LevelComplete; }, 3);
  // Measured from the clear, not from the end of the wait above: the second already run is part of
  // the three.
  EXPECT_NEAR(complete - cleared, 3.0, 1.0 / 60 + 1e-6);
  // A better rank is a smaller number, so a climb is the old rank minus the new one.
  const int climb = inGame.LastRankFrom - inGame.LastRankTo;
  EXPECT_GE(climb, 20);
  EXPECT_LE(climb, 45);
  EXPECT_EQ(rgom.LeaderboardMgr->FromRank, inGame.LastRankFrom) << "the leaderboard sequence starts with those ranks";
  EXPECT_EQ(rgom.LeaderboardMgr->ToRank, inGame.LastRankTo);
  EXPECT_EQ(rgom.LeaderboardMgr->CurLeaderboardState, LeaderboardState::BallsScoreReward);
  EXPECT_EQ(rgom.AllLevelsMgr->MaxUnlockedLevelIdx, 1) << "the next level is unlocked";
  // No ball was dropped, so the whole budget is left, far above the 6 moves that three stars need.
  EXPECT_EQ(rgom.AllStarsMgr->GetStarCtForLvlIdx(0), 3) << "18 moves left: three stars";
}

TEST_F(PlayTest, ALossComesOnePointFourSecondsAfterTheLastMoveAndTheScreenPointOneLater) {
  // Jumps to the end of the budget, so the next release is the last move.
  ctrl().TargetRemainingMovesCt = 1;
  Tap({100, 1500});
  const double lastMove = Now();
  EXPECT_EQ(ctrl().CurPlayerCtrlState, PlayerCtrlState::PreOutOfMoves);
  // Longer than the 0.35 s after which a next ball would appear, so an empty hand here means that
  // none is coming.
  game->RunSeconds(0.4);
  EXPECT_EQ(ctrl().PlayerBallMgr.get(), nullptr) << "no ball after the last move";
  rgom.GoalMgr->CurGoal->Entries[0].Target = 99;  // out of reach of the last blasts
  const double out = Until([&] { return ctrl().CurPlayerCtrlState == PlayerCtrlState::OutOfMoves; }, 2);
  // The time runs from the release, so the 0.4 s waited above is included in the 1.4 s.
  EXPECT_NEAR(out - lastMove, 1.4, 1.0 / 60 + 1e-6);
  const double failed = Until([&] { return gsm.GetGameState() == GameState::LevelFailed; }, 1);
  EXPECT_NEAR(failed - out, 0.1, 1.0 / 60 + 1e-6);
  EXPECT_TRUE(gsm.LevelFailedUI->activeSelf());
}

// A level is won the moment its goal clears. Left before the result screen,
// by the in-game Retry or by Levels in the settings panel, early or late in
// the 3 s, the win keeps all the screen would store, and its screen never
// comes over what follows.
TEST(LeaveAWinTest, AWinLeftBeforeItsResultScreenIsKeptAndTheScreenNeverComes) {
  struct Case {
    std::vector<const char*> clicks;
    double after;  // seconds from the clear to the first click
    GameState lands;
  } cases[] = {
      {{"InGameRetryBtn"}, 0.5, GameState::InGame},  // confetti still to pop
      {{"InGameRetryBtn"}, 1.0, GameState::InGame},
      {{"InGameRetryBtn"}, 2.5, GameState::InGame},  // after the second confetti
      {{"SettingsBtn", "SettingsLevelsBtn"}, 1.0, GameState::LevelSelect},
      {{"SettingsBtn", "SettingsLevelsBtn"}, 2.5, GameState::LevelSelect},
  };
  for (const Case& c : cases) {
    const std::string at = std::string(c.clicks.back()) + " at " + std::to_string(c.after) + " s";
    // Each case builds its own game, because the stored scores, stars and event counts below are
    // totals and a win from an earlier case would be added to them.
    auto game = app::Game::InMemory();
    ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
    RefGOManager& rgom = *game->Find<RefGOManager>();
    GameStateManager& gsm = *rgom.GameStateMgr;
    InGameManager& inGame = *rgom.InGameMgr;
    gsm.SetGameState(GameState::InGame);
    game->RunSeconds(0.5);
    // Target and shown count are set together, leaving no gap for the display to step through. 4
    // lies in the range from 3 to 5 that earns two stars.
    inGame.PlayerCtrlMgr->TargetRemainingMovesCt = inGame.PlayerCtrlMgr->CurRemainingMovesCt = 4;  // two stars
    for (GoalEntry& e : rgom.GoalMgr->CurGoal->Entries) e.Target = 0;
    // Set before the loop takes its first step, because the win may be noticed and stored in that
    // very step.
    inGame.TargetScore = 37;
    while (inGame.CurInGameState != InGameState::LevelComplete) game->Step();
    game->RunSeconds(c.after);
    // The names are pressed in order: for the second route the settings panel must be open before
    // its Levels button can be used.
    for (const char* name : c.clicks) ASSERT_TRUE(testing_harness::Press(*game, name)) << at;
    // Four seconds outlast what remains of the 3 s even for the earliest click, so a result screen
    // still pending would show up here.
    for (int frame = 0; frame < 4 * 60; ++frame) {
      game->Step();
      ASSERT_FALSE(gsm.LevelCompleteUI->activeSelf()) << at;
      for (const auto& efx : rgom.LevelCompleteEfxMgr->EfxGOs) ASSERT_FALSE(efx->activeSelf()) << at << ": no confetti after";
    }
    EXPECT_EQ(gsm.GetGameState(), c.lands) << at;
    EXPECT_EQ(rgom.LeaderboardMgr->CurLeaderboardState, LeaderboardState::Idle) << at << ": no leaderboard sequence";
    platform::SettingsStore& store = game->store();
    EXPECT_EQ(store.GetInt(Constants::PPLevelClearedKey), 1) << at << ": the next level is unlocked";
    EXPECT_EQ(rgom.AllStarsMgr->GetStarCtForLvlIdx(0), 2) << at;
    // Read from the store as well as from the manager above, so the stars are shown to be saved
    // and not just held in memory. The key counts levels from 0, while the event below says
    // Level_0001 for the same level.
    EXPECT_EQ(store.GetInt("pp_stars_000000"), 2) << at;
    EXPECT_EQ(store.GetInt("pp_high_score"), 37) << at;
    EXPECT_EQ(store.GetInt("pp_total_score"), 37) << at;
    const auto& events = game->services().analytics.lines();
    // Exactly one: zero would mean the win went unreported, two that leaving reported it a second
    // time.
    EXPECT_EQ(std::count(events.begin(), events.end(), R"({"status": "complete", "progression": "Level_0001", "score": 37})"), 1)
        << at;
    if (c.lands == GameState::InGame) {
      EXPECT_EQ(inGame.CurInGameState, InGameState::InGame) << at << ": the fresh attempt plays on";
      EXPECT_EQ(inGame.PlayerCtrlMgr->TargetRemainingMovesCt, Constants::MovesCount) << at;
      EXPECT_EQ(inGame.TargetScore, 0) << at;
    }
  }
}

// The loss's screen waits 0.1 s; a Retry whose action lands in those 0.1 s
// restarts cleanly: no failed screen, fail event or interstitial after it.
TEST_F(PlayTest, ARetryLandingJustBeforeTheFailedScreenRestartsCleanly) {
  ctrl().TargetRemainingMovesCt = 1;
  Tap({100, 1500});
  const double lastMove = Now();
  rgom.GoalMgr->CurGoal->Entries[0].Target = 99;
  // The action comes 0.1 s after the click; OutOfMoves 1.4 s after the last move.
  while (Now() < lastMove + 1.4 - 0.05) game->Step();
  ASSERT_EQ(inGame.CurInGameState, InGameState::InGame);
  // The click comes about 1.35 s after the last move, so its action lands near 1.45 s, in the
  // middle of the window from 1.4 s to 1.5 s.
  ASSERT_TRUE(testing_harness::Click(*game, "InGameRetryBtn"));
  bool sawTheWindow = false;
  // The restart is recognised by its effects: score back at 0 and a full budget. Until then the
  // budget is spent, so the loop cannot end too early.
  while (inGame.TargetScore != 0 || ctrl().TargetRemainingMovesCt != Constants::MovesCount) {
    // Looked at before each step, so the last frame before the restart is included.
    sawTheWindow |= inGame.CurInGameState == InGameState::LevelFailed;
    game->Step();
    ASSERT_LT(Now(), lastMove + 2) << "the retry never came";
  }
  ASSERT_TRUE(sawTheWindow) << "the retry landed outside the 0.1 s before the failed screen";
  // Far longer than the 0.1 s that was pending, so a failed screen from the old attempt would have
  // come by now.
  game->RunSeconds(2);
  EXPECT_EQ(gsm.GetGameState(), GameState::InGame);
  EXPECT_FALSE(gsm.LevelFailedUI->activeSelf());
  EXPECT_EQ(inGame.CurInGameState, InGameState::InGame);
  for (const std::string& line : game->services().analytics.lines())
    EXPECT_EQ(line.find("fail"), std::string::npos) << line;
  const int moves = ctrl().TargetRemainingMovesCt;
  Tap({540, 1500});
  EXPECT_EQ(ctrl().TargetRemainingMovesCt, moves - 1) << "the fresh attempt takes moves";
}

// A level's retries give extra moves to that level only.
TEST_F(PlayTest, RetriesGiveMovesToTheirLevelOnly) {
  gsm.SetGameState(GameState::LevelFailed);
  gsm.OnLCRetryButtonPressed();
  gsm.SetGameState(GameState::LevelFailed);
  gsm.OnLCRetryButtonPressed();
  EXPECT_EQ(ctrl().MaxMoveCt, Constants::MovesCount + 2);
  gsm.OnLevelsButtonPressed();
  gsm.SetGameState(GameState::InGame);
  EXPECT_EQ(ctrl().MaxMoveCt, Constants::MovesCount + 2) << "the same level again keeps its retries";
  gsm.OnLevelsButtonPressed();
  // The level is changed from the level select, and entering play then compares it with the one
  // the retries belong to.
  rgom.AllLevelsMgr->SetCurLevelIdx(3);
  gsm.SetGameState(GameState::InGame);
  EXPECT_EQ(ctrl().MaxMoveCt, Constants::MovesCount) << "another level starts with none";
  gsm.OnLevelsButtonPressed();
  rgom.AllLevelsMgr->SetCurLevelIdx(0);
  gsm.SetGameState(GameState::InGame);
  // The count of extra moves belongs to the level last played; it is not kept per level, so index
  // 0 starts afresh.
  EXPECT_EQ(ctrl().MaxMoveCt, Constants::MovesCount) << "and going back does not bring them back";
}

TEST(ResultTest, StarsByMovesLeftAndTheMovesBar) {
  // Both edges of each band are tried: 6 and up give three stars, 3 to 5 give two, 0 to 2 give
  // one.
  for (auto [left, stars] : {std::pair{6, 3}, {5, 2}, {3, 2}, {2, 1}, {0, 1}}) EXPECT_EQ(StarsForMovesLeft(left), stars) << left;
  auto game = app::Game::InMemory();
  MovesProgressBarManager& bar = *game->Find<MovesProgressBarManager>();
  struct Case {
    int max, left;
    // The fill is 0.8 - 0.65 * left / max. For 9 of 18 that is 0.8 - 0.325 = 0.475, and 21 of 21
    // gives 0.15 just as 18 of 18 does: the share counts, not the number.
    float fill;
    // The lit stars follow the same bands as StarsForMovesLeft, so 5 moves left light two.
    int yellow;
  } cases[] = {{18, 18, 0.15f, 3}, {18, 9, 0.475f, 3}, {18, 5, 0.6194f, 2}, {18, 0, 0.8f, 1}, {21, 21, 0.15f, 3}};
  for (const Case& c : cases) {
    bar.UpdateMovesProgressUI(c.max, c.left);
    EXPECT_NEAR(bar.ProgressFillerImg->fillAmount(), c.fill, 1e-4) << c.max << "/" << c.left;
    int yellow = 0;
    for (auto* img : {bar.Star1Img.get(), bar.Star2Img.get(), bar.Star3Img.get()}) yellow += img->sprite == bar.StarYellow;
    EXPECT_EQ(yellow, c.yellow) << c.max << "/" << c.left;
  }
}

/// A main camera (60 degrees, at `distance` before the origin; `aspect` 0:
/// the screen's) and an in-game manager that frames it when created.
struct FramedCamera {
  // Declared before the engine, which is built from it and must be destroyed first.
  platform::MemorySettingsStore store;
  platform::Engine engine{store};
  FramedCamera(float distance, float aspect, platform::Vec2 screen = {1080, 1920}) {
    // Set before the camera exists, because with `aspect` 0 the camera takes its shape from the
    // screen.
    engine.input().SetScreenSize(screen);
    {
      // The inner block closes this scope before the manager is created, so the manager finds a
      // finished main camera to frame.
      platform::Scene::BuildScope first(engine.scene());
      auto& cam = engine.scene().CreateObject("cam").AddComponent<platform::Camera>();
      cam.taggedMain = true;
      cam.fieldOfView = 60;
      if (aspect > 0) cam.SetAspect(aspect);
      cam.transform().SetPosition({0, 0, -distance});
    }
    engine.scene().CreateObject("play").AddComponent<InGameManager>();
  }
  platform::Vec3 position() { return platform::Camera::main(engine)->transform().position(); }
};

TEST(CameraFramingTest, PulledBackAlongItsLineUntilTheDesignColumnShowsWhole) {
  struct Case {
    // The distance needed is half the height over tan 30 degrees: 12.5 / 0.57735 = 21.6506. At
    // aspect 0.5 the 14.0625 units across need a height of 28.125, and so 14.0625 / 0.57735 =
    // 24.357.
    float distance, aspect, want;
  } cases[] = {
      {20, 0.5625f, 21.6506f},  // the design column: 25 units high (13 wide would need less)
      {40, 0.5625f, 40},        // already sees enough: not moved closer
      {20, 0.5f, 24.3570f},     // narrower: the column's 14.06 units across, more height
      {20, 16.0f / 9.0f, 21.6506f},  // wider: the column's height, more width
  };
  for (const Case& c : cases) {
    FramedCamera f(c.distance, c.aspect);
    EXPECT_NEAR(-f.position().z, c.want, 1e-3) << c.distance << " at " << c.aspect;
    EXPECT_EQ(f.position().x, 0);
  }
}

TEST(CameraFramingTest, FramedAgainWhenTheScreenChangesShape) {
  FramedCamera f(20, 0);
  EXPECT_NEAR(-f.position().z, 21.6506f, 1e-3);
  f.engine.input().SetScreenSize({360, 900});
  // The aspect is 360 / 900 = 0.4, so the column needs 14.0625 / 0.4 = 35.16 units of height and a
  // distance of about 30.45. No frame is stepped in between: the new position must hold as soon as
  // it is read.
  EXPECT_NEAR(-f.position().z, 25.0f * 9 / 16 / 0.4f * 0.5f / std::tan(30 * platform::kDegToRad), 1e-3) << "narrow";
  f.engine.input().SetScreenSize({1080, 1920});
  // Framing does not pull a camera closer than where it started, yet here it returns from 30.45.
  // The distance must therefore be worked out from the original 20, not from the current position.
  EXPECT_NEAR(-f.position().z, 21.6506f, 1e-3) << "and back again, closer";
}

// A blast belongs to the game that scheduled it: bursts still waiting when
// the in-game retry restarts the level do nothing to the restarted level,
// whose refill runs meanwhile.
TEST(RestartTest, BurstsStillWaitingAtARetryLeaveTheRestartedLevelAlone) {
  // Level 1's first ball dropped at x; the retry pressed 54 frames after the
  // release. The first x whose blast still has bursts waiting at the restart.
  bool checked = false;
  // At most 33 drops are tried, a quarter of a unit apart, each in a new game; the search stops at
  // the first one that leaves bursts waiting.
  for (float x = -4; x <= 4 && !checked; x += 0.25f) {
    auto game = app::Game::InMemory();
    ASSERT_TRUE(testing_harness::BootToLevelSelect(*game));
    ASSERT_TRUE(testing_harness::Press(*game, "LevelBtn_1"));
    ASSERT_TRUE(testing_harness::Press(*game, "GoBtn"));
    RefGOManager& rgom = *game->Find<RefGOManager>();
    InGameManager& inGame = *rgom.InGameMgr;
    std::vector<int> fullGoal;
    // Copied before any ball falls, because blasts change the targets and the restarted level must
    // show these again.
    for (const GoalEntry& e : rgom.GoalMgr->CurGoal->Entries) fullGoal.push_back(e.Target);
    game->RunSeconds(2);
    PlayerCtrlManager& ctrl = *inGame.PlayerCtrlMgr;
    platform::Input& input = game->engine().input();
    const Vec2 down{540, 900};
    // The drag rule turned round: units divided by units per pixel give pixels. At 0.025 units a
    // pixel, one unit to the right is a drag of 40 pixels.
    const Vec2 to{down.x + (x - ctrl.transform().position().x) / Constants::InputSmoothness, down.y};
    for (auto [phase, at] : {std::pair{TouchPhase::Began, down}, {TouchPhase::Moved, to}, {TouchPhase::Ended, to}}) {
      input.FeedTouch(0, phase, at);
      game->Step();
    }
    game->RunFrames(53);
    ASSERT_TRUE(testing_harness::Click(*game, "InGameRetryBtn"));
    bool restarted = false;
    for (int frame = 1; frame <= 60; ++frame) {
      const int before = inGame.TargetScore;
      game->Step();
      // A restart shows as a score that drops from above 0 to 0 within one step. A drop that has
      // scored nothing by then is not recognised, and the search goes on with the next x.
      if (!restarted && (restarted = before > 0 && inGame.TargetScore == 0)) {
        checked = rgom.AllBallsMgr->TaskCount() > 0;  // bursts of the old game wait
        if (!checked) break;
      }
      // Frames before the restart are passed over, since the old game may still score in them.
      if (!checked) continue;
      std::vector<int> targets;
      for (const GoalEntry& e : rgom.GoalMgr->CurGoal->Entries) targets.push_back(e.Target);
      // Checked after every step from the restart on, so a late burst is caught in the frame where
      // it scores, with the x and frame to replay it.
      ASSERT_EQ(inGame.TargetScore, 0) << "x " << x << ", frame " << frame << " after the press";
      ASSERT_EQ(targets, fullGoal) << "x " << x << ", frame " << frame << " after the press";
    }
    if (checked) {
      EXPECT_EQ(rgom.AllBallsMgr->AllBallMgrs.size(), 80u) << "the refill ran";
    }
  }
  // Without this the test would pass with nothing proved if no x had produced the situation.
  EXPECT_TRUE(checked) << "no drop had bursts waiting at the retry";
}

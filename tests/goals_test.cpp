// Goal generation from the level index, its tracking, the goal display and
// the fly-to-goal pictures.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "app/game.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/goals/goal_collect_efx.h"
#include "game/goals/goal_manager.h"
#include "game/goals/goal_ui_manager.h"
#include "tests/harness.h"

using namespace game;

namespace {

// Checks how a level index becomes a goal, then how that goal is counted down, displayed and
// answered with flying pictures. The generation tests need only an engine's random source and
// compare goals as short text. The play tests boot the real scene, swap in a small known goal and
// feed collected balls to the goal manager, which updates the targets and starts pictures from
// per-colour pools. Clearing the goal and recycling pictures happen in the frame update, so those
// checks come after frames have run.
std::string Describe(const Goal& g) {
  std::ostringstream out;
  // Adding 4 steps past the leading "Ball", so a green entry with target 6 reads "Green6 ". Entry
  // order is kept, so reordered entries compare as different.
  for (const GoalEntry& e : g.Entries) out << ToString(e.CurBallType) + 4 << e.Target << " ";
  return out.str();
}

struct GoalsTest : ::testing::Test {
  platform::MemorySettingsStore store;
  platform::Engine engine{store};
};

}  // namespace

TEST_F(GoalsTest, DifficultyAndLargestEntryCountByIndex) {
  // Difficulty rises in a straight line from 0.5 at index 0 to 1 at index 19 and is clamped
  // outside: index 4 gives 0.5 + 0.5 * 4 / 19 = 0.6053. The largest entry count steps up at
  // indices 5 and 15.
  struct Case {
    int idx;
    float difficulty;
    int largest;
  } cases[] = {{-3, 0.5f, 2}, {0, 0.5f, 2}, {4, 0.6053f, 2}, {5, 0.6316f, 3}, {14, 0.8684f, 3},
               {15, 0.8947f, 4}, {19, 1.0f, 4}, {100, 1.0f, 4}, {10000, 1.0f, 4}};
  for (const Case& c : cases) {
    const float d = GoalManager::DifficultyForLvlIdx(c.idx);
    EXPECT_NEAR(d, c.difficulty, 1e-4) << c.idx;
    EXPECT_EQ(GoalManager::LargestEntryCt(d), c.largest) << c.idx;
  }
  EXPECT_EQ(GoalManager::DifficultyForLvlIdx(19), 1.0f) << "exactly 1 from index 19 on";
}

TEST_F(GoalsTest, EveryGoalHasDistinctColoursAndEvenTargetsInRange) {
  // Both start outside the expected range of 4 to 18, so the first target replaces them.
  int smallest = 100, largest = 0;
  std::set<std::size_t> counts;
  for (int idx = 0; idx < 2000; ++idx) {
    const Goal g = GoalManager::CalcGoalEntryForLvlIdx(idx, engine.random());
    ASSERT_GE(g.Entries.size(), 1u);
    // The upper bound also protects the kBaseMin look-up below, which has slots only up to four
    // entries.
    ASSERT_LE(g.Entries.size(), 4u);
    counts.insert(g.Entries.size());
    std::set<BallType> colours;
    for (const GoalEntry& e : g.Entries) {
      colours.insert(e.CurBallType);
      EXPECT_EQ(e.Target % 2, 0) << idx;
      EXPECT_EQ(e.CollectEfxRemainingCt, e.Target);
      smallest = std::min(smallest, e.Target);
      largest = std::max(largest, e.Target);
      if (idx >= 19) {
        // Difficulty 1: each target is exactly twice a base count of its range.
        static constexpr int kBaseMin[] = {0, 6, 5, 4, 2};
        // With one entry the base runs from 6 to 9, giving targets 12 to 18; with four it runs
        // from 2 to 5, giving 4 to 10.
        const int base = e.Target / 2;
        EXPECT_GE(base, kBaseMin[g.Entries.size()]);
        EXPECT_LT(base, kBaseMin[g.Entries.size()] + 4);
      }
    }
    // The set drops repeats, so equal sizes mean no colour occurs twice in a goal.
    EXPECT_EQ(colours.size(), g.Entries.size()) << idx;
  }
  EXPECT_EQ(smallest, 4);
  EXPECT_EQ(largest, 18);
  EXPECT_EQ(counts.size(), 4u);
}

TEST_F(GoalsTest, SameIndexSameGoalWithExactlyThreePlusOnePlusEntriesDraws) {
  engine.random().Seed(123);
  // Leaves one draw on the counter. The total expected below has no room for it, so it holds only
  // if goal generation reseeds the generator itself.
  engine.random().Next();
  const Goal first = GoalManager::CalcGoalEntryForLvlIdx(9, engine.random());
  EXPECT_EQ(engine.random().Draws(), 3 + 1 + first.Entries.size()) << "draws since the reseed";
  // Moves the generator well away from its earlier state, so an equal goal must come from the
  // index alone.
  for (int i = 0; i < 50; ++i) engine.random().Next();
  EXPECT_EQ(Describe(GoalManager::CalcGoalEntryForLvlIdx(9, engine.random())), Describe(first));
}

TEST_F(GoalsTest, GoldenGoalsOfTheFirstLevels) {
  // Pinned for our generator: a change here changes every player's levels.
  const char* const golden[] = {
      "Green6 Blue6 ",
      "Blue8 ",
      "Purple8 ",
      "Green10 ",
      "Purple8 Green10 ",
      "Blue10 Green8 ",
      "Orange12 Blue12 ",
      "Blue8 Green10 Purple8 ",
      "Orange10 ",
      "Orange10 ",
      "Orange10 Blue12 Green8 ",
      "Green14 Purple8 ",
      "Blue14 ",
      "Green10 Orange12 ",
      "Purple8 Orange10 Green12 ",
      "Blue10 Orange4 Purple4 Green6 ",
      "Purple14 Blue10 Orange8 ",
      "Purple8 Orange4 Green10 Blue10 ",
      "Green6 Orange6 Purple10 Blue8 ",
      "Green8 Orange4 Purple10 Blue4 ",
      "Purple6 Green10 Orange10 Blue10 ",
      "Green14 ",
      "Purple10 Orange12 Green14 ",
      "Blue12 Purple10 ",
      "Blue6 Purple4 Green10 Orange4 "
  };
  // One engine serves all 25 levels; as each goal depends only on its index, earlier iterations
  // don't affect later ones.
  for (int idx = 0; idx < 25; ++idx)
    EXPECT_EQ(Describe(GoalManager::CalcGoalEntryForLvlIdx(idx, engine.random())), golden[idx]) << "level index " << idx;
}

namespace {

/// The real scene, at the start of a level of index `level`.
struct GoalPlayTest : ::testing::Test {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  RefGOManager& rgom = *game->Find<RefGOManager>();
  GoalManager& goals = *rgom.GoalMgr;
  GoalUIManager& display = *goals.GoalUIMgr;
  AllGoalCollectEfxManager& flights = *rgom.AllGoalCollectEfxMgr;

  GoalPlayTest() {
    // EXPECT is used because googletest's ASSERT macros return from the function and can't be used
    // in a constructor.
    EXPECT_TRUE(testing_harness::BootToLevelSelect(*game));
    rgom.GameStateMgr->SetGameState(GameState::InGame);
    // Replaces the current goal with fixed numbers, 3 orange and 2 blue. The cleared flag and the
    // display have to be reset with it, or they would still reflect the earlier goal.
    goals.CurGoal = Goal({GoalEntry(BallType::BallOrange, 3), GoalEntry(BallType::BallBlue, 2)});
    goals.IsGoalCleared = false;
    display.StartNewGame(*goals.CurGoal);
    game->Step();
  }
  // Counts every picture the pool holds, flying or idle, so the sum grows when one is made and
  // stays the same when one is reused.
  int PicturesOf(const Ref<GoalCollectEfxManager>& pool) {
    return static_cast<int>(pool->FreeGoalCollectEfxMgrs.size() + pool->UsedGoalCollectEfxMgrs.size());
  }
};

}  // namespace

TEST_F(GoalPlayTest, CountsDownClampsAtZeroAndClearsOnTheNextFrame) {
  goals.CollectedBalls(BallType::BallOrange, {0, 0, 0}, 5);
  EXPECT_EQ(goals.GetTargetForType(BallType::BallOrange), 0) << "3 - 5 stops at 0";
  EXPECT_EQ(PicturesOf(flights.Ball3GoalCollectEfxMgr), 1) << "one picture per call, whatever the count";
  goals.CollectedBalls(BallType::BallOrange, {0, 0, 0}, 1);
  EXPECT_EQ(flights.Ball3GoalCollectEfxMgr->UsedGoalCollectEfxMgrs.size(), 1u) << "an entry at 0 starts no picture";
  goals.CollectedBalls(BallType::BallPurple, {0, 0, 0}, 1);
  EXPECT_EQ(goals.GetTargetForType(BallType::BallBlue), 2) << "a colour outside the goal changes nothing";
  EXPECT_FALSE(goals.HasTargetForType(BallType::BallPurple));
  // Brings the last open entry from 2 to 0; orange is already at 0, so the next frame's check
  // finds nothing left.
  goals.CollectedBalls(BallType::BallBlue, {0, 0, 0}, 2);
  EXPECT_FALSE(goals.GetIsGoalCleared()) << "set only by the per-frame check";
  game->Step();
  EXPECT_TRUE(goals.GetIsGoalCleared());
}

TEST_F(GoalPlayTest, DisplayShowsTheGoalsSlotsPopsOnChangeAndPlaysClearedOnce) {
  EXPECT_TRUE(display.Player3Entry->gameObject().activeSelf());
  EXPECT_TRUE(display.Player1Entry->gameObject().activeSelf());
  EXPECT_FALSE(display.Player2Entry->gameObject().activeSelf());
  EXPECT_FALSE(display.Player4Entry->gameObject().activeSelf());
  GoalUIEntryManager& blue = *display.Player1Entry;
  EXPECT_EQ(blue.TargetText->text, "2");
  // Taken as a baseline so that only plays caused by the loop are counted.
  const int clearedBefore = game->audio().PlayCount("PlayTarget_1");
  int pops = 0;
  for (int left : {1, 0, 0}) {
    // Clears the trigger left by the previous pass; otherwise the repeated 0 would be counted as a
    // third pop.
    blue.TargetTextAnimator->ResetTrigger("TriggerPop");
    blue.SetTarget(left);
    pops += blue.TargetTextAnimator->IsTriggerSet("TriggerPop");
  }
  EXPECT_EQ(pops, 2) << "2 -> 1 -> 0 pops twice; repeating 0 does nothing";
  EXPECT_EQ(game->audio().PlayCount("PlayTarget_1") - clearedBefore, 1);
  EXPECT_TRUE(blue.TickImgGO->activeSelf());
  EXPECT_FALSE(blue.TargetText->gameObject().activeSelf());
}

TEST_F(GoalPlayTest, PicturesAreMadeOnDemandReusedAndRecycledOnePerFrame) {
  Ref<GoalCollectEfxManager> pool = flights.Ball3GoalCollectEfxMgr;
  // A target of 18 outlasts the four single collections below, ending at 14; an entry that reached
  // 0 would start no more pictures.
  goals.CurGoal = Goal({GoalEntry(BallType::BallOrange, 18)});
  goals.CollectedBalls(BallType::BallOrange, {0, 0, 0}, 1);
  goals.CollectedBalls(BallType::BallOrange, {1, 0, 0}, 1);
  EXPECT_EQ(PicturesOf(pool), 2) << "the first is still flying: a second is made";
  game->RunSeconds(0.8);
  EXPECT_EQ(pool->FreeGoalCollectEfxMgrs.size(), 2u) << "both landed and came back, one per frame";
  goals.CollectedBalls(BallType::BallOrange, {0, 0, 0}, 1);
  EXPECT_EQ(PicturesOf(pool), 2) << "reused";
  // Two pictures landing in the same frame come back on two frames.
  goals.CollectedBalls(BallType::BallOrange, {0, 0, 0}, 1);
  std::size_t freeCounts[3];
  game->RunSeconds(0.71);
  // Each count is read before its Step, so the first sample shows the pool after the 0.71 s run;
  // fewer than 2 there and 2 after the loop means the pictures did not all return before sampling
  // began.
  for (auto& n : freeCounts) {
    n = pool->FreeGoalCollectEfxMgrs.size();
    game->Step();
  }
  EXPECT_LT(freeCounts[0], 2u);
  EXPECT_EQ(pool->FreeGoalCollectEfxMgrs.size(), 2u);
}

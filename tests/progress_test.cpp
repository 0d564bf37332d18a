// Level progress and stars: what is loaded at creation, what each operation
// changes in memory and in the settings store, and that it survives a restart.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "app/game.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "tests/loopback_http_server.h"

using namespace game;

namespace {

/// The two managers alone on a store that may hold earlier progress.
struct ProgressTest : ::testing::Test {
  // Declared before the engine, which is built on it, so it also outlives the engine when the
  // fixture is torn down.
  platform::MemorySettingsStore store;
  std::unique_ptr<platform::Engine> engine = std::make_unique<platform::Engine>(store);

  // Each call creates another object with its own manager. A second call in the same test
  // therefore stands for a relaunch: it reads the store again and shares no memory with the first.
  AllLevelsManager& Levels() { return engine->scene().CreateObject("levels").AddComponent<AllLevelsManager>(); }
  AllStarsManager& Stars() { return engine->scene().CreateObject("stars").AddComponent<AllStarsManager>(); }
  // The fallback of -99 matches no level a test expects, so a missing key cannot pass for a stored
  // 0.
  int Cleared() const { return store.GetInt(Constants::PPLevelClearedKey, -99); }
};

}  // namespace

TEST_F(ProgressTest, FreshInstallStartsAtLevelZeroWithNoStars) {
  AllLevelsManager& levels = Levels();
  EXPECT_EQ(levels.CurLevelIdx, 0);
  EXPECT_EQ(levels.MaxUnlockedLevelIdx, 0);
  AllStarsManager& stars = Stars();
  EXPECT_EQ(stars.GetStarCtForLvlIdx(5), 0);
  EXPECT_EQ(stars.LvlIdxToStarsCacheDict, (std::map<int, int>{{5, 0}})) << "the 0 is cached";
  EXPECT_FALSE(store.HasKey("pp_stars_000005")) << "reading writes nothing";
}

TEST_F(ProgressTest, TheStoredLevelBecomesCurrentAndHighestAtCreation) {
  // Has to come before Levels(), because the manager takes the stored value when it is created.
  store.SetInt("pp_levels_cleared", 7);
  AllLevelsManager& levels = Levels();
  EXPECT_EQ(levels.CurLevelIdx, 7);
  EXPECT_EQ(levels.MaxUnlockedLevelIdx, 7);
  engine->Step();
  EXPECT_EQ(&AllLevelsManager::Instance(*engine), &levels) << "found by the scene search, not registered";
}

TEST_F(ProgressTest, StoredProgressIsRangeCheckedAndTheLastLevelUnlocksNothingMore) {
  // Each pair is the stored value and the level it must be read as: below 0 gives 0, above the
  // last index gives the last index. INT_MAX is included because adding one to it would overflow.
  constexpr int kLast = AllLevelsManager::MaxLevelIdx;
  const std::pair<int, int> cases[] = {{-1, 0},        {-5, 0},        {INT_MIN, 0},   {0, 0},
                                       {kLast, kLast}, {kLast + 1, kLast}, {2147483646, kLast}, {INT_MAX, kLast}};
  for (const auto& [stored, read] : cases) {
    SCOPED_TRACE("stored " + std::to_string(stored));
    platform::MemorySettingsStore caseStore;
    platform::Engine caseEngine(caseStore);
    // The engine already exists here, but the manager does not, so this still counts as earlier
    // progress.
    caseStore.SetInt(Constants::PPLevelClearedKey, stored);
    auto& levels = caseEngine.scene().CreateObject("levels").AddComponent<AllLevelsManager>();
    EXPECT_EQ(levels.MaxUnlockedLevelIdx, read);
    EXPECT_EQ(levels.CurLevelIdx, read);
    // Winning and advancing on the last level must both stay put. The store ends at the larger of
    // the two numbers: a stored -5 rises to kLast, while a stored INT_MAX stays INT_MAX although
    // it was read as kLast.
    levels.SetCurLevelIdx(kLast);
    levels.OnLevelComplete();
    levels.GotoNextLevel();
    EXPECT_EQ(levels.CurLevelIdx, kLast);
    EXPECT_EQ(levels.MaxUnlockedLevelIdx, kLast);
    EXPECT_EQ(caseStore.GetInt(Constants::PPLevelClearedKey), std::max(stored, kLast)) << "never lowered in the store";
  }
  for (const auto& [stored, read] : {std::pair{-3, 0}, {INT_MIN, 0}, {2, 2}, {99, 3}, {INT_MAX, 3}}) {
    // Stars are held to 0 to 3, so 99 reads as 3. Stars() is called anew for each value because a
    // manager caches the count it has read for a level.
    store.SetInt(AllStarsManager::GetKeyForLvlIdx(5), stored);
    EXPECT_EQ(Stars().GetStarCtForLvlIdx(5), read) << "stored stars " << stored;
  }
}

TEST_F(ProgressTest, WinningUnlocksTheNextLevelAndAdvancingNeverLowersIt) {
  AllLevelsManager& levels = Levels();
  levels.OnLevelComplete();
  EXPECT_EQ(Cleared(), 1);
  EXPECT_EQ(levels.CurLevelIdx, 0) << "winning does not move on by itself";
  levels.GotoNextLevel();
  EXPECT_EQ(levels.CurLevelIdx, 1);
  EXPECT_EQ(Cleared(), 1);

  // Replaying level 2 while level 6 is unlocked.
  levels.MaxUnlockedLevelIdx = 5;
  // The win at index 1 would unlock only index 2, below the 5 already unlocked, so 5 is kept. The
  // store held 1 until now, since the line above changed only the field; this win brings it up to
  // 5.
  levels.OnLevelComplete();
  EXPECT_EQ(Cleared(), 5) << "an earlier win changes nothing";
  levels.GotoNextLevel();
  EXPECT_EQ(levels.CurLevelIdx, 2);
  EXPECT_EQ(levels.MaxUnlockedLevelIdx, 5);
  EXPECT_EQ(Cleared(), 5);
}

TEST_F(ProgressTest, ChoosingALevelUnlocksItInMemoryOnly) {
  store.SetInt("pp_levels_cleared", 2);
  AllLevelsManager& levels = Levels();
  levels.SetCurLevelIdx(4);
  EXPECT_EQ(levels.CurLevelIdx, 4);
  EXPECT_EQ(levels.MaxUnlockedLevelIdx, 4);
  levels.SetCurLevelIdx(1);
  EXPECT_EQ(levels.MaxUnlockedLevelIdx, 4) << "never lowered";
  EXPECT_EQ(Cleared(), 2);
  // A second manager on the same store sees 2, not the 4 that was reached by choosing a level.
  EXPECT_EQ(Levels().MaxUnlockedLevelIdx, 2) << "the next launch restores the stored value";
}

TEST_F(ProgressTest, StarsAreStoredOnlyWhenBetter) {
  struct Case {
    int stored;  // 0: no key
    int result;
    int after;
    bool written;
  } cases[] = {{3, 2, 3, false}, {2, 3, 3, true}, {0, 1, 1, true}, {2, 2, 2, false}, {0, 0, 0, false}};
  for (const Case& c : cases) {
    // Clears what the previous case left, so a case with 0 really starts without a key.
    store.DeleteKey("pp_stars_000003");
    if (c.stored) store.SetInt("pp_stars_000003", c.stored);
    // A new manager for each case, or the count cached by the previous one would hide the value
    // just stored.
    AllStarsManager& stars = Stars();
    // A copy taken right before the call, so the comparison below shows a write by that call
    // alone. An equal result, as in 2 then 2, must leave the store as it was.
    platform::MemorySettingsStore::Values before = store.All();
    stars.SetStarCtForLvlIdx(3, c.result);
    EXPECT_EQ(store.GetInt("pp_stars_000003"), c.after) << c.stored << " then " << c.result;
    EXPECT_EQ(stars.GetStarCtForLvlIdx(3), c.after);
    EXPECT_EQ(store.All() != before, c.written) << c.stored << " then " << c.result;
  }
}

TEST(StarsKeyTest, IndexHasAtLeastSixDigits) {
  // The sign stands before the padding, so -5 becomes -000005, and longer numbers are not cut.
  // INT_MIN is the edge case: its magnitude does not fit in an int.
  const std::pair<int, const char*> cases[] = {
      {0, "pp_stars_000000"}, {123, "pp_stars_000123"}, {1234567, "pp_stars_1234567"}, {-5, "pp_stars_-000005"},
      {INT_MIN, "pp_stars_-2147483648"}};
  for (const auto& [idx, key] : cases) EXPECT_EQ(AllStarsManager::GetKeyForLvlIdx(idx), key) << idx;
}

TEST(ProgressGameTest, AWonLevelAndItsStarsSurviveARestart) {
  // The process id keeps test processes running at the same time out of each other's directory;
  // the removal below clears one left under the same id.
  const auto dir = std::filesystem::temp_directory_path() / ("ballpit-progress-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  app::GameOptions options;
  options.dataDir = dir.string();
  {
    app::Game game(options);
    // Replaced before the first frame is run, so the game uses this address from its first step.
    game.services().config.connectivityCheckUrl = testing_http::LoopbackHttpServer::RefusedUrl();
    auto& gsm = *game.Find<GameStateManager>();
    game.RunSeconds(1);
    ASSERT_EQ(gsm.GetGameState(), GameState::LevelSelect);
    gsm.SetGameState(GameState::InGame);
    // Goes to the result screen without a drop, so no move is spent and the win earns all 3 stars.
    gsm.GotoLevelComplete();
    EXPECT_EQ(game.store().GetInt("pp_levels_cleared"), 1) << "stored on entering the result screen";
    EXPECT_EQ(game.Find<AllStarsManager>()->GetStarCtForLvlIdx(0), 3) << "won with every move left";
    gsm.OnNextLevelButtonPressed();
    EXPECT_EQ(game.Find<AllLevelsManager>()->CurLevelIdx, 1);
    EXPECT_TRUE(gsm.LevelSelectUI->activeSelf());
  }
  {
    // The first game was destroyed at the end of its block. Only the data directory links it to
    // this one, so whatever is found here came from disk.
    app::Game game(options);
    const auto& levels = *game.Find<AllLevelsManager>();
    EXPECT_EQ(levels.CurLevelIdx, 1);
    EXPECT_EQ(levels.MaxUnlockedLevelIdx, 1);
    EXPECT_EQ(game.Find<AllStarsManager>()->GetStarCtForLvlIdx(0), 3);
  }
  std::filesystem::remove_all(dir);
}

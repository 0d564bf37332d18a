// The game skeleton on the real authored scene: launch counting, screen
// switching, retry counting, the registry's colour look-ups, singletons.
#include <gtest/gtest.h>

#include "app/game.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/nimbus_singleton.h"
#include "game/flow/ref_go_manager.h"
#include "platform/core/log.h"

using namespace game;
using platform::Color;

namespace {

// Exercises launch counting, screen switching and retry counting on a full in-memory game, then
// the colour registry and the singleton base on a bare engine that holds only what each test adds.
// Googletest builds a new fixture for every test, so stores, counters and scenes never carry over.
// State changes and button handlers are called directly and checked at once, while object
// destruction is checked only after a Step.
struct GameFlowTest : ::testing::Test {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  // Members initialise in declaration order, so game must stay above this line; the dereference
  // needs the scene to hold a GameStateManager.
  GameStateManager& gsm = *game->Find<GameStateManager>();

  std::vector<std::string> ShownScreens() {
    std::vector<std::string> shown;
    // Unset references are skipped, and names come out in this fixed order, whatever order the
    // screens were activated in.
    for (const auto* root : {&gsm.LoadingUI, &gsm.LevelSelectUI, &gsm.InGameUI, &gsm.LevelCompleteUI, &gsm.LevelFailedUI})
      if (*root && (*root)->activeSelf()) shown.push_back((*root)->name());
    return shown;
  }
};

}  // namespace

TEST_F(GameFlowTest, StartsOnTheLoadingScreenAndCountsTheLaunch) {
  EXPECT_EQ(gsm.LaunchCount, 1) << "counted in the creation step, before any frame";
  EXPECT_EQ(game->store().GetInt(Constants::PPLaunchCount), 1);
  game->Step();
  EXPECT_TRUE(gsm.LoadingUI->activeSelf()) << "the loading screen shows, over the level select screen";
  EXPECT_EQ(gsm.GetGameState(), GameState::Unknown);
  EXPECT_EQ(game->engine().application().targetFrameRate(), 300);
  EXPECT_EQ(game->engine().application().sleepTimeout(), platform::Application::kNeverSleep);
}

TEST_F(GameFlowTest, EachStateShowsExactlyItsScreen) {
  const std::pair<GameState, const char*> cases[] = {
      {GameState::LevelSelect, "LevelSelectUI"}, {GameState::InGame, "InGameUI"},
      {GameState::LevelFailed, "LevelFailedUI"}, {GameState::LevelComplete, "LevelCompleteUI"},
      {GameState::Loading, "LoadingUI"},
  };
  for (const auto& [state, screen] : cases) {
    // No Step follows, so the switch has to take effect inside the call. Comparing the whole list
    // also catches a previous screen left active.
    gsm.SetGameState(state);
    EXPECT_EQ(gsm.GetGameState(), state);
    EXPECT_EQ(ShownScreens(), (std::vector<std::string>{screen})) << ToString(state);
  }
  gsm.SetGameState(GameState::Unknown);
  EXPECT_TRUE(ShownScreens().empty());
}

TEST_F(GameFlowTest, RetryCountGrowsPerRetryAndResetsOnNextLevel) {
  gsm.SetGameState(GameState::LevelFailed);
  for (int i = 0; i < 3; ++i) {
    gsm.OnLCRetryButtonPressed();
    // Puts the failed state back before the next press, so all three presses are made from
    // LevelFailed.
    gsm.SetGameState(GameState::LevelFailed);
  }
  EXPECT_EQ(gsm.RetryCt, 3);
  gsm.SetGameState(GameState::InGame);
  gsm.OnLCRetryButtonPressed();
  EXPECT_EQ(gsm.RetryCt, 4) << "pressed while in game only the counter grows";
  EXPECT_EQ(gsm.GetGameState(), GameState::InGame);
  gsm.SetGameState(GameState::LevelComplete);
  // Takes the counter from 4 to 0, so the reset is seen on a non-zero value.
  gsm.OnNextLevelButtonPressed();
  EXPECT_EQ(gsm.RetryCt, 0);
  EXPECT_EQ(gsm.GetGameState(), GameState::LevelSelect);
}

TEST(LaunchCountTest, StoredCountIsReadAndIncremented) {
  platform::MemorySettingsStore store;
  // Must come before AddComponent, which already reads and writes the count: 41 becomes 42 with no
  // Step run.
  store.SetInt(Constants::PPLaunchCount, 41);
  platform::Engine engine(store);
  auto& gsm = engine.scene().CreateObject("gsm").AddComponent<GameStateManager>();
  EXPECT_EQ(gsm.LaunchCount, 42);
  EXPECT_EQ(store.GetInt(Constants::PPLaunchCount), 42);
}

namespace {
struct RegistryTest : ::testing::Test {
  platform::MemorySettingsStore store;
  // The engine is built on store, so store is declared first and outlives it.
  platform::Engine engine{store};
  RefGOManager& rgom = engine.scene().CreateObject("rgom").AddComponent<RefGOManager>();
  std::shared_ptr<platform::Material> Mat(Color c) { return std::make_shared<platform::Material>("m", c); }
};
}  // namespace

TEST_F(RegistryTest, DuplicateColourIsLoggedOnceAndTheFirstEntryWins) {
  const auto first = Mat({0, 1, 0, 1});
  rgom.BallMatMetas = {{BallType::BallGreen, first, {}}, {BallType::BallGreen, Mat({0, 0.5f, 0, 1}), {}}};
  // Capture starts before the first look-up because that one builds the maps and logs the
  // duplicate; a rebuild in the second look-up would raise the count to 2.
  platform::Log::StartCapture();
  EXPECT_EQ(rgom.GetMaterialForType(BallType::BallGreen), first);
  EXPECT_EQ(rgom.GetColorForType(BallType::BallGreen), (Color{0, 1, 0, 1}));
  EXPECT_EQ(platform::Log::CountContaining("Found duplicate for BallGreen"), 1) << "the maps are built once";
  platform::Log::StopCapture();
}

TEST_F(RegistryTest, ColourComesFromTheMaterialAtTheFirstLookUp) {
  const auto blue = Mat({0, 0, 1, 1});
  // The material is blue and the entry's own colour red, so the result tells which one was used.
  rgom.BallMatMetas = {{BallType::BallBlue, blue, Color{1, 0, 0, 1}}};
  EXPECT_EQ(rgom.GetColorForType(BallType::BallBlue), (Color{0, 0, 1, 1})) << "not the entry's own colour";
  blue->SetColor({0.5f, 0.5f, 0.5f, 1});
  EXPECT_EQ(rgom.GetColorForType(BallType::BallBlue), (Color{0, 0, 1, 1})) << "later changes are not seen";
  // A type with no entry gives white and a null material, so callers of GetMaterialForType must
  // handle null.
  EXPECT_EQ(rgom.GetColorForType(BallType::BallPurple), Color::White());
  EXPECT_EQ(rgom.GetMaterialForType(BallType::BallPurple), nullptr);
}

namespace {
class TestRater : public NimbusSingleton<TestRater> {
 public:
  // Instance uses this text to name the object it creates, as in "TestRater (Singleton)".
  static constexpr const char* kTypeName = "TestRater";
};
}  // namespace

TEST_F(RegistryTest, SecondSingletonDestroysItsOwnObjectAndInstanceFindsOrCreates) {
  platform::Scene& s = engine.scene();
  auto& first = s.CreateObject("one").AddComponent<TestRater>();
  platform::GameObject& two = s.CreateObject("two");
  two.AddComponent<TestRater>();
  engine.Step();
  EXPECT_EQ(s.Find("two"), nullptr) << "the duplicate's whole object is gone";
  EXPECT_EQ(&TestRater::Instance(engine), &first);
  s.Destroy(first.gameObject());
  // Lets the destruction finish, so the next Instance call finds no live TestRater and has to
  // create one.
  engine.Step();
  TestRater& made = TestRater::Instance(engine);
  EXPECT_EQ(made.gameObject().name(), "TestRater (Singleton)");
  EXPECT_EQ(&TestRater::Instance(engine), &made);
}

TEST(TypesTest, RandomColourIsOneOfFourEvenly) {
  platform::MemorySettingsStore store;
  platform::Engine engine(store);
  int counts[4] = {};
  for (int i = 0; i < 40000; ++i) {
    const int v = static_cast<int>(Types::GetRandPlayerType(engine.random()));
    // Stops the test before a bad value could index outside counts.
    ASSERT_TRUE(v >= 0 && v < 4) << v;
    ++counts[v];
  }
  // 40000 draws over four values give 10000 each, with a standard deviation of about 87, so 400
  // leaves more than four deviations of room.
  for (int c : counts) EXPECT_NEAR(c, 10000, 400);
}

// The rebuild of a level left in play: an 18-move level's log played back
// into the game when the player presses Continue.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/controls.h"
#include "app/game.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

app::GameOptions On(const fs::path& dir) {
  app::GameOptions o;
  o.dataDir = dir.string();
  return o;
}

bool RunUntil(app::Game& g, game::GameState state, int frames) {
  const auto* gsm = g.Find<game::GameStateManager>();
  for (int i = 0; i < frames && gsm->GetGameState() != state; ++i) g.Step();
  return gsm->GetGameState() == state;
}

bool Press(app::Game& g, const char* name) {
  for (int i = 0; i < 120; ++i) {
    if (platform::PointerClickHandler* t = app::FindClickTarget(g.scene(), name)) {
      app::FeedClick(g.engine().input(), *t);
      g.Step();
      return true;
    }
    g.Step();
  }
  return false;
}

/// Level 1 played to its 18th and last move, each drop beside the pile's
/// wall, and left there as a kill leaves it: the log holds the head and 18 moves.
bool LeaveAnEighteenMoveLevel(const fs::path& dir) {
  app::Game g(On(dir));
  if (!RunUntil(g, game::GameState::LevelSelect, 600) || !Press(g, "LevelBtn_1") || !Press(g, "GoBtn") ||
      !RunUntil(g, game::GameState::InGame, 60))
    return false;
  const auto& inGame = *g.Find<game::InGameManager>();
  platform::Input& in = g.engine().input();
  for (int move = 0; move < 18 && inGame.IsPlaying(); ++move) {
    g.RunFrames(90);
    in.FeedTouch(0, platform::TouchPhase::Began, {540, 864});
    g.Step();
    in.FeedTouch(0, platform::TouchPhase::Moved, {move % 2 ? 1040.0f : 40.0f, 864});
    g.Step();
    in.FeedTouch(0, platform::TouchPhase::Ended, {move % 2 ? 1040.0f : 40.0f, 864});
    g.Step();
  }
  return g.store().Journal().size() == 19;
}

void BM_ContinueEighteenMoves(benchmark::State& state) {
  std::string name = (fs::temp_directory_path() / "ballpit-bench-XXXXXX").string();
  const fs::path root = ::mkdtemp(name.data());
  const fs::path left = root / "left";
  if (!LeaveAnEighteenMoveLevel(left)) {
    state.SkipWithError("the level did not take 18 moves");
    fs::remove_all(root);
    return;
  }
  int run = 0;
  for (auto _ : state) {
    const fs::path dir = root / std::to_string(++run);
    fs::copy(left, dir);
    fs::remove(dir / "ballpit.lock");
    app::Game g(On(dir));
    if (!RunUntil(g, game::GameState::LevelSelect, 600)) {
      state.SkipWithError("no level select");
      break;
    }
    g.Step();
    platform::PointerClickHandler* button = app::FindClickTarget(g.scene(), "ContinueButton");
    if (!button) {
      state.SkipWithError("no Continue pop-up");
      break;
    }
    app::FeedClick(g.engine().input(), *button);
    // From the press to the level back in play, its 18 moves rebuilt.
    const auto start = Clock::now();
    const bool back = RunUntil(g, game::GameState::InGame, 60);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!back) {
      state.SkipWithError("the level did not come back");
      break;
    }
    state.counters["level_frames"] = static_cast<double>(g.engine().clock().Frame() - g.Find<game::InGameManager>()->StartFrame);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_ContinueEighteenMoves)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace bench

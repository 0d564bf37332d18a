// Spawning and destroying many balls at once (each an object with a body and
// a collider): the cost per ball must not grow with their number. Google
// Benchmark fits the growth over 1,000 to 8,000 balls; linear reads as O(N).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/game.h"
#include "game/flow/ref_go_manager.h"

namespace {

struct Balls {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  const platform::Prefab* prefab = game->Find<game::RefGOManager>()->GetPrefabForType(game::BallType::BallBlue);
  platform::GameObject& parent = game->scene().CreateObject("Balls");
  std::vector<platform::GameObject*> live;

  /// `n` fresh balls in a grid far from the container, apart (no contacts:
  /// the engine's cost, not the solver's), in the physics world after a frame.
  void Spawn(int n) {
    for (int i = 0; i < n; ++i) {
      const platform::Vec3 at{static_cast<float>(i % 100) * 3 - 150, 1000 + static_cast<float>(i / 100) * 3, 0};
      live.push_back(&game->engine().pool().Take(*prefab, at, platform::Quat::Identity(), &parent));
    }
    game->Step();
  }
  /// Every ball destroyed in one frame.
  void DestroyAll() {
    for (platform::GameObject* o : live) game->scene().Destroy(*o);
    live.clear();
    game->Step();
  }
};

void BM_SpawnBalls(benchmark::State& state) {
  Balls balls;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    balls.Spawn(n);
    state.PauseTiming();
    balls.DestroyAll();
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_SpawnBalls)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_DestroyBalls(benchmark::State& state) {
  Balls balls;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    balls.Spawn(n);
    state.ResumeTiming();
    balls.DestroyAll();
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_DestroyBalls)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

// Frame cost of played levels against the bare physics floor, cost growth
// with the number of balls, and heap allocations in steady play.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/bot.h"
#include "app/game.h"
#include "bench/alloc_counter.h"
#include "bench/grown_field.h"
#include "bench/physics_floor.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/ref_go_manager.h"
#include "platform/physics/physics2d.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;


/// A game played by the bot past its first level, so every pool and cache
/// has seen a whole level. The frames measured are the bot's, through its
/// frame step: the bot's own thinking runs between them, untimed.
struct PlayedGame {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  app::Bot bot{*game};
  const game::InGameManager& inGame = *game->Find<game::InGameManager>();
  std::string error;
  PlayedGame() { bot.PlayLevels(1, error); }
  /// True for a frame that starts with the level in play.
  bool InPlay() const { return inGame.IsPlaying(); }
  int levels() const { return bot.levelsWon() + bot.levelsLost(); }
};

/// One frame of play, kept out of line so that an instruction count can take
/// exactly these (bench/count_level_frame.sh).
[[gnu::noinline]] void PlayedFrame(app::Game& game) { game.Step(); }

constexpr int kFloorBatch = 60;  // frames of play, then as many floor steps, in turns

/// Frames of played levels taken in turns with the physics floor: their own
/// steps replayed in bare Box2D (the balls entering, their shapes switched
/// on, gravity changes, balls leaving, level starts), so load from other work
/// on the machine falls on both alike: the ratio is of their sums over the
/// same span of time.
void BM_LevelFrame(benchmark::State& state) {
  ReleaseGrownField();
  PlayedGame g;
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  const auto& field = g.game->Find<game::AllBallsManager>()->AllBallMgrs;
  platform::Physics2D& physics = *g.game->engine().Service<platform::Physics2D>();
  ReplayFloor floor(physics.velocityIterations, physics.positionIterations);
  physics.WatchSteps(&floor);
  BodyCounts gameBodies, floorBodies;
  double balls = 0, gameSeconds = 0, floorSeconds = 0, ownStepMs = 0;
  std::int64_t frames = 0, floorSteps = 0;
  auto stepFloor = [&] {
    for (bool counted = false;;) {
      const auto t0 = Clock::now();
      if (!floor.ReplayStep(counted)) break;
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      if (!counted) continue;
      floorSeconds += seconds;
      ++floorSteps;
      floorBodies.Count(*floor.world());
    }
  };
  bool more = state.KeepRunning();
  // One iteration: the game step of one frame of play.
  g.bot.SetFrameStep([&] {
    const bool measured = more && g.InPlay();
    floor.SetCounted(measured);
    const double stepMs = physics.stepMilliseconds();
    const auto t0 = Clock::now();
    if (measured)
      PlayedFrame(*g.game);
    else
      g.game->Step();
    const auto t1 = Clock::now();
    if (!measured) return;
    ownStepMs += physics.stepMilliseconds() - stepMs;
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    gameSeconds += seconds;
    balls += static_cast<double>(field.size());
    gameBodies.Count(physics.box2dWorld());
    if (++frames % kFloorBatch == 0) stepFloor();
    more = state.KeepRunning();
  });
  while (more && g.bot.PlayLevels(1, g.error)) {
  }
  if (more) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  stepFloor();
  physics.WatchSteps(nullptr);
  state.counters["balls"] = benchmark::Counter(balls, benchmark::Counter::kAvgIterations);
  state.counters["floor_us"] = floorSeconds * 1e6 / static_cast<double>(floorSteps);
  state.counters["floor_steps"] = static_cast<double>(floorSteps);
  state.counters["bodies"] = gameBodies.Dynamic();
  state.counters["awake"] = gameBodies.Awake();
  state.counters["floor_bodies"] = floorBodies.Dynamic();
  state.counters["floor_awake"] = floorBodies.Awake();
  state.counters["ratio"] = gameSeconds / floorSeconds;
  // The frame against its own world's steps: what lies outside the physics step.
  state.counters["own"] = gameSeconds * 1e3 / ownStepMs;
  state.counters["levels"] = g.levels();
  state.counters["won"] = g.bot.levelsWon();
}
/// BALLPIT_LEVEL_FRAMES=N: exactly N frames of play, the same frames at every
/// run, for an instruction count; else six seconds of them.
void LevelFrames(benchmark::internal::Benchmark* b) {
  const char* asked = std::getenv("BALLPIT_LEVEL_FRAMES");
  char* end = nullptr;
  const long long frames = asked ? std::strtoll(asked, &end, 10) : 0;
  if (asked && (frames <= 0 || *end != '\0'))
    std::fprintf(stderr, "ballpit_bench: BALLPIT_LEVEL_FRAMES=%s is not a count of frames; six seconds of them\n", asked);
  if (frames > 0 && *end == '\0')
    b->Iterations(frames);
  else
    b->MinTime(6.0);
}
BENCHMARK(BM_LevelFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->Apply(LevelFrames);

// ------------------------------------------------------------------ growth

/// A level in play with `balls` field balls in a container widened for them,
/// settled for two seconds (with `awake`, four in a world where nothing
/// sleeps; with `untilAsleep`, until every ball sleeps). Built once per kind
/// and kept: 8,000 balls take a while to settle.
struct GrownField {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  game::RefGOManager* rgom = game->Find<game::RefGOManager>();
  std::string error;
  Container container;

  GrownField(int balls, bool awake, bool untilAsleep) : container(WideContainer(balls)) {
    app::Bot bot(*game);
    if (!bot.PlayLevels(1, error) || !bot.StartPlay(error)) return;  // the next level, its fill under way
    game::AllBallsManager& field = *rgom->AllBallsMgr;
    field.StartNewGame();
    Widen(container);
    game->engine().Service<platform::Physics2D>()->SetAllowSleeping(!awake);
    for (platform::Vec2 p : container.places) field.SpawnPlayerBall({p.x, p.y, 0});
    game->RunSeconds(awake ? 4.0 : 2.0);  // awake: calmer, so the copy starts where the game goes on
    // Until every ball sleeps (a ball asleep has no velocity at all): a pile
    // of 800 takes some 50 s. A count that stays the same a while says
    // nothing: the pile still shifts, and wakes what slept.
    for (int i = 0; untilAsleep && asleep() < field.AllBallMgrs.size(); ++i) {
      if (i == 90) {
        error = "the game's pile does not fall asleep in three minutes";
        return;
      }
      game->RunSeconds(2.0);
    }
    CopyPile(awake);
  }

  std::size_t asleep() const {
    std::size_t n = 0;
    for (const auto& ball : rgom->AllBallsMgr->AllBallMgrs)
      if (const auto* body = ball->GetComponent<platform::Rigidbody2D>())
        n += body->velocity() == platform::Vec2{} && body->angularVelocity() == 0;
    return n;
  }

  /// The floor's pile becomes the game's as it is now: places, sizes, which sleep.
  void CopyPile(bool awake) {
    container.places.clear();
    container.allowSleeping = !awake;
    for (const auto& ball : rgom->AllBallsMgr->AllBallMgrs) {
      const platform::Transform& t = ball->transform();
      const auto* circle = ball->GetComponent<platform::CircleCollider2D>();
      const auto* body = ball->GetComponent<platform::Rigidbody2D>();
      if (!circle || !body) continue;
      container.places.push_back(t.position().xy());
      const platform::Vec3 s = t.lossyScale();
      container.radii.push_back(circle->radius * std::max(std::fabs(s.x), std::fabs(s.y)));
      container.asleep.push_back(body->velocity() == platform::Vec2{} && body->angularVelocity() == 0);
      container.velocities.push_back(body->velocity());
    }
  }

  void Widen(const Container& c) {
    platform::Scene& s = game->scene();
    const float half = (c.wallTop - c.floorTop) * 0.5f;
    auto place = [&](const char* name, platform::Vec3 at, platform::Vec2 size) {
      platform::GameObject* o = s.Find(name);
      if (!o) return;
      if (auto* box = o->GetComponent<platform::BoxCollider2D>()) box->size = size;
      o->transform().SetPosition(at);
    };
    place("WallLeft", {-c.halfWidth - 0.25f, c.floorTop + half, 0}, {0.5f, 2 * half});
    place("WallRight", {c.halfWidth + 0.25f, c.floorTop + half, 0}, {0.5f, 2 * half});
    place("Floor", {0, c.floorTop - 0.25f, 0}, {2 * c.halfWidth + 1, 0.5f});
  }
};

// One at a time: the bigger ones are heavy. Each benchmark grows its own, so
// what one did to its field never shows in another's figure.
std::unique_ptr<GrownField> cachedField;
int cachedBalls = 0;
bool cachedAwake = false;
const char* cachedFor = nullptr;

GrownField& Grown(int balls, bool awake, const char* benchmark, bool untilAsleep) {
  if (!cachedField || cachedBalls != balls || cachedAwake != awake || cachedFor != benchmark) {
    cachedField.reset();
    cachedField = std::make_unique<GrownField>(balls, awake, untilAsleep);
    cachedBalls = balls;
    cachedAwake = awake;
    cachedFor = benchmark;
  }
  return *cachedField;
}

/// The grown field of `state`'s size and kind for `benchmark`, or none (the
/// run skipped with the reason). `asleep`: a pile that may sleep does so whole.
GrownField* GrownFor(benchmark::State& state, const char* benchmark, bool asleep = false) {
  const bool awake = state.range(1) != 0;
  GrownField& f = Grown(static_cast<int>(state.range(0)), awake, benchmark, asleep && !awake);
  if (f.error.empty()) return &f;
  state.SkipWithError(f.error.c_str());
  return nullptr;
}

/// Frames of the game's pile, then of the bare world's copy of it: the
/// two piles are in the same state (asleep, or awake in a world without sleep).
void BM_GrowthFrame(benchmark::State& state) {
  GrownField* f = GrownFor(state, "frame", true);
  if (!f) return;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    f->game->Step();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.counters["balls"] = static_cast<double>(f->rgom->AllBallsMgr->AllBallMgrs.size());
  state.counters["asleep"] = static_cast<double>(f->asleep());
}
BENCHMARK(BM_GrowthFrame)
    ->ArgNames({"balls", "awake"})
    ->Args({80, 0})->Args({800, 0})->Args({800, 1})->Args({8000, 1})
    ->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_GrowthPhysicsFloor(benchmark::State& state) {
  GrownField* f = GrownFor(state, "bare copy", true);  // grown as the frame's, then copied
  if (!f) return;
  PhysicsFloor floor(f->container);
  // The copy's contacts are new and wake its bodies: asleep, it settles again first.
  if (f->container.allowSleeping && !floor.Settle(3600)) {
    state.SkipWithError("the bare pile does not fall asleep");
    return;
  }
  for (auto _ : state) floor.Step();
}
BENCHMARK(BM_GrowthPhysicsFloor)
    ->ArgNames({"balls", "awake"})
    ->Args({80, 0})->Args({800, 0})->Args({800, 1})->Args({8000, 1})
    ->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_GroupSearch(benchmark::State& state) {
  GrownField* f = GrownFor(state, "group search");
  if (!f) return;
  const auto& balls = f->rgom->AllBallsMgr->AllBallMgrs;
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    game::BallManager* b = balls[i++ % balls.size()].get();
    found += b->CalcConnectedBalls().size();
  }
  state.counters["group"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GroupSearch)->ArgNames({"balls", "awake"})->Args({80, 0})->Args({800, 0})->Args({8000, 0})->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_HintPass(benchmark::State& state) {
  GrownField* f = GrownFor(state, "hint pass");
  if (!f) return;
  game::AllBallsManager& field = *f->rgom->AllBallsMgr;
  for (auto _ : state) field.UpdateHintHighlights(game::BallType::BallBlue);
  state.counters["groups"] = static_cast<double>(field.ConnectedBallMgrs.size());
}
BENCHMARK(BM_HintPass)->ArgNames({"balls", "awake"})->Args({80, 0})->Args({800, 0})->Args({8000, 0})->Unit(benchmark::kMillisecond)->MinTime(0.5);

// ------------------------------------------------------------- allocations

/// Counts heap allocations in the frames of play of levels 2 to 10 (the
/// first warms the pools), each level's starting frame included, and apart
/// the starting frames' own. With BALLPIT_ALLOC_SITES set, prints where they come from.
void BM_SteadyPlayAllocations(benchmark::State& state) {
  const bool sites = std::getenv("BALLPIT_ALLOC_SITES") != nullptr;
  ReleaseGrownField();
  for (auto _ : state) {
    PlayedGame g;
    std::uint64_t allocations = 0, frames = 0, framesWithAny = 0, startAllocations = 0;
    ClearRecordedSites();
    g.bot.SetFrameStep([&] {
      // A frame that starts the level counts too: its result is play.
      const bool starts = !g.InPlay();
      const std::size_t recorded = RecordedSiteCount();
      if (sites) StartRecordingSites();
      const std::uint64_t before = AllocationCount();
      g.game->Step();
      const std::uint64_t made = AllocationCount() - before;
      StopRecordingSites();
      if (starts && !g.InPlay()) {
        DropRecordedSitesFrom(recorded);  // between levels: the screens, not play
        return;
      }
      ++frames;
      allocations += made;
      framesWithAny += made > 0;
      if (starts) startAllocations += made;
    });
    if (!g.error.empty() || !g.bot.PlayLevels(9, g.error)) {
      state.SkipWithError(g.error.c_str());
      return;
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["frames_allocating"] = static_cast<double>(framesWithAny);
    state.counters["at_level_starts"] = static_cast<double>(startAllocations);
    if (sites)
      for (const std::string& line : RecordedSites(40)) std::fprintf(stderr, "alloc site: %s\n", line.c_str());
  }
}
BENCHMARK(BM_SteadyPlayAllocations)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

void ReleaseGrownField() { cachedField.reset(); }

}  // namespace bench

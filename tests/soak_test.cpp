// Soak: level after level with the bot. After the first levels the
// scene's objects outside the two pools (the object pool and the goal
// pictures' own) stay exactly the same, the pools stay within what one level
// can need at once, and heap and resident memory stay flat.
// CI plays 20 levels; `make soak` plays 200 (BALLPIT_SOAK_LEVELS).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/bot.h"
#include "app/game.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_frags_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/ref_go_manager.h"
#include "game/goals/goal_collect_efx.h"
#include "platform/local/local_analytics.h"
#include "tests/long_run.h"

namespace {

std::size_t SubtreeSize(const platform::GameObject& o) {
  std::size_t n = 1;
  for (std::size_t i = 0; i < o.childCount(); ++i) n += SubtreeSize(o.child(i));
  return n;
}

struct Sample {
  int level;
  std::size_t objects;      // every object in the scene
  std::size_t pooled;       // objects of the object pool, handed out or waiting
  std::size_t pooledRoots;  // pooled objects the pool counts (balls, the controller)
  std::size_t pictures;     // objects of the goal pictures' pools
  std::size_t heap;
  long residentKb;
  std::size_t others() const { return objects - pooled - pictures; }
};

Sample Measure(app::Game& game, int level) {
  Sample s{level, game.scene().ObjectCount(), 0, 0, 0, long_run::HeapInUse(), long_run::ResidentKb()};
  const platform::ObjectPool& pool = game.engine().pool();
  s.pooledRoots = pool.LiveCount() + pool.FreeCount();
  auto walk = [&](auto& self, const platform::GameObject& o) -> void {
    if (pool.IsLive(o) || (o.name() == "ObjectPool" && !o.parent())) {
      s.pooled += SubtreeSize(o);
      return;
    }
    if (o.GetComponent<game::GoalCollectEfxManager>()) {
      s.pictures += SubtreeSize(o) - 1;
      return;
    }
    for (std::size_t i = 0; i < o.childCount(); ++i) self(self, o.child(i));
  };
  for (const auto& root : game.scene().roots()) walk(walk, *root);
  return s;
}

// How far ASan's quarantine of freed blocks may raise resident memory.
long QuarantineKb() {
#if defined(BALLPIT_ASAN)
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string o = options ? options : "";
  const auto at = o.find("quarantine_size_mb=");
  return (at == std::string::npos ? 256 : std::atol(o.c_str() + at + 19)) * 1024;
#else
  return 0;
#endif
}

}  // namespace

TEST(SoakTest, ObjectsPoolsAndMemoryStayFlatOverManyLevels) {
  const int levels = long_run::EnvInt("BALLPIT_SOAK_LEVELS", 20);
  constexpr int kWarmUpLevels = 3;
  long_run::TempDir dir;
  app::GameOptions options;
  options.dataDir = dir.path().string();
  app::Game game(options);
  app::Bot bot(game);
  const auto& gsm = *game.Find<game::GameStateManager>();
  std::string error;
  ASSERT_TRUE(bot.Boot(error)) << error;

  // Sampled as each level starts (the field just emptied into the pool), once
  // no fragments of the last level's bursts are left.
  std::vector<Sample> samples;
  int maxRetries = 0, played = 0, won = 0;
  while (played < levels) {
    ASSERT_TRUE(bot.StartPlay(error)) << error;
    for (int i = 0; i < 120 && game.Find<game::BallFragsManager>(); ++i) game.Step();
    samples.push_back(Measure(game, played));
    const std::optional<app::LevelPlay> play = bot.Play(error);
    ASSERT_TRUE(play) << error;
    ++played;
    won += play->won;
    maxRetries = std::max(maxRetries, gsm.RetryCt);
  }
  ASSERT_GT(samples.size(), static_cast<std::size_t>(kWarmUpLevels));
  const Sample& warm = samples[kWarmUpLevels];
  const Sample& last = samples.back();
  std::printf("soak: %d levels (%d won); after level %d / at the end: objects %zu / %zu (pool %zu / %zu, pictures "
              "%zu / %zu), heap %zu / %zu bytes, resident %ld / %ld KiB\n",
              played, won, warm.level, warm.objects, last.objects, warm.pooled,
              last.pooled, warm.pictures, last.pictures, warm.heap, last.heap, warm.residentKb, last.residentKb);

  // The pool keeps one free list per template, each as long as the most
  // balls of that colour out at once: at most a level's starting fill, its
  // moves, the held ball; and the controller.
  const std::size_t ballsAtOnce = game::Constants::MaxBallStartCt + game::Constants::MovesCount + maxRetries + 2;
  const std::size_t poolBound = static_cast<std::size_t>(game::BallType::Count) * ballsAtOnce + 1;
  // Each ball collected for the goal flies as a picture for about a second.
  const std::size_t pictureBound = 2 * ballsAtOnce;
  for (std::size_t i = kWarmUpLevels; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    SCOPED_TRACE("level " + std::to_string(s.level));
    EXPECT_EQ(s.others(), warm.others()) << "objects outside the pools";
    EXPECT_LE(s.pooledRoots, poolBound);
    EXPECT_LE(s.pictures, pictureBound);
  }
  // The heap grows by the objects the pools added, a few keys per level
  // played (stars, the analytics line kept in memory), and nothing else.
  const std::size_t since = static_cast<std::size_t>(last.level - warm.level);
  const std::size_t addedToPools = last.pooled - warm.pooled + last.pictures - warm.pictures;
  EXPECT_LE(last.heap, warm.heap + 64 * 1024 + since * 1024 + addedToPools * 4 * 1024);
  EXPECT_LE(last.residentKb, warm.residentKb + 4 * 1024 + QuarantineKb());
}

TEST(SoakTest, AnalyticsKeepsOnlyTheLatestLinesInMemory) {
  platform::LocalAnalytics analytics;
  const std::size_t n = platform::LocalAnalytics::kKeptLines + 500;
  for (std::size_t i = 0; i < n; ++i)
    analytics.ProgressionEvent(platform::ProgressionStatus::Start, "Level_" + std::to_string(i));
  ASSERT_EQ(analytics.lines().size(), platform::LocalAnalytics::kKeptLines);
  EXPECT_NE(analytics.lines().front().find("Level_500\""), std::string::npos) << analytics.lines().front();
  EXPECT_NE(analytics.lines().back().find("Level_" + std::to_string(n - 1) + "\""), std::string::npos);
}

TEST(SoakTest, AGameOfEightThousandBallsGivesItsMemoryBackWhenItGoes) {
  auto play = [](int balls) {
    auto game = app::Game::InMemory();
    app::Bot bot(*game);
    std::string error;
    ASSERT_TRUE(bot.Boot(error) && bot.StartPlay(error)) << error;
    game::AllBallsManager& field = *game->Find<game::RefGOManager>()->AllBallsMgr;
    for (int i = 0; i < balls; ++i)
      field.SpawnPlayerBall({static_cast<float>(i % 100) - 50, 10 + static_cast<float>(i / 100), 0});
    game->RunFrames(5);
    if (balls > 1000)
      std::printf("memory: %zu bytes of heap, %ld KiB resident with %d balls\n", long_run::HeapInUse(),
                  long_run::ResidentKb(), balls);
  };
  play(0);  // what only the first game in a process costs
  const std::size_t heapBefore = long_run::HeapInUse();
  const long before = long_run::ResidentKb();
  play(8000);
  const std::size_t heapAfter = long_run::HeapInUse();
  const long after = long_run::ResidentKb();
  std::printf("memory: %zu / %zu bytes of heap, %ld / %ld KiB resident before / after\n", heapBefore, heapAfter,
              before, after);
  // The blocks the pools kept are freed (the heap's count), and their pages
  // go back to the system (resident; a sanitizer keeps freed memory to itself).
  EXPECT_LE(heapAfter, heapBefore + 256 * 1024);
#if !defined(BALLPIT_ASAN)
  EXPECT_LE(after, before + 2 * 1024);
#endif
}

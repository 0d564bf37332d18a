// Store faults while the game runs: a data folder it cannot write, a full
// disk, the store file replaced by garbage, the process killed mid-level.
// Each ends with a clear log line (where there is a fault to see), the game
// playing on, and nothing already written lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "app/bot.h"
#include "app/game.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/constants.h"
#include "platform/core/log.h"
#include "platform/store/settings_store.h"
#include "tests/long_run.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<app::Game> GameIn(const fs::path& dir) {
  app::GameOptions options;
  options.dataDir = dir.string();
  return std::make_unique<app::Game>(options);
}

/// Plays until `won` more levels are won; false if that takes too many plays.
bool Win(app::Bot& bot, int won) {
  const int goal = bot.levelsWon() + won;
  std::string error;
  for (int i = 0; i < 40 && bot.levelsWon() < goal; ++i)
    if (!bot.PlayLevels(1, error)) {
      ADD_FAILURE() << error;
      return false;
    }
  return bot.levelsWon() >= goal;
}

int Cleared(app::Game& game) { return game.Find<game::AllLevelsManager>()->MaxUnlockedLevelIdx; }

/// Runs `body` in a child process; its exit code (or 128 + the signal).
int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct StoreFaultTest : ::testing::Test {
  long_run::TempDir dir;
  fs::path File() const { return dir.path() / "settings.sqlite3"; }
  void SetUp() override {
    platform::Log::StartCapture();
    platform::Log::SetPrintLevel(platform::LogLevel::Error);
  }
  void TearDown() override {
    platform::Log::StopCapture();
    platform::Log::SetPrintLevel(platform::LogLevel::Info);
  }
};

}  // namespace

TEST_F(StoreFaultTest, ReadOnlyDataFolderPlaysOnInMemoryFromTheStoredProgressAndLeavesTheFileAlone) {
  {  // A first session wins a level.
    auto game = GameIn(dir.path());
    app::Bot bot(*game);
    ASSERT_TRUE(Win(bot, 1));
  }
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                  fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
  fs::permissions(dir.path().parent_path(), fs::perms::others_exec, fs::perm_options::add);
  // As root the folder's mode would not count: the child plays as "nobody".
  const int code = InChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
    platform::Log::StartCapture();
    auto game = GameIn(dir.path());
    app::Bot bot(*game);
    if (platform::Log::CountContaining("settings are kept in memory only") == 0) return 4;
    if (Cleared(*game) != 1) return 6;  // the first session's progress is read
    if (!Win(bot, 1) || Cleared(*game) != 2) return 5;  // and goes on in memory
    return 0;
  });
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(code, 0) << "3: could not drop to nobody; 4: no log line; 5: the game did not go on; "
                        "6: the stored progress was not read";
  EXPECT_EQ(platform::SqliteSettingsStore(dir.path()).GetInt(game::Constants::PPLevelClearedKey), 1)
      << "the first session's progress is still in the file";
}

TEST_F(StoreFaultTest, FullDiskKeepsChangesInMemoryAndSavesThemOnceThereIsRoom) {
  const int code = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    platform::Log::StartCapture();
    auto game = GameIn(dir.path());
    app::Bot bot(*game);
    if (!Win(bot, 1)) return 3;
    struct rlimit full {1, RLIM_INFINITY};  // no file may grow past its first byte: the disk is full
    ::setrlimit(RLIMIT_FSIZE, &full);
    if (!Win(bot, 1) || Cleared(*game) < 2) return 4;  // the game goes on
    if (platform::Log::CountContaining("could not save settings") == 0) return 5;
    struct rlimit room {RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &room);
    if (!Win(bot, 1)) return 6;  // the next write saves what waited in memory
    return 0;
  });
  EXPECT_EQ(code, 0) << "3, 4, 6: a level was not won; 5: no log line";
  platform::SqliteSettingsStore store(dir.path());
  EXPECT_GE(store.GetInt(game::Constants::PPLevelClearedKey), 3);
  EXPECT_TRUE(store.HasKey(game::AllStarsManager::GetKeyForLvlIdx(1))) << "the level won on a full disk";
}

TEST_F(StoreFaultTest, StoreFileReplacedByGarbageWhileRunningLosesNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> wreck;
    bool seen;  // whether the store meets the fault (and says so)
  };
  const Case cases[] = {
      {"a new file in its place",
       [](const fs::path& file) {
         std::ofstream(file.string() + ".new", std::ios::binary) << std::string(6000, 'g');
         fs::rename(file.string() + ".new", file);
       },
       true},
      {"garbage over its bytes",
       [](const fs::path& file) {
         std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << std::string(8192, 'g');
       },
       // Where the write-ahead log holds the pages the garbage hit, SQLite
       // reads them from there and writes them back; where it does not, the
       // next write finds the file damaged and writes it again from memory.
       // Nothing is lost either way; whether a line says so depends on which.
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long_run::TempDir caseDir;
    platform::Log::StartCapture();
    auto game = GameIn(caseDir.path());
    app::Bot bot(*game);
    ASSERT_TRUE(Win(bot, 1));
    c.wreck(caseDir.path() / "settings.sqlite3");
    ASSERT_TRUE(Win(bot, 1)) << "the game goes on";
    if (c.seen) {
      EXPECT_GT(platform::Log::CountContaining("was deleted or replaced"), 0) << "a line says what happened";
    }
    game.reset();
    platform::SqliteSettingsStore store(caseDir.path());
    EXPECT_GE(store.GetInt(game::Constants::PPLevelClearedKey), 2) << "the progress before and after";
    EXPECT_TRUE(store.HasKey(game::AllStarsManager::GetKeyForLvlIdx(0))) << "the first level's stars, written before";
    EXPECT_EQ(store.GetInt(game::Constants::PPLaunchCount), 1) << "the launch count, written first of all";
  }
}

TEST_F(StoreFaultTest, KilledMidLevelKeepsWhatWasWrittenAndPlaysOn) {
  const int code = InChild([&] {
    auto game = GameIn(dir.path());
    app::Bot bot(*game);
    if (!Win(bot, 2)) return 3;
    std::string error;
    if (!bot.StartPlay(error)) return 4;
    int frames = 0;
    bot.SetFrameStep([&] {
      game->Step();
      if (++frames == 300) ::kill(::getpid(), SIGKILL);  // well into the next level, drops made
    });
    bot.Play(error);
    return 5;
  });
  ASSERT_EQ(code, 128 + SIGKILL);
  platform::Log::StartCapture();
  auto game = GameIn(dir.path());
  EXPECT_EQ(Cleared(*game), 2) << "both wins were stored";
  EXPECT_EQ(game->store().GetInt(game::Constants::PPLaunchCount), 2);
  for (int level : {0, 1}) EXPECT_TRUE(game->store().HasKey(game::AllStarsManager::GetKeyForLvlIdx(level)));
  app::Bot bot(*game);
  ASSERT_TRUE(Win(bot, 1)) << "the game plays on";
  EXPECT_EQ(Cleared(*game), 3);
}

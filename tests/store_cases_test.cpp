// The player's progress against whatever stands in the store's way at start:
// a lock held by another program, a table of another shape, a full disk, odd
// values typed in by hand. Each case starts a real game on a real SQLite file:
// the game starts from the progress in the file, plays a level, and once the
// obstacle is gone the session's changes are in the file.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/bot.h"
#include "app/game.h"
#include "app/runner.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/leaderboard/leaderboard_manager.h"
#include "platform/core/log.h"
#include "platform/store/settings_store.h"
#include "tests/store_file.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_harness::TempDir;

using store_file::IntegrityCheck;
using store_file::Sql;
using store_file::Stored;

/// Something in the store's way; `clear` takes it away.
struct Obstacle {
  std::function<void()> clear = [] {};
};

/// Another program holding the file's lock: runs `sql` in a child process and
/// keeps the connection `holdMs` milliseconds (-1: until cleared).
Obstacle Locker(const fs::path& file, std::string sql, int holdMs) {
  int ready[2], release[2];
  if (::pipe(ready) != 0 || ::pipe(release) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(release[1]);  // the parent's closing it is the release
    sqlite3* db = nullptr;
    const bool locked = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const char byte = locked ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
    pollfd until{release[0], POLLIN, 0};
    ::poll(&until, 1, holdMs);
    ::_exit(0);  // the system drops the locks
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  EXPECT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'y') << "the other program took its lock: " << sql;
  ::close(ready[0]);
  return {[child, fd = release[1]] {
    ::close(fd);
    int status = 0;
    ::waitpid(child, &status, 0);
  }};
}

/// A full disk: no file of this process may grow past its first byte.
Obstacle FullDisk() {
  ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
  const rlimit full{1, RLIM_INFINITY};
  ::setrlimit(RLIMIT_FSIZE, &full);
  return {[] {
    const rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &room);
  }};
}

/// The progress every case starts from, as a game left it.
constexpr int kCleared = 4, kLaunches = 6, kTotal = 120;

void StoreProgress(const fs::path& dir) {
  platform::SqliteSettingsStore store(dir);
  store.SetInt(game::Constants::PPLevelClearedKey, kCleared);
  store.SetInt(game::Constants::PPLaunchCount, kLaunches);
  store.SetInt("pp_total_score", kTotal);
  store.SetInt("pp_high_score", 40);
  for (int level = 0; level < kCleared; ++level) store.SetInt(game::AllStarsManager::GetKeyForLvlIdx(level), 2);
}

struct StoreCase {
  const char* name;
  /// Run on the file before the game starts (schema, values).
  std::string sql;
  std::function<Obstacle(const fs::path& file)> block;
  /// The highest unlocked level index and the launch count the game starts from.
  int startCleared;
  int storedLaunches;
  /// "pp_levels_cleared", "pp_launch_count" and "pp_total_score" in the file
  /// at the end; empty: what the game holds.
  std::string fileCleared = {}, fileLaunches = {}, fileTotal = {};
  /// The keys the obstacle does not concern are saved while it stands.
  bool othersSavedMeanwhile = false;
  /// A log line said exactly once.
  std::string saidOnce = {};
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

Obstacle None(const fs::path&) { return {}; }

const std::string kRollback = "PRAGMA journal_mode=DELETE;";
const std::string kExclusiveMode = "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;";

const StoreCase kCases[] = {
    {"LockedOneSecondInRollbackMode", kRollback,
     [](const fs::path& f) { return Locker(f, "BEGIN EXCLUSIVE", 1000); }, kCleared, kLaunches},
    {"LockedOneSecondInWalMode", "", [](const fs::path& f) { return Locker(f, "BEGIN EXCLUSIVE", 1000); }, kCleared,
     kLaunches},
    {"ExclusiveLockingModeOneSecond", "", [](const fs::path& f) { return Locker(f, kExclusiveMode, 1000); },
     kCleared, kLaunches},
    {"ExclusiveLockingModeInRollbackModeOneSecond", kRollback,
     [](const fs::path& f) { return Locker(f, kExclusiveMode, 1000); }, kCleared, kLaunches},
    {"ExclusiveLockingModeUntilAfterTheLevel", "", [](const fs::path& f) { return Locker(f, kExclusiveMode, -1); },
     kCleared, kLaunches, "", "", "", false, "is busy"},
    {"TableWithoutAUniqueKey",
     "ALTER TABLE prefs RENAME TO old; CREATE TABLE prefs(key, value); "
     "INSERT INTO prefs SELECT key, value FROM old; DROP TABLE old;",
     None, kCleared, kLaunches, "", "", "", true},
    {"PrefsIsAView", "ALTER TABLE prefs RENAME TO data; CREATE VIEW prefs AS SELECT key, value FROM data;",
     [](const fs::path& f) {
       return Obstacle{[f] { Sql(f, "DROP VIEW prefs; ALTER TABLE data RENAME TO prefs;"); }};
     },
     kCleared, kLaunches},
    {"WalNameTakenByAFolder", "",
     [](const fs::path& f) {
       fs::create_directory(f.string() + "-wal");
       return Obstacle{[f] { fs::remove(f.string() + "-wal"); }};
     },
     kCleared, kLaunches},
    {"FullDiskAtLaunch", "", [](const fs::path&) { return FullDisk(); }, kCleared, kLaunches},
    {"NegativeValues",
     "UPDATE prefs SET value = -5 WHERE key = 'pp_levels_cleared'; "
     "UPDATE prefs SET value = -2147483648 WHERE key = 'pp_launch_count'; "
     "UPDATE prefs SET value = -7 WHERE key = 'pp_total_score'; UPDATE prefs SET value = -1 WHERE key = 'pp_high_score';",
     None, 0, 0, "1", "1", "", true},
    {"MinusInfinity", "UPDATE prefs SET value = -9e999 WHERE key = 'pp_levels_cleared';", None, 0, kLaunches, "1"},
    {"ValuesAtTheIntMaximum",
     "UPDATE prefs SET value = 2147483647 WHERE key IN ('pp_levels_cleared', 'pp_launch_count', 'pp_total_score', "
     "'pp_high_score'); INSERT INTO prefs VALUES('pp_stars_9999998', 99);",
     None, game::AllLevelsManager::MaxLevelIdx, INT_MAX, "2147483647", "2147483647", "2147483647"},
    {"ValuesBeyondTheIntRange", "UPDATE prefs SET value = 1e30 WHERE key = 'pp_levels_cleared';"
     "UPDATE prefs SET value = 99999999999 WHERE key = 'pp_launch_count';",
     None, game::AllLevelsManager::MaxLevelIdx, INT_MAX, "1.0e+30", "99999999999"},
    {"NumbersStoredAsText",
     "UPDATE prefs SET value = '3' WHERE key = 'pp_levels_cleared'; "
     "UPDATE prefs SET value = '12' WHERE key = 'pp_launch_count'; "
     "UPDATE prefs SET value = 'lots' WHERE key = 'pp_total_score';",
     None, 3, 12, "4", "13", "lots", true, "key 'pp_total_score' holds no number"},
    {"KeyRefusedByATrigger",
     "CREATE TRIGGER refuse BEFORE INSERT ON prefs WHEN NEW.key = 'pp_total_score' "
     "BEGIN SELECT RAISE(ABORT, 'the total is read-only'); END; "
     "CREATE TRIGGER refuseUpdate BEFORE UPDATE ON prefs WHEN NEW.key = 'pp_total_score' "
     "BEGIN SELECT RAISE(ABORT, 'the total is read-only'); END;",
     [](const fs::path& f) { return Obstacle{[f] { Sql(f, "DROP TRIGGER refuse; DROP TRIGGER refuseUpdate;"); }}; }, kCleared, kLaunches, "",
     "", "", true, "refuses the value of key 'pp_total_score'"},
    // A trigger that drops a write without an error leaves the row it would
    // have changed; the won level's new stars key waits for it to go.
    {"InsertsDroppedByATrigger", "CREATE TRIGGER drop_new BEFORE INSERT ON prefs BEGIN SELECT RAISE(IGNORE); END;",
     [](const fs::path& f) { return Obstacle{[f] { Sql(f, "DROP TRIGGER drop_new;"); }}; }, kCleared, kLaunches, "", "",
     "", true, "refuses the value of key 'pp_stars_000004' (a trigger drops the write)"},
    {"UpdatesDroppedByATrigger",
     "CREATE TRIGGER keep_total BEFORE UPDATE ON prefs WHEN OLD.key = 'pp_total_score' BEGIN SELECT RAISE(IGNORE); END;",
     [](const fs::path& f) { return Obstacle{[f] { Sql(f, "DROP TRIGGER keep_total;"); }}; }, kCleared, kLaunches, "",
     "", "", true, "refuses the value of key 'pp_total_score'"},
};

class StoreCasesTest : public testing::TestWithParam<StoreCase> {
 protected:
  void SetUp() override {
    platform::Log::StartCapture();
    platform::Log::SetPrintLevel(platform::LogLevel::Error);
  }
  void TearDown() override {
    platform::Log::StopCapture();
    platform::Log::SetPrintLevel(platform::LogLevel::Info);
  }
  TempDir dir_;
};

/// Plays until one more level is won.
bool WinOne(app::Bot& bot) {
  const int goal = bot.levelsWon() + 1;
  std::string error;
  for (int i = 0; i < 40 && bot.levelsWon() < goal; ++i)
    if (!bot.PlayLevels(1, error)) {
      ADD_FAILURE() << error;
      return false;
    }
  return bot.levelsWon() >= goal;
}

}  // namespace

TEST_P(StoreCasesTest, TheGameStartsFromTheFilesProgressAndItsChangesLandOnceTheWayIsClear) {
  const StoreCase& c = GetParam();
  const fs::path file = dir_.path() / "settings.sqlite3";
  StoreProgress(dir_.path());
  if (!c.sql.empty()) Sql(file, c.sql);
  Obstacle obstacle = c.block(file);

  app::GameOptions options;
  options.dataDir = dir_.path().string();
  auto game = std::make_unique<app::Game>(options);
  auto* levels = game->Find<game::AllLevelsManager>();
  EXPECT_EQ(levels->MaxUnlockedLevelIdx, c.startCleared) << "the progress in the file";
  EXPECT_EQ(game->Find<game::GameStateManager>()->LaunchCount, c.storedLaunches == INT_MAX ? INT_MAX : c.storedLaunches + 1);
  app::Bot bot(*game);
  ASSERT_TRUE(WinOne(bot));
  const int level = levels->CurLevelIdx;
  EXPECT_EQ(levels->MaxUnlockedLevelIdx, std::min(c.startCleared + 1, game::AllLevelsManager::MaxLevelIdx));
  if (c.othersSavedMeanwhile) {
    EXPECT_EQ(Stored(file, game::Constants::PPLevelClearedKey), std::to_string(c.startCleared + 1));
  }

  obstacle.clear();
  std::ostringstream err;
  ASSERT_TRUE(game->SaveBeforeExit(err)) << err.str();
  const int total = game->Find<game::LeaderboardManager>()->TotalScore;
  const int launches = game->Find<game::GameStateManager>()->LaunchCount;
  game.reset();

  auto orGame = [](const std::string& expected, int held) { return expected.empty() ? std::to_string(held) : expected; };
  EXPECT_EQ(Stored(file, game::Constants::PPLevelClearedKey), orGame(c.fileCleared, std::min(c.startCleared + 1, game::AllLevelsManager::MaxLevelIdx)));
  EXPECT_EQ(Stored(file, game::Constants::PPLaunchCount), orGame(c.fileLaunches, launches));
  EXPECT_EQ(Stored(file, "pp_total_score"), orGame(c.fileTotal, total));
  EXPECT_NE(Stored(file, game::AllStarsManager::GetKeyForLvlIdx(level)), "") << "the won level's stars";
  if (!c.saidOnce.empty()) {
    EXPECT_EQ(platform::Log::CountContaining(c.saidOnce), 1) << c.saidOnce;
  }
  EXPECT_NE(Stored(file, "pp_high_score"), "") << "no progress key is lost";
  EXPECT_EQ(IntegrityCheck(file), "ok");
  const int troubles = platform::Log::CountContaining("could not save settings");
  EXPECT_LE(troubles, 1) << "said once";
  EXPECT_EQ(platform::Log::CountContaining("saved to " + file.string() + " again"), troubles) << "and once saved again";
}

INSTANTIATE_TEST_SUITE_P(Obstacles, StoreCasesTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

TEST(StoreAtExitTest, ChangesStillUnsavedAtTheEndAreNamedAndTheRunFails) {
  platform::Log::StartCapture();
  platform::Log::SetPrintLevel(platform::LogLevel::Error);
  TempDir dir;
  StoreProgress(dir.path());
  Obstacle locked = Locker(dir.path() / "settings.sqlite3", kExclusiveMode, -1);
  app::CommandLine cl;
  cl.headless = true;
  cl.dataDir = dir.path().string();
  cl.frames = 10;
  std::ostringstream out, err;
  EXPECT_EQ(app::RunHeadless(cl, out, err), app::kExitGameFailed);
  EXPECT_NE(err.str().find("settings change(s) could not be saved to " + (dir.path() / "settings.sqlite3").string() +
                           ": music_volume pp_launch_count sfx_volume"),
            std::string::npos)
      << err.str();
  locked.clear();
  EXPECT_EQ(Stored(dir.path() / "settings.sqlite3", game::Constants::PPLaunchCount), std::to_string(kLaunches))
      << "what was in the file stays";
  platform::Log::StopCapture();
  platform::Log::SetPrintLevel(platform::LogLevel::Info);
}

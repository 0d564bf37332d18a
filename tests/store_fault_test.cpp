// Store faults while the game runs: a data folder it cannot write, a full
// disk, the store file replaced by garbage, the process killed mid-level.
// Each ends with a clear log line (where there is a fault to see), the game
// playing on, and nothing already written lost.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "app/bot.h"
#include "app/game.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/constants.h"
#include "platform/core/log.h"
#include "platform/store/settings_store.h"
#include "tests/long_run.h"
#include "tests/store_file.h"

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

using store_file::IntegrityCheck;
using store_file::Stored;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

platform::SqliteSettingsStore& FileStore(app::Game& game) {
  return dynamic_cast<platform::SqliteSettingsStore&>(game.store());
}

// As root a file's mode does not count: the caller goes on as "nobody".
bool DropToNobody() { return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0); }

/// Runs frames until `done` or `seconds` of wall time (a bound only: the
/// store paces its tries by the clock it has).
bool StepUntil(app::Game& game, double seconds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) game.Step();
  return done();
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
  EXPECT_EQ(IntegrityCheck(File()), "ok");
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
  EXPECT_EQ(IntegrityCheck(File()), "ok");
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
    EXPECT_EQ(IntegrityCheck(caseDir.path() / "settings.sqlite3"), "ok");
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
  EXPECT_EQ(IntegrityCheck(File()), "ok");
}

// A save whose COMMIT fails on a full disk (a file-size limit: the log cannot
// grow) is kept: tried again until it lands once there is room, with no other
// write, or named at the end when there never is. Every key the level on the
// full disk wrote is checked, not only those the next win would write again.
TEST_F(StoreFaultTest, ASaveWhoseCommitFailsOnAFullDiskIsKeptTriedUntilItLandsAndNamedAtTheEnd) {
  for (const bool room : {true, false}) {
    SCOPED_TRACE(room ? "room comes back" : "the disk stays full");
    long_run::TempDir caseDir;
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const int code = InChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      platform::Log::StartCapture();
      auto game = GameIn(caseDir.path());
      app::Bot bot(*game);
      if (!Win(bot, 1)) return 3;
      const rlimit full{1, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &full);
      if (!Win(bot, 1)) return 4;
      const std::vector<std::string> waiting = FileStore(*game).UnsavedKeys();
      for (const std::string& key : {std::string(game::Constants::PPLevelClearedKey),
                                     game::AllStarsManager::GetKeyForLvlIdx(1), std::string("pp_total_score")})
        if (std::find(waiting.begin(), waiting.end(), key) == waiting.end()) return 5;
      // Tried again and again while the disk stays full, said once.
      StepUntil(*game, 1.2, [] { return false; });
      if (FileStore(*game).UnsavedKeys() != waiting) return 6;
      if (platform::Log::CountContaining("could not save settings") != 1) return 7;
      std::string values;
      for (const std::string& key : waiting)  // the journal is rows, not a key: what the level logged
        if (key != "journal") values += key + " " + std::to_string(game->store().GetInt(key)) + "\n";
      if (::write(said[1], values.data(), values.size()) != static_cast<ssize_t>(values.size())) return 8;
      if (room) {
        const rlimit roomy{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &roomy);
        if (!StepUntil(*game, 10, [&] { return FileStore(*game).UnsavedKeys().empty(); })) return 9;
        return 0;
      }
      std::ostringstream err;
      if (game->SaveBeforeExit(err)) return 10;
      for (const std::string& key : waiting)
        if (err.str().find(" " + key) == std::string::npos) return 11;
      return 0;
    });
    ::close(said[1]);
    std::string values;
    char buf[512];
    for (ssize_t n; (n = ::read(said[0], buf, sizeof buf)) > 0;) values.append(buf, static_cast<size_t>(n));
    ::close(said[0]);
    EXPECT_EQ(code, 0) << "3, 4: a level was not won; 5: a key the level wrote is not waiting; 6: the disk was "
                          "full and yet it left; 7: not said once; 9: not saved once there was room; 10, 11: not "
                          "named at the end";
    const fs::path file = caseDir.path() / "settings.sqlite3";
    std::istringstream lines(values);
    std::string key, value;
    int keys = 0;
    while (lines >> key >> value) {
      ++keys;
      if (room) {
        EXPECT_EQ(Stored(file, key), value) << key << " landed";
      } else {
        EXPECT_NE(Stored(file, key), value) << key << " never landed";
      }
    }
    EXPECT_GE(keys, 3);
    EXPECT_EQ(Stored(file, game::Constants::PPLevelClearedKey), room ? "2" : "1") << "its highest written";
    EXPECT_EQ(IntegrityCheck(file), "ok");
  }
}

// A sync or backup tool renames another file over the store while the game
// runs: the game takes it as found; the log of the old file never touches it,
// and the progress is raised into it, never lowered.
TEST_F(StoreFaultTest, AFileRenamedOverTheStoreIsTakenAsFoundAndProgressIsOnlyRaisedIntoIt) {
  {
    auto game = GameIn(dir.path());
    app::Bot bot(*game);
    ASSERT_TRUE(Win(bot, 1));
  }
  auto game = GameIn(dir.path());
  app::Bot bot(*game);
  ASSERT_TRUE(Win(bot, 1));
  long_run::TempDir elsewhere;
  {
    platform::SqliteSettingsStore theirs(elsewhere.path());
    theirs.SetInt(game::Constants::PPLevelClearedKey, 500);
    theirs.SetInt("pp_total_score", 999999);
    theirs.SetInt("pp_high_score", 99999);
    theirs.SetInt(game::Constants::PPLaunchCount, 1000);
    for (int level = 0; level < 500; ++level) theirs.SetInt(game::AllStarsManager::GetKeyForLvlIdx(level), 3);
  }
  fs::rename(elsewhere.path() / "settings.sqlite3", File());
  ASSERT_TRUE(Win(bot, 1));
  std::ostringstream err;
  EXPECT_TRUE(game->SaveBeforeExit(err)) << err.str();
  game.reset();
  EXPECT_EQ(platform::Log::CountContaining("was deleted or replaced"), 1);
  EXPECT_EQ(IntegrityCheck(File()), "ok");
  EXPECT_EQ(Stored(File(), game::Constants::PPLevelClearedKey), "500");
  EXPECT_GT(std::stoi("0" + Stored(File(), "pp_total_score")), 999999) << "the win's score added to the new file's";
  EXPECT_EQ(Stored(File(), "pp_high_score"), "99999");
  EXPECT_EQ(Stored(File(), game::Constants::PPLaunchCount), "1000");
  for (int level : {0, 1, 2, 499}) EXPECT_EQ(Stored(File(), game::AllStarsManager::GetKeyForLvlIdx(level)), "3") << level;
  EXPECT_NE(Stored(File(), "music_volume"), "") << "what the new file lacked is written from memory";
}

// A settings file this user may not open (its mode, another owner) is left as
// it is: the game says why, plays from memory (from the file where it can be
// read) and names at the end what it could not save.
TEST_F(StoreFaultTest, AFileThisUserMayNotOpenIsLeftAloneAndWhatWasNotSavedIsNamedAtTheEnd) {
  struct Case {
    const char* name;
    fs::perms mode;
    bool readable;  // by the player: the game starts from its progress
    bool byAnotherUser;  // only root can make one
  };
  const Case cases[] = {
      {"mode 000", fs::perms::none, false, false},
      {"another user's, 0600", fs::perms::owner_read | fs::perms::owner_write, false, true},
      {"another user's, 0644", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.byAnotherUser && ::geteuid() != 0) continue;  // a file of another user needs root to make
    long_run::TempDir caseDir;
    const fs::path file = caseDir.path() / "settings.sqlite3";
    {
      auto game = GameIn(caseDir.path());
      app::Bot bot(*game);
      ASSERT_TRUE(Win(bot, 1));
    }
    fs::permissions(caseDir.path(), fs::perms::all);
    fs::permissions(file, c.mode);
    const std::string before = Bytes(file);
    const int code = InChild([&] {
      if (!DropToNobody()) return 3;
      platform::Log::StartCapture();
      auto game = GameIn(caseDir.path());
      if (platform::Log::CountContaining("Permission denied") + platform::Log::CountContaining("may not write") == 0)
        return 4;
      if (Cleared(*game) != (c.readable ? 1 : 0)) return 5;
      app::Bot bot(*game);
      if (!Win(bot, 1)) return 6;
      std::ostringstream err;
      if (game->SaveBeforeExit(err) || err.str().find(game::Constants::PPLevelClearedKey) == std::string::npos)
        return 7;
      return 0;
    });
    EXPECT_EQ(code, 0) << "3: could not drop to nobody; 4: not said why; 5: not the file's progress; 6: no win; "
                          "7: the end does not name what was not saved";
    EXPECT_EQ(fs::status(file).permissions(), c.mode) << "left as it is";
    EXPECT_TRUE(Bytes(file) == before) << "left as it is";
    EXPECT_FALSE(fs::exists(file.string() + ".corrupt-1")) << "not set aside";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(IntegrityCheck(file), "ok");
    EXPECT_EQ(Stored(file, game::Constants::PPLevelClearedKey), "1");
  }
}

// Nowhere to save: the game says so at the start and fails at the end, naming
// what it could not save.
TEST_F(StoreFaultTest, NowhereToSaveIsSaidAtTheStartAndTheEndFails) {
  const fs::path aFile = dir.path() / "a-file";
  std::ofstream(aFile) << "in the way";
  const fs::path readOnly = dir.path() / "read-only";
  fs::create_directories(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  fs::permissions(dir.path().parent_path(), fs::perms::others_exec, fs::perm_options::add);
  struct Case {
    const char* name;
    std::string dataDir;
    const char* xdg;   // null: unset
    const char* home;  // null: unset
    bool rootOnly;     // as another user, it would find a real home
  };
  const Case cases[] = {
      {"--data-dir names a file", aFile.string(), nullptr, readOnly.c_str(), false},
      {"XDG_DATA_HOME names a file", "", aFile.c_str(), readOnly.c_str(), false},
      {"a read-only folder", readOnly.string(), nullptr, readOnly.c_str(), false},
      {"a read-only HOME", "", nullptr, readOnly.c_str(), false},
      {"HOME unset", "", nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rootOnly && ::geteuid() != 0) continue;
    const int code = InChild([&] {
      if (!DropToNobody()) return 3;
      c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
      c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
      platform::Log::StartCapture();
      app::GameOptions options;
      options.dataDir = c.dataDir;
      app::Game game(options);
      if (platform::Log::CountContaining("settings are kept in memory only and will not be saved") != 1) return 4;
      game.RunFrames(10);
      std::ostringstream err;
      if (game.SaveBeforeExit(err) || err.str().find(game::Constants::PPLaunchCount) == std::string::npos) return 5;
      return 0;
    });
    EXPECT_EQ(code, 0) << "3: could not drop to nobody; 4: not said once at the start; 5: the end does not fail "
                          "naming what was not saved";
  }
  EXPECT_TRUE(fs::is_empty(readOnly)) << "nothing written there";
}

// The write-ahead log stays small: a small store keeps working on a 64 KiB
// disk, across levels and starts.
TEST_F(StoreFaultTest, ASmallStoreKeepsWorkingOnA64KibDisk) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a 64 KiB tmpfs needs root";
  const int code = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=64k") != 0)
      return 20;
    platform::Log::StartCapture();
    for (int start = 0; start < 2; ++start) {
      auto game = GameIn(dir.path());
      app::Bot bot(*game);
      if (!Win(bot, 5)) return 3;
      std::ostringstream err;
      if (!game->SaveBeforeExit(err)) return 4;
    }
    if (platform::Log::CountContaining("could not save") != 0) return 5;
    if (IntegrityCheck(File()) != "ok") return 6;
    if (Stored(File(), game::Constants::PPLevelClearedKey) != "10") return 7;
    return 0;
  });
  if (code == 20) GTEST_SKIP() << "cannot mount a tmpfs here (no private mount namespace or no tmpfs)";
  EXPECT_EQ(code, 0) << "3: a level was not won; 4: not saved at the end; 5: a save failed; 6: the file is "
                        "damaged; 7: the progress is not in the file";
}

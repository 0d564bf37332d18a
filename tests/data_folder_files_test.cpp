// The files beside the store: the data folder's lock, which lets a game start
// only when it surely holds the folder alone, and the analytics log, which
// only ever takes whole lines, in a regular file of bounded size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/local/local_analytics.h"
#include "platform/store/settings_store.h"
#include "tests/program_run.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using testing_harness::ProgramRun;

constexpr uid_t kPlayer = 65534;  // nobody: who plays when the tests run as root

std::string Text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

int LinesWith(const std::string& text, const std::string& needle) {
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
  return n;
}

int LineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

/// A data folder and the game run on it as a player runs it: when the tests
/// run as root, as an unprivileged user, since root passes every permission
/// check. A run that hangs ends after a minute (exit 124).
struct Folder {
  testing_harness::TempDir temp;
  fs::path data = temp.path() / "data";
  bool root = ::geteuid() == 0;

  Folder() {
    fs::create_directories(data);
    GivePlayer(temp.path());
    GivePlayer(data);
  }
  void GivePlayer(const fs::path& p) const {
    if (root) {
      EXPECT_EQ(::lchown(p.c_str(), kPlayer, kPlayer), 0) << p;
    }
  }
  /// `env` ("NAME=value ...") and then how the game is started.
  std::string Prefix(const std::string& env) const {
    return env + (root ? " setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
  }
  std::string Args(const std::string& args) const { return args + " --data-dir '" + data.string() + "'"; }
  ProgramRun Run(const std::string& args, const std::string& env = "") const {
    return testing_harness::RunBallpit(Args(args), temp.path() / "err", Prefix(env + " timeout 60"));
  }
  /// The game started in the background, its stderr going to `err`.
  pid_t Start(const std::string& args, const std::string& env, const fs::path& err) const {
    const std::string cmd = Prefix(env + " exec") + " " + BALLPIT_BINARY + " " + Args(args) + " 2>'" + err.string() + "'";
    const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    return pid;
  }
  /// Waits until the game `pid` holds the folder (its id is in the lock file).
  bool Holds(pid_t pid) const {
    for (int i = 0; i < 6000; ++i) {
      if (Text(data / "ballpit.lock") == std::to_string(pid)) return true;
      ::usleep(5000);
    }
    return false;
  }
};

/// A game started in the background, killed however the test ends.
struct Started {
  pid_t pid;
  mutable bool reaped = false;
  explicit Started(pid_t p) : pid(p) {}
  ~Started() { Kill(); }
  bool Kill() const {
    if (reaped || pid <= 0) return false;
    reaped = true;
    ::kill(pid, SIGKILL);
    return ::waitpid(pid, nullptr, 0) == pid;
  }
};

/// Makes flock fail with `flockErrno`, and record locks with `recordErrno` unless 0.
std::string NoLocks(int flockErrno, int recordErrno = 0) {
  // The shim comes before a sanitizer's runtime, which is then told not to mind.
  return std::string("LD_PRELOAD=") + BALLPIT_NO_LOCKS_SHIM + " ASAN_OPTIONS=verify_asan_link_order=0" +
         " BALLPIT_FLOCK_ERRNO=" + std::to_string(flockErrno) +
         (recordErrno ? " BALLPIT_RECORD_LOCK_ERRNO=" + std::to_string(recordErrno) : "");
}

}  // namespace

TEST(DataFolderLockTest, ALockThatCannotBeHadIsSaidInOneLineAndTheGameDoesNotStart) {
  struct Case {
    const char* what;
    // Puts something at `lock`; false when this run cannot make it.
    bool (*make)(const Folder& f, const fs::path& lock);
    std::string env;
    std::string why;
  } cases[] = {
      {"a link to another file",
       [](const Folder& f, const fs::path& lock) {
         Put(f.temp.path() / "victim", "precious");
         f.GivePlayer(f.temp.path() / "victim");
         fs::create_symlink(f.temp.path() / "victim", lock);
         return true;
       },
       "", "(it is a symbolic link)"},
      {"a link to nothing",
       [](const Folder& f, const fs::path& lock) {
         fs::create_symlink(f.temp.path() / "victim", lock);
         return true;
       },
       "", "(it is a symbolic link)"},
      {"the player's, mode 0000",
       [](const Folder& f, const fs::path& lock) {
         Put(lock, "123");
         f.GivePlayer(lock);
         fs::permissions(lock, fs::perms::none);
         return true;
       },
       "", std::string("(") + std::strerror(EACCES) + ", owner uid "},
      {"root's, mode 0600 (left by a run under sudo)",
       [](const Folder& f, const fs::path& lock) {
         Put(lock, "123");
         fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
         return f.root;
       },
       "", std::string("(") + std::strerror(EACCES) + ", owner uid 0, mode 0600)"},
      {"a FIFO",
       [](const Folder& f, const fs::path& lock) {
         EXPECT_EQ(::mkfifo(lock.c_str(), 0644), 0);
         f.GivePlayer(lock);
         return true;
       },
       "", "(it is not a regular file)"},
      {"a folder",
       [](const Folder& f, const fs::path& lock) {
         fs::create_directory(lock);
         f.GivePlayer(lock);
         return true;
       },
       "", "(it is a folder)"},
      {"on a file system with no lock at all",
       [](const Folder&, const fs::path&) { return true; },
       NoLocks(ENOLCK, ENOLCK),
       std::string("takes no lock on ") + "%LOCK% (flock: " + std::strerror(ENOLCK) + "; record lock: " +
           std::strerror(ENOLCK) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    const fs::path lock = f.data / "ballpit.lock";
    if (!c.make(f, lock)) {
      std::printf("skipped \"%s\": it needs the tests to run as root\n", c.what);
      continue;
    }
    std::string why = c.why;
    if (const std::size_t at = why.find("%LOCK%"); at != std::string::npos) why.replace(at, 6, lock.string());
    const ProgramRun r = f.Run("--headless --frames 5", c.env);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_EQ(LinesWith(r.err, "ballpit: cannot lock the data folder " + f.data.string() + ": "), 1) << r.err;
    EXPECT_EQ(LinesWith(r.err, why), 1) << r.err;
    EXPECT_EQ(LinesWith(r.err, "so this one does not start"), 1) << r.err;
    EXPECT_FALSE(fs::exists(f.data / "settings.sqlite3")) << "the game did not start";
    EXPECT_FALSE(fs::exists(f.data / "analytics.jsonl"));
    // Nothing was made or written through a link.
    if (fs::is_symlink(lock)) {
      EXPECT_EQ(fs::exists(f.temp.path() / "victim") ? Text(f.temp.path() / "victim") : "none",
                std::string(c.what) == "a link to nothing" ? "none" : "precious");
    }
  }
}

TEST(DataFolderLockTest, WithoutFlockARecordLockKeepsASecondGameOut) {
  for (const int e : {ENOLCK, EOPNOTSUPP, ENOSYS}) {
    SCOPED_TRACE(std::strerror(e));
    Folder f;
    const fs::path firstErr = f.temp.path() / "first.err";
    const Started first(f.Start("--headless --frames 100000000", NoLocks(e), firstErr));
    ASSERT_TRUE(f.Holds(first.pid));
    const ProgramRun second = f.Run("--headless --frames 5", NoLocks(e));
    EXPECT_EQ(second.code, 1) << second.err;
    EXPECT_EQ(LineCount(second.err), 1) << second.err;
    EXPECT_EQ(LinesWith(second.err, "ballpit: the data folder " + f.data.string() +
                                        " is in use by another ballpit game (process " + std::to_string(first.pid) + ")"),
              1)
        << second.err;
    EXPECT_TRUE(first.Kill());
    // The first said, in one line, what held the folder in flock's place.
    const std::string said = Text(firstErr);
    EXPECT_EQ(LineCount(said), 1) << said;
    EXPECT_EQ(LinesWith(said, "ballpit: warning: the lock file " + (f.data / "ballpit.lock").string() +
                                  " cannot be held with flock (" + std::strerror(e) + "); a record lock holds it instead"),
              1)
        << said;
    // A killed game's record lock is gone with it.
    const ProgramRun next = f.Run("--headless --frames 5", NoLocks(e));
    EXPECT_EQ(next.code, 0) << next.err;
  }
}

// With no data folder at all (no home), nothing is saved and no lock file is
// left in whatever folder the game was started from.
TEST(DataFolderLockTest, NoDataFolderLeavesNoLockFileInTheCurrentFolder) {
  testing_harness::TempDir here;
  const fs::path before = fs::current_path();
  fs::current_path(here.path());
  std::string error;
  const auto lock = platform::DataFolderLock::Acquire({}, error);
  fs::current_path(before);
  EXPECT_NE(lock, nullptr) << error;
  EXPECT_TRUE(fs::is_empty(here.path()));
}

TEST(DataFolderLockTest, TheHoldersPidIsEchoedAsANumberOnly) {
  struct Case {
    const char* what;
    std::string content;
    std::string echoed;  // "" when no process is named
  } cases[] = {
      {"a process id", "4194304", " (process 4194304)"},
      {"a process id and a line end", "77\n", " (process 77)"},
      {"terminal controls", "\x1b]0;owned\x07\x1b[2J\xff\xfe rm -rf ~\n", ""},
      {"digits, then controls", "12\x1b[31m", ""},
      {"a number past any process id", "99999999999999999999", ""},
      {"nothing", "", ""},
      {"a long run of bytes", std::string(100000, '\x9b'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    const fs::path lock = f.data / "ballpit.lock";
    Put(lock, c.content);
    f.GivePlayer(lock);
    // This process holds the folder as a game would.
    const int held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const ProgramRun r = f.Run("--headless --frames 5");
    ::close(held);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(LinesWith(r.err, "ballpit: the data folder " + f.data.string() + " is in use by another ballpit game" +
                                   c.echoed + "; only one game at a time"),
              1)
        << r.err;
    EXPECT_TRUE(std::all_of(r.err.begin(), r.err.end(), [](char ch) { return ch == '\n' || (ch >= ' ' && ch <= '~'); }))
        << "none of the file's bytes reach the terminal";
    EXPECT_EQ(Text(lock), c.content) << "a game that does not hold the folder leaves its lock file alone";
  }
}

TEST(AnalyticsFileTest, OnlyARegularFileIsWrittenAndTheGameGoesOn) {
  struct Case {
    const char* what;
    void (*make)(const Folder& f, const fs::path& log);
    bool read;  // something holds it open for reading
    std::string why;
  } cases[] = {
      {"a FIFO nothing reads", [](const Folder&, const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); },
       false, "(it is not a regular file)"},
      {"a FIFO something reads", [](const Folder&, const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); },
       true, "(it is not a regular file)"},
      {"a link to another file",
       [](const Folder& f, const fs::path& log) {
         Put(f.temp.path() / "victim", "precious\n");
         f.GivePlayer(f.temp.path() / "victim");
         fs::create_symlink(f.temp.path() / "victim", log);
       },
       false, "(it is a symbolic link)"},
      {"a folder", [](const Folder&, const fs::path& log) { fs::create_directory(log); }, false, "(it is a folder)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    const fs::path log = f.data / "analytics.jsonl";
    c.make(f, log);
    f.GivePlayer(log);
    const int fifo = c.read ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    // One level won: a start and a complete event.
    const ProgramRun r = f.Run("--headless --autoplay 1");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"result\": \"won\""), std::string::npos) << r.out;
    EXPECT_EQ(LineCount(r.err), 1) << r.err;
    EXPECT_EQ(LinesWith(r.err, "Cannot append to " + log.string() + " " + c.why +
                                   ": analytics events are kept in memory only"),
              1)
        << r.err;
    if (fifo >= 0) {
      char buffer[64];
      EXPECT_LE(::read(fifo, buffer, sizeof buffer), 0) << "nothing was written into the FIFO";
      ::close(fifo);
    }
    if (fs::is_symlink(log)) {
      EXPECT_EQ(Text(f.temp.path() / "victim"), "precious\n");
    }
  }
}

namespace {

/// Whole lines of `bytes` in all.
std::string LinesOf(std::size_t bytes) {
  const std::string line = R"({"status": "start", "progression": "Level_0001"})" "\n";
  std::string text;
  while (text.size() + line.size() <= bytes) text += line;
  if (text.size() < bytes) text += std::string(bytes - text.size() - 1, 'x') + "\n";
  return text;
}

const std::string kEvent = R"({"status": "complete", "progression": "Level_0002", "score": 240})" "\n";

void Complete(platform::LocalAnalytics& a) { a.ProgressionEvent(platform::ProgressionStatus::Complete, "Level_0002", 240); }

}  // namespace

TEST(AnalyticsFileTest, AFileThatWouldPassItsCapIsRotated) {
  struct Case {
    const char* what;
    void (*makeOld)(const fs::path& old, const fs::path& victim);
    bool rotates;
  } cases[] = {
      {"no earlier file", [](const fs::path&, const fs::path&) {}, true},
      {"an earlier file", [](const fs::path& old, const fs::path&) { Put(old, "older\n"); }, true},
      {"an earlier name that links elsewhere",
       [](const fs::path& old, const fs::path& victim) {
         Put(victim, "precious\n");
         fs::create_symlink(victim, old);
       },
       true},
      {"an earlier name that is a folder", [](const fs::path& old, const fs::path&) { fs::create_directory(old); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_harness::TempDir dir;
    const fs::path log = dir.path() / "analytics.jsonl", old = dir.path() / "analytics.jsonl.1";
    const fs::path victim = dir.path() / "victim";
    c.makeOld(old, victim);
    // Room for the next line but for a few bytes.
    const std::string full = LinesOf(platform::LocalAnalytics::kMaxFileBytes - kEvent.size() + 5);
    Put(log, full);
    platform::Log::StartCapture();
    {
      platform::LocalAnalytics a(log);
      Complete(a);
      Complete(a);
    }
    const int warned = platform::Log::CountContaining("Cannot append to " + log.string() + " (it is full and cannot be moved to");
    platform::Log::StopCapture();
    if (c.rotates) {
      EXPECT_EQ(Text(old), full) << "the full file is the earlier one now";
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(old)));
      EXPECT_EQ(Text(log), kEvent + kEvent);
      EXPECT_EQ(warned, 0);
    } else {
      EXPECT_EQ(Text(log), full) << "not grown past its cap";
      EXPECT_EQ(warned, 1);
    }
    if (fs::exists(victim)) {
      EXPECT_EQ(Text(victim), "precious\n");
    }
  }
  // Below the cap the file only grows.
  testing_harness::TempDir dir;
  const fs::path log = dir.path() / "analytics.jsonl";
  const std::string almost = LinesOf(platform::LocalAnalytics::kMaxFileBytes - kEvent.size());
  Put(log, almost);
  platform::LocalAnalytics a(log);
  Complete(a);
  EXPECT_EQ(Text(log), almost + kEvent);
  EXPECT_FALSE(fs::exists(dir.path() / "analytics.jsonl.1"));
}

TEST(AnalyticsFileTest, AFullDiskLeavesNoPartOfALine) {
  // A file size limit makes a real short write, and then a failing one, as a
  // full disk does; the signal it sends is ignored, as a game's is.
  for (const std::size_t room : {std::size_t{0}, std::size_t{10}, kEvent.size() - 1}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    testing_harness::TempDir dir;
    const fs::path log = dir.path() / "analytics.jsonl";
    const std::string before = LinesOf(5000);
    Put(log, before);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlim_t limit = before.size() + room;
      const struct rlimit cap {limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) ::_exit(2);
      platform::Log::SetPrintLevel(platform::LogLevel::Error);
      platform::Log::StartCapture();
      platform::LocalAnalytics a(log);
      Complete(a);
      Complete(a);
      const bool said = platform::Log::CountContaining("Cannot append to " + log.string() + " (" +
                                                       std::strerror(EFBIG) + "): analytics events are kept") == 1;
      ::_exit(said && a.lines().size() == 2 ? 0 : 3);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "said once, kept in memory: status " << status;
    EXPECT_EQ(Text(log), before) << "no part of a line is left";
    // With room again, the next line follows the last whole one.
    platform::LocalAnalytics a(log);
    Complete(a);
    EXPECT_EQ(Text(log), before + kEvent);
  }
}

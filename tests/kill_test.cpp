// The kill tests: the bot's --autoplay run, headless and in its window (under
// Xvfb, skipped where there is none), is killed with SIGKILL at random moments
// inside a level (20 each), or closed cleanly there, and each
// time started again with the same command for the plays not yet reported,
// until it is done. The play
// lines joined and the final dump must equal those of a run that was never
// interrupted, byte for byte, but for the dump's fields that count the
// program's life rather than the game's (launch_count, frame and time since
// the start), which a restart begins again: those are masked, nothing else.
// The random moments come from a seeded generator whose seed is printed
// (BALLPIT_KILL_SEED=N plays the same moments again). A scripted headless run
// closes cleanly too. Run alone: ctest -L kill.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/window_run.h"

namespace fs = std::filesystem;
using namespace testing_harness;

namespace {

/// A dump with the fields that count the program's life masked.
std::string Masked(const std::string& dump) {
  static const std::regex life(R"re("(launch_count|frame|time)": [-+.0-9e]+)re");
  return std::regex_replace(dump, life, "\"$1\": *");
}

/// Rows in the data folder's journal (the log of the level in play); 0
/// without the table. Read only, so a file a kill left is left as it was.
int JournalRows(const fs::path& data) {
  sqlite3* db = nullptr;
  int rows = 0;
  if (sqlite3_open_v2((data / "settings.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from journal", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

/// What one run printed: its play lines, and the last line (the final dump).
struct Printed {
  int code = -1;
  std::vector<std::string> plays;
  std::string last;
  std::string output;
  double seconds = 0;  // wall time, to draw the next moment from
};

Printed Read(const Outcome& o) {
  Printed p;
  p.code = o.code;
  p.output = o.output;
  p.seconds = o.wallSeconds;
  std::istringstream in(o.output);
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;  // cut off: not a whole line
    if (line.rfind("{\"level\": ", 0) == 0) p.plays.push_back(line);
    if (line.rfind('{', 0) == 0) p.last = line;
  }
  return p;
}

/// Interrupts a running game once `after` has passed; false if it ended before.
using Interrupt = std::function<bool(Child& game, std::chrono::microseconds after)>;

/// Sends `signal` at the moment.
Interrupt Signal(int signal) {
  return [signal](Child& game, std::chrono::microseconds after) { return game.SignalAt(after, signal); };
}

/// Closes the game's window through the window manager (openbox's Alt+F4), as a player does.
Interrupt WindowManagerClose(const std::string& env) {
  return [env](Child& game, std::chrono::microseconds after) {
    if (!game.SignalAt(after, 0)) return false;
    const std::string win = GameWindow(env);
    if (win.empty()) return false;
    Shell(env + " xdotool windowactivate --sync " + win + " key alt+F4");
    return true;
  };
}

/// One way of running the bot: the program's arguments (but --autoplay and
/// --data-dir) and environment changes.
struct Runs {
  fs::path dir;
  std::vector<std::string> args;
  std::vector<std::string> env;

  /// `plays` plays on `data`, interrupted after `after` when an interrupt is given.
  Printed Run(int plays, const fs::path& data, const Interrupt& interrupt = {},
              std::chrono::microseconds after = {}, bool* interrupted = nullptr) const {
    std::vector<std::string> argv{BALLPIT_BINARY, "--autoplay", std::to_string(plays), "--data-dir", data.string(),
                                  "--dump-state"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child game(argv, env, dir / "run.txt");
    const bool was = interrupt && interrupt(game, after);
    if (interrupted) *interrupted = was;
    return Read(game.Wait());
  }
};

/// The seed of this process's random moments, printed.
unsigned Seed() {
  static const unsigned seed = [] {
    const char* given = std::getenv("BALLPIT_KILL_SEED");
    const unsigned s = given && *given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::cout << "kill test seed: " << s << " (BALLPIT_KILL_SEED=" << s << " plays the same moments)" << std::endl;
    return s;
  }();
  return seed;
}

void CopyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

/// Whether an interrupted run stopped inside a level: for a kill, the level's
/// log is in the store; a clean close also says so in its dump.
using Landed = std::function<bool(const fs::path& data, const Printed& run)>;

/// A dump's value of `key` as it is written (a number, a quoted text, a list).
std::string Field(const std::string& dump, const std::string& key) {
  const std::size_t at = dump.find("\"" + key + "\": ");
  if (at == std::string::npos) return "?";
  const std::size_t from = at + key.size() + 4;
  const std::size_t to = dump[from] == '[' ? dump.find(']', from) + 1 : dump.find_first_of(",}", from);
  return dump.substr(from, to - from);
}

/// The level in play, as far as a second more without input leaves it as
/// it was (a burst under way may add to the score meanwhile; a move needs input).
std::string LevelOn(const std::string& dump) {
  std::string on;
  for (const char* key : {"game_state", "in_game_state", "cur_level", "moves_left", "target_moves_left"})
    on += std::string(key) + "=" + Field(dump, key) + " ";
  return on;
}

/// A game started on (a copy of) `data`: its dump once the level select is
/// up, and a second after Continue is pressed there; empty if the button is
/// not there.
std::vector<std::string> ContinueOn(const fs::path& data) {
  const fs::path probe = data.parent_path() / "probe", script = data.parent_path() / "probe.script";
  CopyFolder(data, probe);
  std::ofstream(script) << "wait 2\ndump\nclick ContinueButton\nwait 1\ndump\n";
  Child game({BALLPIT_BINARY, "--headless", "--frames", "0", "--dump-state", "--script", script.string(), "--data-dir",
              probe.string()},
             {}, data.parent_path() / "probe.txt");
  const Outcome o = game.Wait();
  std::vector<std::string> dumps;
  std::istringstream in(o.output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("{\"game_state\"", 0) == 0) dumps.push_back(line);
  if (o.code != 0 || dumps.size() < 2) return {};
  return dumps;
}

/// A kill in a level: its log is in the store.
bool KillLanded(const fs::path& data, const Printed&) { return JournalRows(data) > 0; }

/// Once a chain (a start is slow under the sanitizers): a kill's log is
/// offered with the "Continue level N?" pop-up, whose Continue gives the level
/// back with the moves the log holds spent (each move after the level's first
/// row writes one; the levels here are never retried, so they start with 18).
void KillOffered(const fs::path& data) {
  const int rows = JournalRows(data);
  const std::vector<std::string> dumps = ContinueOn(data);
  ASSERT_EQ(dumps.size(), 3u) << "a start does not offer to continue the level a kill left";
  EXPECT_EQ(Field(dumps[0], "popup"), "\"Continue\"");
  EXPECT_EQ(Field(dumps[1], "game_state"), "\"InGame\"");
  if (rows >= 2) {
    EXPECT_LT(std::stoi(Field(dumps[1], "moves_left")), 18) << "continued without its moves: " << dumps[1];
  }
}

/// A clean close in a level: the run's own last dump shows the level in
/// play; then it must have exited 0, said it closed, and left the log, and
/// Continue must give back the level as it was at the close.
bool CloseLanded(const fs::path& data, const Printed& run) {
  if (Field(run.last, "game_state") != "\"InGame\"" || Field(run.last, "in_game_state") != "\"InGame\"") return false;
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("ballpit: autoplay: closed after "), std::string::npos) << run.output;
  EXPECT_GT(JournalRows(data), 0) << "a clean close in a level left no log of it";
  const std::vector<std::string> dumps = ContinueOn(data);
  EXPECT_EQ(dumps.size(), 3u) << "a start does not offer to continue the level closed";
  if (dumps.size() == 3) {
    EXPECT_EQ(LevelOn(dumps[1]), LevelOn(run.last)) << "Continue gives another level than the one closed";
  }
  return true;
}

/// `plays` plays of `runs` from the folder `start`, interrupted `times` times
/// inside a level and started again each time for the plays not yet
/// reported; the lines joined and the final dump must equal `reference`'s.
/// `chains` times over, each from `start` afresh, so that the moments spread
/// over the levels rather than gather at the end of the last. `firstLanded`
/// looks at the folder after each chain's first interrupt.
void InterruptedRunsEqual(const Runs& runs, const fs::path& start, int plays, int chains, int times,
                          const Interrupt& interrupt, const Landed& landed, const Printed& reference,
                          const std::function<void(const fs::path& data)>& firstLanded = {}) {
  std::mt19937 random(Seed() + static_cast<unsigned>(std::hash<std::string>{}(
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name())));
  const fs::path data = runs.dir / "data", before = runs.dir / "before";
  for (int chain = 1; chain <= chains; ++chain) {
    SCOPED_TRACE("chain " + std::to_string(chain));
    CopyFolder(start, data);
    std::vector<std::string> reported;
    double span = reference.seconds;  // the moments are drawn from the start to this
    std::string moments;
    int runCt = 1;  // the last
    for (int landedCt = 0, missed = 0; landedCt < times; ++runCt) {
      ASSERT_LT(missed++, 25) << "25 interrupts in a row fell outside the levels (or left no log of them)";
      CopyFolder(data, before);
      const double at = std::uniform_real_distribution<double>(0, span)(random);
      bool interrupted = false;
      const Printed run = runs.Run(plays - static_cast<int>(reported.size()), data, interrupt,
                                   std::chrono::microseconds(static_cast<long long>(at * 1e6)), &interrupted);
      if (!interrupted) {  // it ended first: drawn again, before its end
        ASSERT_EQ(run.code, 0) << run.output;
        span = run.seconds;
        CopyFolder(before, data);
        continue;
      }
      if (!landed(data, run)) {  // between levels or before the first: drawn again
        CopyFolder(before, data);
        continue;
      }
      if (landedCt++ == 0 && firstLanded) firstLanded(data);
      missed = 0;
      reported.insert(reported.end(), run.plays.begin(), run.plays.end());
      ASSERT_LT(reported.size(), static_cast<std::size_t>(plays)) << run.output;
      moments += " " + std::to_string(static_cast<int>(at * 1000)) + " ms (play " + std::to_string(reported.size() + 1) +
                 ", " + std::to_string(JournalRows(data)) + " log rows)";
    }
    const Printed rest = runs.Run(plays - static_cast<int>(reported.size()), data);
    ASSERT_EQ(rest.code, 0) << rest.output;
    reported.insert(reported.end(), rest.plays.begin(), rest.plays.end());
    std::cout << "chain " << chain << ", " << runCt << " runs, interrupted at" << moments << std::endl;
    EXPECT_EQ(reported, reference.plays);
    EXPECT_EQ(Masked(rest.last), Masked(reference.last));
  }
}

struct KillTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("ballpit-kill-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "fresh");
  }
  void TearDown() override { fs::remove_all(dir); }

  /// An uninterrupted run of `plays` from `start`: the reference. `meanwhile`
  /// acts on the running game without ending it.
  Printed Reference(const Runs& runs, const fs::path& start, int plays, const Interrupt& meanwhile = {}) {
    CopyFolder(start, dir / "reference");
    Printed r = runs.Run(plays, dir / "reference", meanwhile);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.plays.size(), static_cast<std::size_t>(plays)) << r.output;
    EXPECT_EQ(r.last.rfind("{\"game_state\": ", 0), 0u) << "no final dump: " << r.output;
    return r;
  }
  /// A folder whose progress starts on level 2, the bot's shortest (4 moves).
  fs::path OnLevelTwo() {
    const Printed first = Runs{dir, {"--headless"}, {}}.Run(1, dir / "level2");
    EXPECT_EQ(first.code, 0) << first.output;
    return dir / "level2";
  }
};

// The window's bot run: frames as fast as they draw, at 45 a second (not the
// display's 60) on a small screen.
const std::vector<std::string> kWindowArgs{"--unpaced", "--fps", "45", "--screen", "270x480"};

}  // namespace

TEST_F(KillTest, TheWindowsBotRunPrintsTheHeadlessRunsLinesAndFinalDump) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  std::vector<std::string> headless = kWindowArgs;
  headless.erase(headless.begin());  // --unpaced is the window's
  headless.push_back("--headless");
  const fs::path start = OnLevelTwo();
  // Hidden for a while in its first level, as a player's other window would: the bot plays on.
  const std::string env = "DISPLAY=" + display.name();
  const Interrupt hide = [&env](Child&, std::chrono::microseconds) {
    const std::string win = GameWindow(env);
    if (win.empty()) return false;
    Shell(env + " xdotool sleep 0.3 windowunmap --sync " + win + " sleep 0.3 windowmap --sync " + win);
    return true;
  };
  const Printed window = Reference({dir, kWindowArgs, WindowEnv(env)}, start, 2, hide);
  EXPECT_EQ(window.output.find("running headless"), std::string::npos) << window.output;
  const Printed alone = Reference({dir, headless, {}}, start, 2);
  EXPECT_EQ(window.plays, alone.plays);
  EXPECT_NE(window.output.find("{\"summary\": \"autoplay\", \"played\": 2,"), std::string::npos) << window.output;
  EXPECT_EQ(window.last, alone.last);
}

TEST_F(KillTest, AHeadlessRunKilledInsideLevelsContinuesToTheSameLinesAndDump) {
  const Runs runs{dir, {"--headless"}, {}};
  InterruptedRunsEqual(runs, dir / "fresh", 2, 4, 5, Signal(SIGKILL), KillLanded, Reference(runs, dir / "fresh", 2),
                       KillOffered);
}

TEST_F(KillTest, AHeadlessRunClosedBySigtermOrSigintInsideALevelContinuesToTheSameLinesAndDump) {
  const Runs runs{dir, {"--headless"}, {}};
  const Printed reference = Reference(runs, dir / "fresh", 2);
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    InterruptedRunsEqual(runs, dir / "fresh", 2, 1, 2, Signal(signal), CloseLanded, reference);
  }
}

TEST_F(KillTest, AWindowRunKilledInsideItsLevelContinuesToTheSameLinesAndDump) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const Runs runs{dir, kWindowArgs, WindowEnv("DISPLAY=" + display.name())};
  const fs::path start = OnLevelTwo();
  InterruptedRunsEqual(runs, start, 1, 2, 10, Signal(SIGKILL), KillLanded, Reference(runs, start, 1), KillOffered);
}

TEST_F(KillTest, AWindowClosedThroughTheWindowManagerInsideItsLevelContinuesToTheSameLinesAndDump) {
  if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("openbox"))
    GTEST_SKIP() << "Xvfb, xdotool or openbox is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const std::string env = "DISPLAY=" + display.name();
  Child wm({"openbox", "--sm-disable"}, {env}, dir / "openbox.txt");
  const Runs runs{dir, kWindowArgs, WindowEnv(env)};
  const fs::path start = OnLevelTwo();
  InterruptedRunsEqual(runs, start, 1, 2, 1, WindowManagerClose(env), CloseLanded, Reference(runs, start, 1));
  wm.Terminate();
}

TEST_F(KillTest, AHeadlessScriptRunClosedBySigtermOrSigintEndsItsFrameDumpsAndExitsZero) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    Child game({BALLPIT_BINARY, "--headless", "--frames", "10000000", "--dump-state", "--data-dir", (dir / "data").string()},
               {}, dir / "script.txt");
    ASSERT_TRUE(game.SignalAt(std::chrono::milliseconds(300), signal));
    const Printed run = Read(game.Wait());
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(run.last.rfind("{\"game_state\": ", 0), 0u) << "no final dump: " << run.output;
    EXPECT_LT(std::stoll(Field(run.last, "frame")), 10000000) << run.last;
  }
}

// The headless program as a user runs it: real process, real data folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/loopback_http_server.h"
#include "tests/program_run.h"

namespace fs = std::filesystem;

namespace {

// Carries what a finished command left behind from Shell and Ballpit to the assertions. The code
// is the command's exit status, or -1 when no shell could be started or the shell itself was ended
// by a signal. The output is kept whole so that a failed check can print it.
struct RunResult {
  int code;
  std::string output;  // stdout and stderr together
};

/// A shell command's exit code and output.
RunResult Shell(const std::string& cmd) {
  // The -1 stands until a real status is known. The tests expect codes such as 0, 1 and 2, so a
  // command that never started can't pass for one of them.
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
  // The status is collected only after the loop has read to end of file. Closing earlier could cut
  // off a command that is still writing, and its exit code would change with it.
  const int status = pclose(p);
  // The raw wait status isn't an exit code: a program that returns 2 gives a different integer
  // here, and WEXITSTATUS takes the 2 out of it. That macro has meaning only when WIFEXITED holds,
  // hence the test first.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The arguments go through a shell, so quoting in them works: `--script ''` reaches the program as
// an empty argument. The redirection comes last and merges stderr into the pipe, which lets one
// search of the output find error messages as well as dumps.
RunResult Ballpit(const std::string& args) { return Shell(std::string(BALLPIT_BINARY) + " " + args + " 2>&1"); }

// The statement sits inside double quotes on the shell's command line, so its SQL strings must use
// single quotes, as the callers' do. The tool ends a row with a newline, which is why callers
// compare with "2\n" and not "2".
std::string Sqlite(const fs::path& db, const std::string& sql) {
  FILE* p = popen(("sqlite3 '" + db.string() + "' \"" + sql + "\"").c_str(), "r");
  std::string out;
  std::array<char, 256> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// A file that can't be opened reads as an empty string, with no error. A caller that compares with
// exact contents therefore fails on a missing file instead of crashing.
std::string Text(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Whether `text` holds `word` with no further letter or dash (plain or as roff's "\\-") after it.
bool HasWord(const std::string& text, const std::string& word) {
  // A hit that turns out to be the start of a longer word doesn't end the search; it goes on one
  // character further. So "--data" is refused inside "--data-dir" but still found if it stands
  // alone later in the text.
  for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; ++at) {
    // A word at the very end of the text has no next character; the space stands in for one, so
    // the word counts as whole.
    const char next = at + word.size() < text.size() ? text[at + word.size()] : ' ';
    // The cast is needed because islower is undefined for negative values, which plain char gives
    // for the bytes of non-ASCII text where char is signed.
    if (!std::islower(static_cast<unsigned char>(next)) && next != '-' && next != '\\') return true;
  }
  return false;
}

// Gives each test a data folder path of its own and removes it before and after. SetUp doesn't
// create the folder: a test that writes files there itself calls create_directories first, while
// Fifo and Script do so on their own.
struct CliTest : ::testing::Test {
  // The process id keeps test programs running at the same time apart, and the test's name keeps
  // tests within one program apart. Two runs sharing a folder would see each other's launch counts
  // and lock file.
  fs::path dir = fs::temp_directory_path() / ("ballpit-cli-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Numbers the script files, so several can exist at once in one test. The count goes up before
  // use: the first is script1.txt, the second script2.txt, and some expected messages contain that
  // number.
  int scripts = 0;
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
  /// A FIFO nobody writes to: reading it would wait for ever.
  std::string Fifo() {
    // Creating the pipe needs an existing parent folder, and a test may call this before anything
    // else has made one.
    fs::create_directories(dir);
    const fs::path f = dir / "fifo";
    ::mkfifo(f.c_str(), 0644);
    return f.string();
  }
  std::string Script(const std::string& text) {
    fs::create_directories(dir);
    const fs::path f = dir / ("script" + std::to_string(++scripts) + ".txt");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file, so the text is complete on disk before the path is handed to a program.
    std::ofstream(f) << text;
    return f.string();
  }
};

/// "1-9999999" thirty times, comma-separated: every level, thirty times over.
std::string ManyFullRanges() {
  std::string levels;
  // The comma goes before each range but the first, so the list has no empty entry. Thirty ranges
  // of 9999999 levels make 299999970, the number the report's error message must name.
  for (int i = 0; i < 30; ++i) levels += (i ? "," : "") + std::string("1-9999999");
  return levels;
}

}  // namespace

TEST_F(CliTest, TwoRunsCountTwoLaunchesReadableWithSqlite) {
  fs::create_directories(dir);
  std::ofstream(dir / "services.conf") << "local_ads_init_delay = 0.5\n";  // still loading after 10 frames
  // Both launches use the same data folder; the second can count to 2 only if the first one saved
  // its count there.
  const std::string args = "--headless --frames 10 --data-dir " + dir.string() + " --dump-state";
  RunResult first = Ballpit(args);
  ASSERT_EQ(first.code, 0) << first.output;
  // Ten frames at 60 per second are about 0.17 s, less than the 0.5 s delay set in services.conf.
  // That is why the state checked next is still "Unknown".
  EXPECT_NE(first.output.find("\"launch_count\": 1"), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("\"game_state\": \"Unknown\""), std::string::npos) << first.output;
  RunResult second = Ballpit(args);
  ASSERT_EQ(second.code, 0) << second.output;
  EXPECT_NE(second.output.find("\"launch_count\": 2"), std::string::npos) << second.output;
  // Reads the stored value with the sqlite3 tool instead of the game, so this also pins the file
  // name, the table and the key that an outside reader depends on.
  EXPECT_EQ(Sqlite(dir / "settings.sqlite3", "select value from prefs where key='pp_launch_count'"), "2\n");
}

TEST_F(CliTest, ScriptDumpsOncePerDumpLineAndAtTheEnd) {
  // The script also covers the format itself: a comment line, and a comment after a command. Its
  // two dump lines plus the one from --dump-state make the three dumps counted below.
  const std::string script = Script("# a comment\nframes 3\ndump\nwait 0.5  # half a second\ndump\n");
  RunResult r = Ballpit("--headless --data-dir " + dir.string() + " --script " + script + " --dump-state");
  ASSERT_EQ(r.code, 0) << r.output;
  std::size_t dumps = 0;
  // Each dump has one "game_state" key, so counting the key counts the dumps. Moving on by one
  // character after a hit keeps the loop from finding the same one again.
  for (std::size_t at = 0; (at = r.output.find("\"game_state\"", at)) != std::string::npos; ++at) ++dumps;
  EXPECT_EQ(dumps, 3u) << r.output;
  EXPECT_NE(r.output.find("\"frame\": 3,"), std::string::npos) << r.output;
  // The frame number shows that wait is turned into frames: 3 frames, then 0.5 s times 60 gives 30
  // more, so the second dump is at frame 33.
  EXPECT_NE(r.output.find("\"frame\": 33,"), std::string::npos) << "0.5 s at 60 fps after frame 3: " << r.output;
}

TEST_F(CliTest, BadInputStopsWithAClearMessageAndCode) {
  // The data folder is a child of dir here, because Script already creates dir itself. This is
  // also the test's first script, script1.txt, which makes the first one in the table below
  // script2.txt; a Script call added before the table would break that expected message.
  const RunResult malformed = Ballpit("--headless --data-dir " + (dir / "data").string() + " --script " + Script("wait soon\n"));
  EXPECT_EQ(malformed.code, 2) << malformed.output;
  EXPECT_FALSE(fs::exists(dir / "data" / "settings.sqlite3")) << "stopped before the game started";
  // The entries are built in order before the first run, so the scripts, the folder and the pipe
  // exist by then. The limits are tested at their edges: 10000000 is one past the last level, and
  // 1-100001 asks for one level more than the cap of 100000.
  struct Case {
    const char* what;
    std::string args;
    // Input that is refused up front ends with 2. The click on a button that doesn't exist is a
    // well-formed line that fails when it is played, and ends with 1.
    int code;
    const char* message;
  } cases[] = {
      {"malformed line", "--script " + Script("frames 2\ntouch sideways 1 2\n"), 2, "script2.txt:2: touch needs down"},
      {"missing click target", "--script " + Script("click NoSuchButton\n"), 1, "\"NoSuchButton\""},
      {"unknown argument", "--bogus", 2, "unknown argument \"--bogus\""},
      {"bad frames", "--frames -3", 2, "bad --frames value"},
      {"bad screen", "--screen 10by20", 2, "bad --screen value"},
      {"script that is a folder", "--script " + dir.string(), 2, "(it is a folder)"},
      {"script that is a FIFO", "--script " + Fifo(), 2, "(it is not a regular file)"},
      {"script that is missing", "--script " + (dir / "none.txt").string(), 2, "cannot read the script"},
      {"level past the last", "--report 10000000", 2, "bad --report value \"10000000\" (level numbers from 1 to 9999999"},
      {"level at the int maximum", "--report 2147483647", 2, "bad --report value"},
      {"range past the last", "--report 9999990-10000000", 2, "bad --report value"},
      {"report past its cap", "--report " + ManyFullRanges(), 2,
       "--report asks for 299999970 levels; a report plays at most 100000"},
      {"report one past its cap", "--report 1-100001", 2, "a report plays at most 100000"},
      {"empty script name", "--script ''", 2, "--script needs a file name"},
      {"tries with autoplay", "--autoplay 1 --tries 2", 2, "--tries does not go with --autoplay"},
      {"csv with autoplay", "--autoplay 1 --csv", 2, "--csv does not go with --autoplay"},
      {"jobs with autoplay", "--autoplay 1 --jobs 2", 2, "--jobs does not go with --autoplay"},
      {"unknown key", "--script " + Script("key spcae\n"), 2, ":1: unknown key \"spcae\""},
      {"unknown held key", "--script " + Script("frames 1\nhold Left 0.5\n"), 2, ":2: unknown key \"Left\""},
      {"key past f12", "--script " + Script("key f13\n"), 2, ":1: unknown key \"f13\""},
  };
  for (const Case& c : cases) {
    RunResult r = Ballpit("--headless --data-dir " + dir.string() + " " + c.args);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.output;
    // The message is looked for anywhere in the output, so a case may give just the part that
    // matters, such as ":1: unknown key", without the temporary path in front of it.
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
  }
}

TEST_F(CliTest, ATouchBeyondTheScreenRangeStopsTheScriptNamingItsLine) {
  // In play, a touch past float range slid the held ball to NaN, and the aim's
  // ray from there aborted on Box2D's assertion.
  for (const std::string at : {"1e39 900", "-1e39 900", "540 2e6", "-1000001 900", "nan 900"}) {
    // Adds the coordinates to the failure messages of this round; without them a failure wouldn't
    // say which of the five inputs caused it.
    SCOPED_TRACE(at);
    const std::string script = Script("wait 1\nkey return\nwait 0.6\nkey return\nwait 1\ntouch down 540 900\ntouch move " +
                                      at + "\ntouch move " + at + "\nwait 0.5\n");
    const RunResult r = Ballpit("--headless --data-dir " + (dir / "data").string() + " --script " + script);
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find(script + ":7: touch needs X and Y in screen pixels, from -1000000 to 1000000"),
              std::string::npos)
        << r.output;
    // The store's absence shows that the script is checked as a whole before play: six good lines
    // come before the bad one, and none of them was run.
    EXPECT_FALSE(fs::exists(dir / "data" / "settings.sqlite3")) << "stopped before the game started";
  }
  // Both ends of the range are inclusive. The bad list above has -1000001, just one past the lower
  // end, so the two together pin the limit exactly.
  const RunResult edge = Ballpit("--headless --data-dir " + (dir / "data").string() + " --script " +
                                 Script("touch down -1000000 1000000\ntouch up 1000000 -1000000\n"));
  EXPECT_EQ(edge.code, 0) << "the range's ends are points: " << edge.output;
}

TEST_F(CliTest, ScriptsWithAByteOrderMarkOrAnyKeyNameRun) {
  struct Case {
    const char* what;
    // In the first entry the byte-order mark is a literal of its own. A hex escape takes in as
    // many hex digits as follow, and the "f" of "frames" is one, so joining the two would change
    // the last byte. The "#" in the second entry is no hex digit and needs no split.
    std::string script;
  } cases[] = {
      {"a byte-order mark", "\xEF\xBB\xBF" "frames 3\ndump\n"},
      {"a byte-order mark before a comment", "\xEF\xBB\xBF# keys\nframes 3\ndump\n"},
      {"letters, digits and function keys", "key a\nkey z\nkey 0\nkey 9\nkey f1\nkey f12\nframes 1\ndump\n"},
      {"named keys", "key space\nkey return\nkey escape\nkey tab\nkey pageup\nhold down 0.01\ndump\n"},
      {"gamepad buttons", "key pad_south\nkey pad_back\nhold pad_left 0.01\ndump\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Ballpit("--headless --frames 0 --dump-state --data-dir " + dir.string() + " --script " + Script(c.script));
    EXPECT_EQ(r.code, 0) << c.what << ": " << r.output;
    // A zero exit code alone would also fit a run that skipped the script. The dump shows that the
    // game got as far as reporting its state.
    EXPECT_NE(r.output.find("\"game_state\""), std::string::npos) << c.what << ": " << r.output;
  }
}

TEST_F(CliTest, HelpAndVersionAnswerOnStdoutAndABadOptionPointsToHelp) {
  // The stderr path given to RunBallpit lies in this folder, and SetUp leaves the folder missing.
  fs::create_directories(dir);
  struct Case {
    const char* args;
    int code;
    const char* out;  // in stdout
    const char* err;  // in stderr ("": none at all)
  } cases[] = {
      {"--help", 0, "usage: ballpit", ""},
      {"-h", 0, "--version", ""},
      {"--version", 0, "ballpit 1.0.0\n", ""},
      {"--bogus", 2, "", "unknown argument \"--bogus\"\nTry 'ballpit --help' for the options."},
      {"--frames", 2, "", "missing value after --frames\nTry 'ballpit --help'"},
  };
  for (const Case& c : cases) {
    // Uses the harness and not Ballpit, since the point is which stream a text goes to, and
    // Ballpit merges the two.
    const auto r = testing_harness::RunBallpit(c.args, dir / "err");
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << ": " << r.out;
    // Searching for an empty string succeeds at position 0 in whatever text there is, so the check
    // above proves nothing for these cases. An empty expectation means the stream must be empty,
    // and that needs its own comparison.
    if (*c.out == 0) {
      EXPECT_EQ(r.out, "") << c.args;
    }
    if (*c.err == 0) {
      EXPECT_EQ(r.err, "") << c.args;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    }
  }
}

// Every option --help names is in the man page and the README too.
TEST_F(CliTest, TheManPageAndTheReadmeHaveEveryOptionOfTheHelp) {
  fs::create_directories(dir);
  const auto help = testing_harness::RunBallpit("--help", dir / "err");
  ASSERT_EQ(help.code, 0);
  // Each is described under the man page's OPTIONS, not only named in its synopsis.
  std::string man = Text(fs::path(BALLPIT_SOURCE_DIR) / "dist" / "ballpit.6.in");
  // Drops everything before the OPTIONS heading. If the heading were missing, find would return
  // npos and substr would throw, which fails the test and doesn't let it search the wrong text.
  man = man.substr(man.find("\n.SH OPTIONS"));
  // The search starts at 1 because the text now begins with the newline of its own heading, which
  // would otherwise match at 0 and leave nothing. If no section follows, npos keeps the rest.
  man = man.substr(0, man.find("\n.SH", 1));
  const std::string readme = Text(fs::path(BALLPIT_SOURCE_DIR) / "README.md");
  int options = 0;
  for (std::size_t at = 0; (at = help.out.find("--", at)) != std::string::npos;) {
    // The option runs as long as lowercase letters and dashes do: "--data-dir DIR" gives
    // "--data-dir". If the help ended right after an option, end would be npos; substr then takes
    // the rest, and the next search from npos finds nothing and ends the loop.
    const std::size_t end = help.out.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
    const std::string option = help.out.substr(at, end - at);
    // Continues behind the option, so dashes inside it aren't taken for the start of another.
    at = end;
    std::string inMan;  // roff writes each - as \-
    // An option such as --csv becomes \-\-csv, the form in which the man page's source holds it.
    for (char c : option) inMan += c == '-' ? "\\-" : std::string(1, c);
    EXPECT_TRUE(HasWord(man, inMan)) << option << " in the man page";
    EXPECT_TRUE(HasWord(readme, option)) << option << " in the README";
    ++options;
  }
  // Guards the loop above: if the help text were empty or in another form, no option would be
  // found and its checks would pass without testing anything. Repeated mentions count again, so
  // this is a lower bound and not the number of options.
  EXPECT_GE(options, 16) << help.out;
}

TEST_F(CliTest, ANormalStartIsSilentAndVerboseShowsTheNotes) {
  fs::create_directories(dir);
  const std::string data = " --data-dir " + (dir / "data").string();
  // This first run also creates the data folder, into which a services.conf is written further
  // down. Moving that write ahead of the runs would leave it without a folder.
  const auto quiet = testing_harness::RunBallpit("--headless --frames 30" + data, dir / "err");
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.err, "") << "no services.conf is normal";
  EXPECT_EQ(quiet.out, "");
  const auto verbose = testing_harness::RunBallpit("--headless --frames 30 --verbose" + data, dir / "err");
  EXPECT_EQ(verbose.code, 0);
  // Looks only for the file's name in the notes, so their wording may change freely.
  EXPECT_NE(verbose.err.find("services.conf"), std::string::npos) << verbose.err;
  // Something wrong is said without --verbose.
  std::ofstream(dir / "data" / "services.conf") << "ad_sdk_key = short\n";
  const auto wrong = testing_harness::RunBallpit("--headless --frames 30" + data, dir / "err");
  EXPECT_NE(wrong.err.find("ad_sdk_key is malformed"), std::string::npos) << wrong.err;
}

TEST_F(CliTest, PlayWithoutADisplayRunsItsDemoInATemporaryFolderAndLeavesNothing) {
  // The home and the temporary folder are separate and both start empty, so anything the script
  // leaves behind shows up in one of the two checks at the end.
  const fs::path home = dir / "home", tmp = dir / "tmp";
  fs::create_directories(home);
  fs::create_directories(tmp);
  // Unsetting both display variables makes the script see no screen even when the tests run on a
  // desktop. XDG_DATA_HOME goes too, as it could otherwise point the game's data outside the empty
  // home that is checked below.
  const RunResult r = Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME='" + home.string() + "' TMPDIR='" +
                          tmp.string() + "' " BALLPIT_SOURCE_DIR "/scripts/play " BALLPIT_BINARY " 2>&1");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("in a temporary data folder"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"summary\": \"autoplay\", \"played\": 3"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::is_empty(home)) << "no data folder in the player's home";
  EXPECT_TRUE(fs::is_empty(tmp)) << "the demo's folder is gone";
}

namespace {

/// The last dump of a run's output.
std::string LastDump(const std::string& output) {
  // Works backwards from the last closing brace to the last opening that starts with the
  // "game_state" key. The key is part of the search, so a brace nested in the dump isn't taken for
  // its start.
  const std::size_t end = output.rfind('}');
  const std::size_t start = output.rfind("{\"game_state\"", end);
  // Without a complete dump the result is empty, and Field then gives -1 and Has gives false for
  // it, so a caller's check fails where it stands.
  return start == std::string::npos || end == std::string::npos ? "" : output.substr(start, end - start + 1);
}

/// A whole-number field of a dump, or -1.
int Field(const std::string& dump, const std::string& key) {
  // The quotes belong to the search: "score" doesn't match inside "total_score". The first hit
  // counts, so a text that holds several dumps gives the value from the first of them.
  const std::size_t at = dump.find("\"" + key + "\": ");
  // The 4 covers two quotes, the colon and the space. For "frame": 33 that is 5 + 4 = 9
  // characters, and atoi starts at the 33 and stops at the comma. A value that isn't a number
  // reads as 0, not as -1.
  return at == std::string::npos ? -1 : std::atoi(dump.c_str() + at + key.size() + 4);
}

bool Has(const std::string& dump, const std::string& text) { return dump.find(text) != std::string::npos; }

/// Drags and releases at spread-out places, more than any budget here, then
/// waits out the result screen's delays and dumps.
std::string PlayToTheEnd() {
  std::string s;
  for (int i = 0; i < 22; ++i) {
    // Places the drop left of the middle for even rounds and right for odd ones, at changing
    // distances: 540, 671, 278, 933, 436 and so on. The remainder is below 420, so x stays between
    // 121 and 959. The fixed formula keeps replays identical.
    const int x = 540 + (i % 2 ? 1 : -1) * ((i * 131) % 420);
    s += "touch down 540 1500\ntouch move " + std::to_string(x) + " 1500\ntouch up " + std::to_string(x) + " 1500\nwait 0.5\n";
  }
  return s + "wait 5\ndump\n";
}

}  // namespace

TEST_F(CliTest, PlaysLevelsInARowFromLaunchAndTheNextLaunchOpensOnTheHighestUnlockedPage) {
  fs::create_directories(dir);
  std::ofstream(dir / "services.conf") << "connectivity_check_url = http://127.0.0.1:1/\n";  // never the internet
  const std::string args = "--headless --dump-state --frames 0 --data-dir " + dir.string();
  // The play is deterministic; each round replays the script so far on a fresh
  // data folder, sees how its level ended and goes on with the matching control.
  const fs::path scratch = dir / "scratch";
  // Grows by one level a round and holds just the clicks and drags known to work so far. It is
  // played in full at the end on the real data folder.
  std::string script = "wait 1\n";
  // Tells how the next round begins: from the level select, where a level must be chosen, or
  // inside a level that was restarted after a loss.
  bool onLevelSelect = true;
  // The test keeps its own books here from the single level results, and compares them with the
  // totals the game reports. The -1 for the first level's stars means it hasn't been won yet.
  int won = 0, total = 0, highScore = 0, firstStars = -1;
  for (int round = 0; round < 4; ++round) {
    std::string level = PlayToTheEnd();
    if (onLevelSelect)  // the level after the last won is the active one, on its page
      level = "click LevelBtn_" + std::to_string(won % 9 + 1) + "\nwait 0.3\ndump\nclick GoBtn\nwait 1\n" + level;
    // The script starts from the first launch each time, so progress left by the previous round
    // would have the wrong level active and the clicks would no longer fit.
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::copy_file(dir / "services.conf", scratch / "services.conf");
    const RunResult r = Ballpit("--headless --dump-state --frames 0 --data-dir " + scratch.string() + " --script " +
                                Script(script + level));
    ASSERT_EQ(r.code, 0) << r.output;
    const std::string dump = LastDump(r.output);
    SCOPED_TRACE(dump);
    for (const char* key : {"\"page_idx\"", "\"popup\"", "\"settings\"", "\"total_score\"", "\"high_score\"", "\"leaderboard_state\""})
      EXPECT_TRUE(Has(dump, key)) << key;
    if (onLevelSelect) {
      EXPECT_TRUE(Has(r.output, R"("popup": "StartGame")")) << "the level's start pop-up opened";
    }
    const bool complete = Has(dump, R"("game_state": "LevelComplete")");
    // The next step depends on which of the two ends was reached. In another state neither button
    // would be there to click, so the test stops here.
    ASSERT_TRUE(complete || Has(dump, R"("game_state": "LevelFailed")"));
    if (complete) {
      ++won;
      total += Field(dump, "score");
      highScore = std::max(highScore, Field(dump, "score"));
      // Levels count from 0 in the dump, while the buttons count from 1: cur_level 0 is
      // LevelBtn_1. Its stars are compared again after the next launch.
      if (Field(dump, "cur_level") == 0) firstStars = Field(dump, "stars");
      EXPECT_TRUE(Has(dump, R"("leaderboard_state": "AllDone")"));
      EXPECT_EQ(Field(dump, "total_score"), total);
      EXPECT_EQ(Field(dump, "high_score"), highScore);
      EXPECT_EQ(Field(dump, "levels_cleared"), won);
    }
    // Leaving a won level leads back to the level select, while a retry starts the same level at
    // once. The flag set below must match the button clicked here, or the next round would begin
    // with clicks on the wrong screen.
    script += level + (complete ? "click NextLevelBtn\nwait 0.3\n" : "click LFRetryBtn\nwait 0.3\n");
    onLevelSelect = complete;
  }
  // Without a win the totals would all be 0, and the checks of saved progress would show nothing.
  ASSERT_GE(won, 1) << "the drops win a level";

  // Plays the whole script in one launch on the data folder that the next launch opens. The rounds
  // above used the scratch folder, so this is launch 1 there.
  const RunResult played = Ballpit(args + " --script " + Script(script));
  ASSERT_EQ(played.code, 0) << played.output;
  const std::string end = LastDump(played.output);
  EXPECT_TRUE(Has(end, onLevelSelect ? R"("game_state": "LevelSelect")" : R"("game_state": "InGame")")) << end;
  // A run that ended in a level leaves it to continue: the next launch asks, and is told to start over.
  const std::string startOver = onLevelSelect ? "" : "click StartOverButton\nwait 0.3\n";
  const RunResult next = Ballpit(args + " --script " +
                                 Script("wait 1\ndump\n" + startOver + "click LevelBtn_1\nwait 0.3\nclick GoBtn\nwait 0.2\n"));
  ASSERT_EQ(next.code, 0) << next.output;
  const std::size_t first = next.output.find("{\"game_state\"");
  // The first dump fills one line, so it is cut at the newline. It shows the state on opening,
  // before the script has clicked anything.
  const std::string opened = next.output.substr(first, next.output.find('\n', first) - first);
  EXPECT_EQ(Field(opened, "launch_count"), 2) << opened;
  EXPECT_TRUE(Has(opened, R"("game_state": "LevelSelect")")) << opened;
  EXPECT_EQ(Field(opened, "levels_cleared"), won) << opened;
  // Pages count from 0 with nine levels each: up to 8 wins the highest unlocked level is on page
  // 0, and the ninth win moves it to page 1.
  EXPECT_EQ(Field(opened, "page_idx"), won / 9) << opened;
  EXPECT_TRUE(Has(opened, onLevelSelect ? R"("popup": "None")" : R"("popup": "Continue")")) << opened;
  EXPECT_EQ(Field(opened, "total_score"), total) << opened;
  EXPECT_EQ(Field(opened, "high_score"), highScore) << opened;
  // This is the dump made at the end by --dump-state, taken while level 1 is being played again.
  // Its stars must still be those of the first win.
  const std::string replay = LastDump(next.output);
  EXPECT_EQ(Field(replay, "cur_level"), 0) << replay;
  EXPECT_GE(firstStars, 1);
  EXPECT_EQ(Field(replay, "stars"), firstStars) << "level 1's stars, kept";
}

TEST_F(CliTest, ScriptKeysSlideTheHeldBallAndDropItAsOneMove) {
  const std::string start = "wait 2\nclick LevelBtn_1\nwait 0.5\nclick GoBtn\nwait 2\n";
  const RunResult r = Ballpit("--headless --data-dir " + dir.string() + " --dump-state --frames 0 --script " +
                              Script(start + "dump\nkey right\nhold left 0.5\nkey space\nwait 1\ndump\n"));
  ASSERT_EQ(r.code, 0) << r.output;
  // Searching from 1 skips the dump at the very start of the output; a normal start prints nothing
  // ahead of it. A stray message there would make this find the first dump again.
  const std::size_t second = r.output.find("{\"game_state\"", 1);
  ASSERT_NE(second, std::string::npos) << r.output;
  // Level 1 starts with 18 moves. Sliding with two keys and then dropping must take off a single
  // one, so the count goes to 17; if a slide counted as a move, it would be lower.
  EXPECT_EQ(Field(r.output.substr(0, second), "target_moves_left"), 18) << r.output;
  EXPECT_EQ(Field(r.output.substr(second), "target_moves_left"), 17) << "one move: " << r.output;
  // The key name is valid, but the number of seconds is missing.
  const RunResult bad = Ballpit("--headless --data-dir " + dir.string() + " --script " + Script("hold space\n"));
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.output.find("hold needs a key name and a number of seconds"), std::string::npos) << bad.output;
}

TEST_F(CliTest, ScriptKeysAloneStartTheActiveLevelFromTheLevelSelectAndDropOneBall) {
  // The first return opens the active level's pop-up and the second presses Go. The script holds
  // one dump, so the second dump in the output is the one --dump-state adds at the end, after the
  // drop.
  const RunResult r = Ballpit("--headless --data-dir " + dir.string() + " --dump-state --frames 0 --script " +
                              Script("wait 2\nkey return\nwait 0.5\nkey return\nwait 2\ndump\nkey right\nkey space\nwait 1\n"));
  ASSERT_EQ(r.code, 0) << r.output;
  const std::size_t second = r.output.find("{\"game_state\"", 1);
  ASSERT_NE(second, std::string::npos) << r.output;
  const std::string started = r.output.substr(0, second), dropped = r.output.substr(second);
  EXPECT_TRUE(Has(started, R"("game_state": "InGame")")) << started;
  EXPECT_EQ(Field(started, "cur_level"), 0) << started;
  // The return that starts the level must not carry over into play as a drop, which would show as
  // 17 here.
  EXPECT_EQ(Field(started, "target_moves_left"), 18) << "Enter on Go drops nothing: " << started;
  EXPECT_EQ(Field(dropped, "target_moves_left"), 17) << "one move: " << dropped;
}

namespace {

/// A `ballpit` started in the background, its output going to `log`.
pid_t Start(const std::vector<std::string>& args, const fs::path& log) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Both streams go to one freshly emptied file. A pipe would need someone reading it, and a
    // game with a lot to say could stall on a full one.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    // The array points into the strings of args without copying them, which holds because the
    // child has its own copy of the memory until execv replaces it. If execv fails, the child
    // leaves with 127 and doesn't return into the test program, where it would run the remaining
    // tests a second time.
    std::vector<char*> argv{const_cast<char*>(BALLPIT_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(BALLPIT_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Blocks until the process ends and collects it, so it works once per process; a second call gives
// -1. A signal is reported as 128 plus its number, so SIGKILL, which is 9, gives 137 and can't be
// mistaken for the game's own 0, 1 or 2.
int ExitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Waits until the game `pid` holds the data folder (its id is in the lock file).
bool HoldsFolder(pid_t pid, const fs::path& dir) {
  // Tries up to 2000 times with 5 ms between, about 10 seconds in all, so a slow machine has time
  // to start the game and a game that never takes the folder still ends the wait.
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(dir / "ballpit.lock");
    std::string holder;
    // The file may be missing or still hold an old id, so just the full expected id counts.
    if (in >> holder && holder == std::to_string(pid)) return true;
    ::usleep(5000);
  }
  return false;
}

}  // namespace

TEST_F(CliTest, OneGameAtATimePerDataFolderAndAKilledGamesLockIsGone) {
  fs::create_directories(dir);
  const std::vector<std::string> game{"--headless", "--data-dir", dir.string()};
  // Puts the shared arguments ahead of the given ones, on a copy, so the list stays the same for
  // both background games.
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), game.begin(), game.end());
    return more;
  };
  // A lock file left longer by an earlier holder ends up holding the new id only.
  std::ofstream(dir / "ballpit.lock") << "4194304 and more of an earlier holder";
  // The first game is held still while it has the folder, so the second surely meets it.
  const pid_t first = Start(with({"--autoplay", "2"}), dir / "first.log");
  // The old lock text is part of this check. If an id of 12345 were written over "4194304 and
  // more" without cutting the rest off, the first word would read 1234504 and wouldn't match.
  ASSERT_TRUE(HoldsFolder(first, dir));
  ::kill(first, SIGSTOP);
  // The first game is stopped but alive, so it still holds the lock and can't finish before this
  // run looks. It must be continued afterwards, or the wait for its exit code would never end.
  const RunResult second = Ballpit("--headless --autoplay 1 --data-dir " + dir.string());
  ::kill(first, SIGCONT);
  EXPECT_EQ(second.code, 1) << second.output;
  EXPECT_NE(second.output.find("ballpit: the data folder " + dir.string() + " is in use by another ballpit game (process " +
                               std::to_string(first) + ")"),
            std::string::npos)
      << second.output;
  ASSERT_EQ(ExitCode(first), 0) << Text(dir / "first.log");
  const std::string summary = Text(dir / "first.log");
  const std::size_t won = summary.find("\"won\": ");
  ASSERT_NE(won, std::string::npos) << summary;
  // The first game's own summary gives the expected number; the 7 skips the key with its quotes,
  // colon and space. The stored count must agree with it, which shows that the refused game
  // changed nothing.
  EXPECT_EQ(Sqlite(dir / "settings.sqlite3", "select value from prefs where key='pp_levels_cleared'"),
            std::to_string(std::atoi(summary.c_str() + won + 7)) + "\n")
      << "the first game's progress";
  EXPECT_EQ(Sqlite(dir / "settings.sqlite3", "select value from prefs where key='pp_launch_count'"), "1\n")
      << "the second game never started";

  // So many frames that the game is surely still running when the signal comes. A game that had
  // ended by itself would release the folder in the normal way and prove nothing.
  const pid_t killed = Start(with({"--frames", "100000000"}), dir / "killed.log");
  ASSERT_TRUE(HoldsFolder(killed, dir));
  ::kill(killed, SIGKILL);
  // Waiting here does more than check the signal: the next game starts only once the killed
  // process is really gone.
  EXPECT_EQ(ExitCode(killed), 128 + SIGKILL);
  const RunResult next = Ballpit("--headless --frames 10 --data-dir " + dir.string());
  EXPECT_EQ(next.code, 0) << "a killed game's lock is gone: " << next.output;
}

TEST_F(CliTest, TheReportPlaysTheLastLevel) {
  const RunResult r = Ballpit("--headless --report 9999999 --csv");
  ASSERT_EQ(r.code, 0) << r.output;
  // The leading newline ties the number to the start of a row, so it can't match inside another
  // column or in the error text for a bad level.
  EXPECT_NE(r.output.find("\n9999999,\""), std::string::npos) << r.output;
}

// A level asked for more than once plays each time in a folder of its own:
// side by side, neither removes the other's store.
TEST_F(CliTest, TheReportPlaysALevelAskedForTwiceTwiceApart) {
  const RunResult r = Ballpit("--headless --report 2,2,2 --jobs 3 --csv");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output.find("ballpit:"), std::string::npos) << r.output;
  const std::size_t first = r.output.find("\n2,");
  ASSERT_NE(first, std::string::npos) << r.output;
  // Takes the first row from its leading newline up to the next one. Counting exact copies of it
  // below checks two things at once: there are three rows, and the plays didn't influence one
  // another.
  const std::string row = r.output.substr(first, r.output.find('\n', first + 1) - first);
  std::size_t rows = 0;
  for (std::size_t at = r.output.find(row); at != std::string::npos; at = r.output.find(row, at + 1)) ++rows;
  EXPECT_EQ(rows, 3u) << "each play as level 2 alone plays it: " << r.output;
}

TEST_F(CliTest, TheReportPlaysInAFolderOfItsOwnAndRemovesNothingALinkPlantedForItLeadsTo) {
  // Another user's files, and a link to them where a report would play if its
  // folder were named after its process id.
  const fs::path victim = dir / "victim", temp = dir / "tmp";
  fs::create_directories(victim / "1");
  fs::create_directories(temp);
  std::ofstream(victim / "1" / "important.txt") << "keep\n";
  // The shell plants the link under its own process id, then becomes the game.
  const std::string plant = "TMPDIR='" + temp.string() + "' sh -c 'ln -s \"" + victim.string() +
                            "\" \"$TMPDIR/ballpit-report-$$\" && exec \"$0\" \"$@\"'";
  const auto r = testing_harness::RunBallpit("--headless --report 1 --csv", dir / "err", plant);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\n1,\""), std::string::npos) << r.out << r.err;
  // The folder "1" under the link's target has the name of the level played, so clearing a level's
  // folder through the link would take this file with it.
  EXPECT_TRUE(fs::exists(victim / "1" / "important.txt"));
  std::vector<fs::path> left;
  for (const fs::directory_entry& e : fs::directory_iterator(temp)) left.push_back(e.path());
  // One entry left means two things: the report removed the folder it made, and the planted link
  // is still there. The next check makes sure that the entry is the link itself and not a folder
  // in its place.
  ASSERT_EQ(left.size(), 1u) << "the report's own folder is gone";
  EXPECT_TRUE(fs::is_symlink(left[0])) << left[0];
}

TEST_F(CliTest, AHeadlessRunLoadsTheFontLibraryOnlyWhenALabelIsMeasured) {
  fs::create_directories(dir);
  const std::string data = " --data-dir " + (dir / "data").string();
  // The dynamic loader names every library it loads on stderr.
  const auto plain = testing_harness::RunBallpit("--headless --frames 30" + data, dir / "err", "LD_DEBUG=files");
  EXPECT_EQ(plain.code, 0);
  // The program may not be linked against the library directly, since the loader would then name
  // it at start. The run with --dump-state below is the counterpart: it shows that the loader's
  // output does name the library once it is loaded.
  EXPECT_EQ(plain.err.find("libSDL2_ttf"), std::string::npos) << "nothing was measured";
  // The state dump says whether each label fits: that measures them.
  const auto dumped = testing_harness::RunBallpit("--headless --frames 30 --dump-state" + data, dir / "err", "LD_DEBUG=files");
  EXPECT_EQ(dumped.code, 0);
  EXPECT_NE(dumped.err.find("libSDL2_ttf"), std::string::npos);
  EXPECT_NE(dumped.out.find("\"fits\": true"), std::string::npos) << dumped.out;
  // Beyond the loading, this checks the labels themselves: at least one was measured, and none is
  // too large for its place.
  EXPECT_EQ(dumped.out.find("\"fits\": false"), std::string::npos) << dumped.out;
}

namespace {

/// The environment that preloads the network guard into a run, counting its
/// internet sockets and the addresses it tries in `log`.
std::string NetGuardEnv(const fs::path& log) {
  // An existing setting is kept and the new one joined to it with a colon: "a=1" becomes
  // "a=1:verify_asan_link_order=0". If the variable is unset or empty, there is no leading colon.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // A sanitizer build wants its runtime first; the guard has none of its own.
  const std::string asanOptions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
  // The result is a row of assignments meant to stand in front of a command in a shell line, so it
  // affects that command and not the test program.
  return "LD_PRELOAD=" BALLPIT_NET_GUARD " BALLPIT_NET_LOG='" + log.string() + "' ASAN_OPTIONS=" + asanOptions;
}

// A missing log reads as empty. The test below compares with "", so it accepts both a guard that
// wrote nothing and one that made no file.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(CliTest, AutoplayOpensNoInternetSocketAndLoadsNoWebLibraryEvenWithACheckPageNamed) {
  fs::create_directories(dir / "data");
  testing_http::LoopbackHttpServer page;
  // The guard sees a connection when one is made.
  const fs::path control = dir / "control.log";
  const std::string url = page.url();
  // Cuts out the text between the last colon of the address and the slash after it, which is the
  // port.
  const std::string port = url.substr(url.rfind(':') + 1, url.find('/', url.rfind(':')) - url.rfind(':') - 1);
  // A control run: bash opens a connection to the local page under the guard, and the log must
  // name it. Without this, an empty log in the cases below could just as well mean that the guard
  // wasn't working.
  ASSERT_EQ(std::system((NetGuardEnv(control) + " bash -c 'exec 3<>/dev/tcp/127.0.0.1/" + port + "'").c_str()), 0);
  EXPECT_NE(ReadAll(control).find("connect 127.0.0.1 port " + port), std::string::npos) << ReadAll(control);

  const std::string data = " --data-dir " + (dir / "data").string();
  const std::pair<const char*, std::string> cases[] = {
      {"no services file", ""},
      // Named, but on this platform no review can follow a win: no check.
      {"a check page named", "connectivity_check_url = " + page.url() + "\n"},
  };
  for (const auto& [what, conf] : cases) {
    SCOPED_TRACE(what);
    // The cases share one data folder and their order matters: the first runs before a
    // services.conf exists, and the file the second one writes stays there.
    if (!conf.empty()) std::ofstream(dir / "data" / "services.conf") << conf;
    const fs::path log = dir / (std::string("net-") + (conf.empty() ? "none" : "page") + ".log");
    // The guard and the loader's listing are both switched on. The first shows sockets opened to
    // the internet, the second shows whether libcurl was loaded at all, even if it then did
    // nothing.
    const auto won = testing_harness::RunBallpit("--headless --autoplay 3" + data, dir / "err",
                                                 NetGuardEnv(log) + " LD_DEBUG=files");
    EXPECT_EQ(won.code, 0) << won.err;
    EXPECT_NE(won.out.find("\"result\": \"won\""), std::string::npos) << won.out;
    EXPECT_EQ(ReadAll(log), "") << "internet sockets the game opened";
    EXPECT_EQ(won.err.find("libcurl"), std::string::npos) << "nothing was asked of the web";
  }
  EXPECT_EQ(page.received(), 0);
}

// A report under a limit on processes: each level waits for a process rather
// than failing, and with none to be had at all it names the levels, in time.
TEST_F(CliTest, AReportUnderAProcessLimitWaitsForAProcessForEachLevel) {
  // The limit binds only a user other than root, with no processes of its own.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the report as a user of its own";
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  // The folder belongs to root, but the report runs under another user id and has to create its
  // own folders here.
  fs::permissions(tmp, fs::perms::all);
  // A copy that user can reach (the build may be in root's own home); a report needs no window module.
  const fs::path program = dir / "ballpit";
  fs::copy_file(BALLPIT_BINARY, program);
  struct Run {
    int code;
    std::string out, err;
  };
  // A user of this run alone: the limit counts every process of the user,
  // another run of this test's included.
  const std::string user = std::to_string(50000 + ::getpid() % 10000);
  // The user is changed first and the limit set after that, so prlimit and the report run as that
  // user. The shell around them stays root, which is why it can write the error file into dir.
  auto report = [&](int processes, const std::string& levels) {
    const RunResult r = Shell("TMPDIR='" + tmp.string() + "' setpriv --reuid=" + user + " --regid=" + user +
                              " --clear-groups prlimit --nproc=" +
                              std::to_string(processes) + " '" + program.string() + "' --headless --report " + levels +
                              " --jobs 4 --csv 2>'" + (dir / "err").string() + "'");
    return Run{r.code, r.output, Text(dir / "err")};
  };
  // The report and one level at a time.
  const auto one = report(2, "1-6");
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.err, "");
  for (int level = 1; level <= 6; ++level)
    EXPECT_NE(one.out.find("\n" + std::to_string(level) + ",\""), std::string::npos) << level << ": " << one.out;
  // The report alone.
  const auto none = report(1, "1-2");
  EXPECT_EQ(none.code, 1) << none.out;
  for (const char* level : {"level 1: cannot start a process", "level 2: cannot start a process"})
    EXPECT_NE(none.err.find(level), std::string::npos) << none.err;
}

// Box2D's source package needs a deb-src entry: install-deps derives one from
// each deb entry of the system's suite, once, and says so when there is none.
TEST_F(CliTest, InstallDepsAddsASourceEntryForTheSystemsSuiteOnce) {
  const fs::path bin = dir / "bin", apt = dir / "apt", lists = dir / "apt" / "sources.list.d";
  fs::create_directories(bin);
  fs::create_directories(lists);
  // Everything is installed; apt knows Box2D's source once an entry of ours is there.
  std::ofstream(bin / "dpkg-query") << "#!/bin/sh\necho 'install ok installed'\n";
  std::ofstream(bin / "apt-get") << "#!/bin/sh\nexit 0\n";
  std::ofstream(bin / "apt-cache") << "#!/bin/sh\nls '" << lists.string()
                                   << "' | grep -q ballpit-source && echo 'Version: 2.4.1-3'\nexit 0\n";
  for (const char* tool : {"dpkg-query", "apt-get", "apt-cache"}) fs::permissions(bin / tool, fs::perms::owner_all);
  // Names the suite the script has to match. The three entries that follow test it: one lists
  // bookworm among others, one has just bookworm-security, and one is switched off with "Enabled:
  // no".
  std::ofstream(dir / "os-release") << "ID=debian\nVERSION_CODENAME=bookworm\n";
  std::ofstream(lists / "debian.sources") << "Types: deb\n# a mirror\nURIs: http://deb.example/debian\n"
                                             "Suites: bookworm bookworm-updates\nComponents: main contrib\n"
                                             "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n"
                                             "Types: deb\nURIs: http://deb.example/debian-security\n"
                                             "Suites: bookworm-security\nComponents: main\n\n"
                                             "Types: deb\nEnabled: no\nURIs: http://off.example/debian\n"
                                             "Suites: bookworm\nComponents: main\n";
  // Three more traps in the one-line format: an entry that is commented out, one for the right
  // suite with an option in brackets, and one for another suite.
  std::ofstream(apt / "sources.list") << "# deb http://old.example/debian bookworm main\n"
                                         "deb [arch=amd64] http://one.example/debian bookworm main\n"
                                         "deb http://one.example/debian bullseye main\n";
  const std::string run = "PATH='" + bin.string() + "':\"$PATH\" BALLPIT_APT_DIR='" + apt.string() +
                          "' BALLPIT_OS_RELEASE='" + (dir / "os-release").string() + "' " BALLPIT_SOURCE_DIR
                          "/scripts/install-deps play 2>&1";
  const RunResult first = Shell(run);
  ASSERT_EQ(first.code, 0) << first.output;
  EXPECT_NE(first.output.find("adding deb-src entries for \"bookworm\""), std::string::npos) << first.output;
  // Compared in full, so leftovers show up too: bookworm-updates is dropped from the suites, the
  // comment line is gone, and the key file is carried over so apt can still check the source.
  EXPECT_EQ(Text(lists / "ballpit-source.sources"),
            "Types: deb-src\nSuites: bookworm\nURIs: http://deb.example/debian\nComponents: main contrib\n"
            "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n");
  EXPECT_EQ(Text(lists / "ballpit-source.list"), "deb-src [arch=amd64] http://one.example/debian bookworm main\n");
  const RunResult again = Shell(run);
  EXPECT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(again.output, "") << "nothing to add the second time";

  // No entry of the suite: nothing to derive from, and it says so.
  for (const char* f : {"ballpit-source.sources", "ballpit-source.list", "debian.sources"}) fs::remove(lists / f);
  fs::remove(apt / "sources.list");
  const RunResult none = Shell(run);
  EXPECT_EQ(none.code, 1) << none.output;
  EXPECT_NE(none.output.find("no deb entry for the suite \"bookworm\""), std::string::npos) << none.output;

  // The web build takes more source packages: with the entry there and apt
  // knowing only Box2D's, the first one it lacks is named.
  std::ofstream(lists / "debian.sources") << "Types: deb\nURIs: http://deb.example/debian\nSuites: bookworm\n"
                                             "Components: main\n";
  // Puts our source entry back, so that the web run below gets past Box2D and stops at the next
  // package.
  ASSERT_EQ(Shell(run).code, 0);
  const RunResult web = Shell(run.substr(0, run.rfind(" play ")) + " web 2>&1");
  EXPECT_EQ(web.code, 1) << web.output;
  EXPECT_NE(web.output.find("apt finds no source package freetype 2.12.1"), std::string::npos) << web.output;
}

// Playing installs and builds only what it needs; the tests install the rest.
TEST_F(CliTest, PlayInstallsAndBuildsOnlyTheGameAndTheTestsEverything) {
  // apt-get, apt-cache and dpkg-query stand-ins: nothing is installed, and what would be is written
  // down; the source packages the builds take are known.
  const fs::path bin = dir / "bin", asked = dir / "asked";
  fs::create_directories(bin);
  // Exit code 1 makes every package look missing, so the script has to ask for the full set it
  // wants.
  std::ofstream(bin / "dpkg-query") << "#!/bin/sh\nexit 1\n";
  // Writes down only the install calls, and appends them, since the packages may be asked for in
  // more than one call.
  std::ofstream(bin / "apt-get") << "#!/bin/sh\n[ \"$1\" = install ] && echo \"$@\" >>'" << asked.string() << "'\nexit 0\n";
  std::ofstream(bin / "apt-cache") << "#!/bin/sh\ncase \"$3\" in box2d) v=2.4.1-3 ;; freetype) v=2.12.1+dfsg-5 ;;"
                                      " libsdl2) v=2.26.5+dfsg-1 ;; libsdl2-ttf) v=2.20.1+dfsg-2 ;;"
                                      " libsdl2-image) v=2.6.3+dfsg-1 ;; libsdl2-mixer) v=2.6.2+dfsg-2 ;;"
                                      " sqlite3) v=3.40.1-2 ;; *) exit 0 ;; esac\n"
                                      "echo \"Package: $3\"\necho \"Version: $v\"\n";
  for (const char* tool : {"dpkg-query", "apt-get", "apt-cache"}) fs::permissions(bin / tool, fs::perms::owner_all);
  const std::vector<std::string> testOnly = {"clang", "libclang-rt-14-dev", "libgtest-dev", "libgmock-dev",
                                             "libbenchmark-dev", "xvfb", "xdotool", "appstream", "sqlite3", "chromium"};
  const std::vector<std::string> forPlay = {"build-essential", "cmake", "dpkg-dev", "libsdl2-dev",
                                            "libsdl2-ttf-dev", "fonts-dejavu-core", "libsqlite3-dev"};
  const std::vector<std::string> forWeb = {"emscripten", "nodejs", "tcl", "python3"};
  // The empty set stands for calling the script with no argument, which must ask for the same as
  // "test".
  struct Case {
    const char* set;
    bool tests;  // the test packages are asked for too
    bool web;    // and the web build's
  } cases[] = {{"play", false, false}, {"web", false, true}, {"test", true, true}, {"", true, true}};
  for (const Case& c : cases) {
    fs::remove(asked);
    const RunResult r = Shell("PATH='" + bin.string() + "':\"$PATH\" " BALLPIT_SOURCE_DIR "/scripts/install-deps " +
                              c.set + " 2>&1");
    ASSERT_EQ(r.code, 0) << c.set << ": " << r.output;
    // With a space at the front and the newline turned into one, a package can be searched for
    // with a space on both sides. So "sqlite3" isn't found inside "libsqlite3-dev".
    std::string packages = " " + Text(asked);
    std::replace(packages.begin(), packages.end(), '\n', ' ');
    for (const std::string& p : forPlay) EXPECT_NE(packages.find(" " + p + " "), std::string::npos) << c.set << ": " << p;
    // Compares found with expected, so a package missing from the test set and one sneaking into
    // the play set both fail.
    for (const std::string& p : testOnly)
      EXPECT_EQ(packages.find(" " + p + " ") != std::string::npos, c.tests) << c.set << ": " << p << " in" << packages;
    for (const std::string& p : forWeb)
      EXPECT_EQ(packages.find(" " + p + " ") != std::string::npos, c.web) << c.set << ": " << p << " in" << packages;
  }
  // What make would run: `make play` in a fresh build folder configures
  // without the tests and builds the program alone; `make build` with them.
  const std::string make = "make -n -C " BALLPIT_SOURCE_DIR " BUILD='" + (dir / "build").string() + "' ";
  const RunResult play = Shell(make + "play 2>&1");
  ASSERT_EQ(play.code, 0) << play.output;
  EXPECT_NE(play.output.find("scripts/install-deps play\n"), std::string::npos) << play.output;
  EXPECT_NE(play.output.find("-DBALLPIT_TESTS=OFF"), std::string::npos) << play.output;
  // The newline makes sure that ballpit is the last target on the line, with no other one after
  // it.
  EXPECT_NE(play.output.find("--target ballpit\n"), std::string::npos) << play.output;
  EXPECT_EQ(play.output.find("install-deps test"), std::string::npos) << play.output;
  const RunResult build = Shell(make + "build 2>&1");
  EXPECT_NE(build.output.find("scripts/install-deps test\n"), std::string::npos) << build.output;
  EXPECT_NE(build.output.find("-DBALLPIT_TESTS=ON"), std::string::npos) << build.output;
  // A bare make lists the targets.
  const RunResult help = Shell("make -s -C " BALLPIT_SOURCE_DIR " 2>&1");
  EXPECT_EQ(help.code, 0);
  // The space after each name keeps it whole, so "make build " can't be met by a longer target
  // that starts the same way.
  for (const char* target : {"make play ", "make test ", "make build ", "make install ", "make package ", "make bench "})
    EXPECT_NE(help.output.find(target), std::string::npos) << target << " in " << help.output;
}

// --record and --replay through the real program: a replay gives the recorded
// run's dumps byte for byte, and a bad replay file is refused naming its fault.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/program_run.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_harness::RunBallpit;

// gtest builds a new fixture for each test, so files and folders left by one test are not seen by
// the next.
class ReplayTest : public testing::Test {
 protected:
  testing_harness::TempDir tmp;
  fs::path File(const std::string& name, const std::string& text) {
    const fs::path p = tmp.path() / name;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // path is handed to the program. Binary mode keeps the bytes as given, and a name used again
    // is overwritten.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  /// The default data folder, which a replay neither locks nor touches.
  fs::path xdg() const { return tmp.path() / "xdg"; }
  // Each run truncates err.txt, which is harmless because RunBallpit has already copied the text
  // into its result. Paths in `args` need their own single quotes, since the shell splits the
  // command and case names contain spaces.
  testing_harness::ProgramRun Run(const std::string& args) {
    return RunBallpit(args, tmp.path() / "err.txt", "XDG_DATA_HOME='" + xdg().string() + "'");
  }
};

/// Drags and drops at spread-out places, then waits out the result's delays.
std::string Drops(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    // Alternates sides with a varying offset: i = 1 gives 540 + 131 = 671, i = 2 gives 540 - 262 =
    // 278, i = 4 wraps to 540 - 104 = 436. The offset stays below 420, so x lies within 121 to
    // 959. The first drop, i = 0, goes straight down at 540.
    const int x = 540 + (i % 2 ? 1 : -1) * ((i * 131) % 420);
    s += "touch down 540 1500\ntouch move " + std::to_string(x) + " 1500\ntouch up " + std::to_string(x) +
         " 1500\nwait 0.5\n";
  }
  return s + "wait 5\ndump\n";
}

TEST_F(ReplayTest, AReplayOfARecordedScriptRunPrintsItsDumpsByteForByte) {
  const std::string level1 = "wait 2\nclick LevelBtn_1\nwait 0.3\ndump\nclick GoBtn\nwait 1\n";
  struct Case {
    const char* name;
    std::string script;
    const char* seen;  // in the recorded dumps: the run did what it is for
  } cases[] = {
      {"level 1 played to a win", level1 + Drops(22), R"("game_state": "LevelComplete")"},
      {"a setting toggled in play", level1 + "key escape\nwait 0.5\nclick MusicToggleBtn\nwait 0.3\ndump\nkey escape\nwait 0.5\n",
       R"("music": false)"},
      {"a lost level retried", level1 + Drops(2) + "click InGameRetryBtn\nwait 1\n" + Drops(1),
       R"("moves_left": 17)"},  // 18 less two drops, then the retry and one more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = tmp.path() / c.name;
    const fs::path script = File("script.txt", c.script), replay = tmp.path() / "run.replay";
    const auto recorded = Run("--headless --dump-state --data-dir '" + data.string() + "' --script '" + script.string() +
                              "' --record '" + replay.string() + "'");
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    // Equality alone would also hold if both runs stalled at the same early point, so the
    // recording must first show that it got to the state under test.
    EXPECT_NE(recorded.out.find(c.seen), std::string::npos) << recorded.out;
    // Neither the script nor the data folder is passed here, so what the replay prints has to come
    // from the recording.
    const auto replayed = Run("--headless --dump-state --replay '" + replay.string() + "'");
    ASSERT_EQ(replayed.code, 0) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
  }
  EXPECT_FALSE(fs::exists(xdg())) << "a replay plays in memory";
  // A file without the store's lines starts on its header's level.
  const fs::path bare = File("bare.replay", "ballpit-replay 1\ngame 1.0.0\nlevel 3\nretries 0\nfps 60\nscreen 1080 1920\nend 10\n");
  const auto onLevel3 = Run("--headless --dump-state --replay '" + bare.string() + "'");
  ASSERT_EQ(onLevel3.code, 0) << onLevel3.err;
  // Starting on level 3 counts levels 1 and 2 as cleared. The comma in the pattern keeps a longer
  // number such as 20 from matching.
  EXPECT_NE(onLevel3.out.find(R"("levels_cleared": 2,)"), std::string::npos) << onLevel3.out;
}

TEST_F(ReplayTest, ABadReplayFileExitsWithTwoNamingTheLineOrTheFault) {
  const std::string header = "ballpit-replay 1\ngame 1.0.0\nlevel 1\nretries 0\nfps 60\nscreen 1080 1920\n";
  fs::create_directory(tmp.path() / "folder");
  // Opening a fifo for reading blocks until a writer comes, and RunBallpit has no timeout, so a
  // program that simply opened it would hang the test.
  ASSERT_EQ(::mkfifo((tmp.path() / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string text;  // none: the file is there already
    const char* said;
  } cases[] = {
      {"cut off mid-line", header + "3 touch 0 down 540", "line 7: cut off (the file ends inside this line)"},
      {"cut off before its end", header + "3 key space down\n", "line 8: cut off (no end line)"},
      {"another format version", "ballpit-replay 2\n" + header.substr(17) + "end 1\n",
       "line 1: format version 2; this game reads version 1"},
      {"junk", "\x7f" "ELF\x01\x02\nmore\n", "line 1: not a ballpit replay"},
      {"junk without a line end", "\x7f" "ELF\x01\x02", "line 1: not a ballpit replay"},
      {"an event out of order", header + "5 key space down\n4 key space up\nend 9\n", "line 8: frames go back here"},
      {"an unknown event", header + "5 jump\nend 9\n", "line 7: unknown event \"jump\""},
      {"a huge file", header + std::string(9 * 1024 * 1024, '#'), "it is larger than 8388608 bytes"},
      {"fifo", "", "it is not a regular file"},
      {"folder", "", "it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the cases without text, the case name doubles as the file name, so it must match what
    // was created above.
    const fs::path file = c.text.empty() ? tmp.path() / c.name : File("bad.replay", c.text);
    const auto r = Run("--headless --dump-state --replay '" + file.string() + "'");
    // A crash cannot pass as a refusal: a signal shows up as -1 or as a shell code above 128.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    if (!c.text.empty()) {
      EXPECT_NE(r.err.find("replay " + file.string()), std::string::npos) << r.err;
    }
  }
}

}  // namespace

// The headless program as a user runs it: real process, real data folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int code;
  std::string output;  // stdout and stderr together
};

RunResult Ballpit(const std::string& args) {
  const std::string cmd = std::string(BALLPIT_BINARY) + " " + args + " 2>&1";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Sqlite(const fs::path& db, const std::string& sql) {
  FILE* p = popen(("sqlite3 '" + db.string() + "' \"" + sql + "\"").c_str(), "r");
  std::string out;
  std::array<char, 256> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  pclose(p);
  return out;
}

struct CliTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("ballpit-cli-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  int scripts = 0;
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string Script(const std::string& text) {
    fs::create_directories(dir);
    const fs::path f = dir / ("script" + std::to_string(++scripts) + ".txt");
    std::ofstream(f) << text;
    return f.string();
  }
};

}  // namespace

TEST_F(CliTest, TwoRunsCountTwoLaunchesReadableWithSqlite) {
  const std::string args = "--headless --frames 10 --data-dir " + dir.string() + " --dump-state";
  RunResult first = Ballpit(args);
  ASSERT_EQ(first.code, 0) << first.output;
  EXPECT_NE(first.output.find("\"launch_count\": 1"), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("\"game_state\": \"Unknown\""), std::string::npos) << first.output;
  RunResult second = Ballpit(args);
  ASSERT_EQ(second.code, 0) << second.output;
  EXPECT_NE(second.output.find("\"launch_count\": 2"), std::string::npos) << second.output;
  EXPECT_EQ(Sqlite(dir / "settings.sqlite3", "select value from prefs where key='pp_launch_count'"), "2\n");
}

TEST_F(CliTest, ScriptDumpsOncePerDumpLineAndAtTheEnd) {
  const std::string script = Script("# a comment\nframes 3\ndump\nwait 0.5  # half a second\ndump\n");
  RunResult r = Ballpit("--headless --data-dir " + dir.string() + " --script " + script + " --dump-state");
  ASSERT_EQ(r.code, 0) << r.output;
  std::size_t dumps = 0;
  for (std::size_t at = 0; (at = r.output.find("\"game_state\"", at)) != std::string::npos; ++at) ++dumps;
  EXPECT_EQ(dumps, 3u) << r.output;
  EXPECT_NE(r.output.find("\"frame\": 3,"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"frame\": 33,"), std::string::npos) << "0.5 s at 60 fps after frame 3: " << r.output;
}

TEST_F(CliTest, BadInputStopsWithAClearMessageAndCode) {
  const RunResult malformed = Ballpit("--headless --data-dir " + (dir / "data").string() + " --script " + Script("wait soon\n"));
  EXPECT_EQ(malformed.code, 2) << malformed.output;
  EXPECT_FALSE(fs::exists(dir / "data" / "settings.sqlite3")) << "stopped before the game started";
  struct Case {
    const char* what;
    std::string args;
    int code;
    const char* message;
  } cases[] = {
      {"malformed line", "--script " + Script("frames 2\ntouch sideways 1 2\n"), 2, "script2.txt:2: touch needs down"},
      {"missing click target", "--script " + Script("click NoSuchButton\n"), 1, "\"NoSuchButton\""},
      {"unknown argument", "--bogus", 2, "unknown argument \"--bogus\""},
      {"bad frames", "--frames -3", 2, "bad --frames value"},
      {"bad screen", "--screen 10by20", 2, "bad --screen value"},
  };
  for (const Case& c : cases) {
    RunResult r = Ballpit("--headless --data-dir " + dir.string() + " " + c.args);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
  }
}

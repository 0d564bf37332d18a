// The autoplay bot: its drop choice over small hand-made fields in the real
// container, its way through the level select screen, the command line of
// its runs, and short runs of the real program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/autoplay.h"
#include "app/bot.h"
#include "bench/alloc_counter.h"
#include "app/command_line.h"
#include "app/controls.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "tests/harness.h"
#include "tests/program_run.h"

using namespace game;
using platform::Vec2;
namespace fs = std::filesystem;

namespace {

// A resting ball of size 1 has its centre half a unit above this, at -9.0.
constexpr float kFloorTop = -9.5f;  // the authored container's floor
constexpr BallType B = BallType::BallBlue, G = BallType::BallGreen, O = BallType::BallOrange;

// A ball of a test field in grid terms: x is a world position, the row is turned into a height by
// the test.
struct Placed {
  BallType type;
  float x;
  int row;  // 0: on the floor, 1: on top of the row below
};

// One field, the ball held over it and the plan expected. The release is given as a range because
// several positions can burst the same group.
struct DropCase {
  const char* what;
  std::vector<Placed> balls;
  BallType held;
  app::GoalNeeds needs;
  int burstCt;      // expected
  float minX, maxX;  // the release lies in this range
};

// GoogleTest finds this by its name and prints a failing case by its description instead of as raw
// bytes.
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.what; }

// Boots a whole in-memory game for each test, so the balls lie in the real container and its
// physics. The members are initialised in the order written, and the two references look into
// `game`, so `game` must stay first.
struct BotDropTest : ::testing::TestWithParam<DropCase> {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  RefGOManager& rgom = *game->Find<RefGOManager>();
  AllBallsManager& field = *game->Find<AllBallsManager>();

  // EXPECT and not ASSERT: the ASSERT macros return from the function, which a constructor does
  // not allow.
  BotDropTest() { EXPECT_TRUE(testing_harness::BootToLevelSelect(*game)); }

  /// A resting field ball of size 1, as the spawner makes one.
  BallManager& Place(BallType type, Vec2 pos) {
    // Comes from the engine's pool and hangs under the field's object, set at its final place, so
    // no fall has to be simulated first.
    platform::GameObject& o =
        game->engine().pool().Take(*rgom.GetPrefabForType(type), pos, platform::Quat::Identity(), &field.gameObject());
    BallManager& b = *o.GetComponent<BallManager>();
    // Starts in Spawning and turns Idle only once its scale is set, so the ball is at full size by
    // the time it counts as resting.
    b.Init(&rgom, type, PlayerState::Spawning);
    b.BallScale = 1;
    b.transform().SetLocalScale(1.0f);
    b.SetCurPlayerState(PlayerState::Idle);
    // Enters the ball in the field's own list as well; being a child of the field's object does
    // not do that here.
    field.AllBallMgrs.emplace_back(&b);
    return b;
  }
};

}  // namespace

// Shares the fixture with the parameterised test below but has no parameter, so it must not call
// GetParam().
TEST_F(BotDropTest, ARingOfTouchingBallsIsOneGroupWithEachBallOnce) {
  // Six blue balls in a hexagon of side 1, flat side up: each touches two.
  constexpr float kPi = 3.14159265f;
  // The ring's centre is at y -5.5. Neighbours on a hexagon of radius 1 are exactly 1 apart, the
  // diameter of a ball, while the next but one are about 1.73 apart and do not touch.
  const Vec2 centre{0, kFloorTop + 4};
  std::vector<BallManager*> ring;
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * kPi / 3;
    ring.push_back(&Place(B, {centre.x + std::cos(a), centre.y + std::sin(a)}));
  }
  // The size and the set are both compared below: the set alone would hide a ball listed twice,
  // the size alone would accept a repeat in place of a missing ball.
  const std::set<BallManager*> all(ring.begin(), ring.end());
  // Starts from each ball in turn, since the group must not depend on where the search begins.
  for (BallManager* b : ring) {
    const std::vector<BallManager*> group = b->CalcConnectedBalls();
    EXPECT_EQ(group.size(), 6u) << "each ball once";
    EXPECT_EQ(std::set<BallManager*>(group.begin(), group.end()), all);
  }
  // A drop into the cradle of the two top balls touches both: one group of
  // six and the dropped ball, not two.
  const app::DropPlan plan = app::ChooseDrop(game->physics(), ring, B, 1.0f, {10, 0, 0, 0});
  // 6 in the ring and the dropped one make 7. Counting the ring once for each of the two balls
  // touched would give 13.
  EXPECT_EQ(plan.burstCt, 7) << "x " << plan.x;
}

// Places the balls, asks for a plan with a held ball of size 1 and compares the count and the
// release. Row 0 puts a centre at -9.5 + 0.5 = -9.0 and row 1 at -8.0, so balls of neighbouring
// rows at the same x just touch.
TEST_P(BotDropTest, ChoosesTheDropItExpects) {
  const DropCase& c = GetParam();
  std::vector<BallManager*> balls;
  for (const Placed& p : c.balls)
    balls.push_back(&Place(p.type, {p.x, kFloorTop + 0.5f + static_cast<float>(p.row)}));
  const app::DropPlan plan = app::ChooseDrop(game->physics(), balls, c.held, 1.0f, c.needs);
  EXPECT_EQ(plan.burstCt, c.burstCt) << c.what << " (x " << plan.x << ")";
  EXPECT_GE(plan.x, c.minX) << c.what;
  EXPECT_LE(plan.x, c.maxX) << c.what;
}

// The burst count includes the dropped ball: the group of three gives 4 where the pair would give
// 3, and two pairs joined give 2 + 2 + 1 = 5. In the first case the range runs one diameter past
// the group's ends, from -4 - 1 to -2 + 1. In the third, the greens roof over four blues that
// would have given 5, so the open pair's 3 is the best left. In the fourth, the release must be on
// the bare floor between the blues ending at -1 and the green at 3.
INSTANTIATE_TEST_SUITE_P(
    Fields, BotDropTest,
    ::testing::Values(
        DropCase{"the bigger of two groups of the held colour",
                 {{B, 3, 0}, {B, 4, 0}, {B, -4, 0}, {B, -3, 0}, {B, -2, 0}}, B, {10, 0, 0, 0}, 4, -5.0f, -1.0f},
        DropCase{"between two pairs it joins both",
                 {{B, -1.5f, 0}, {B, -0.5f, 0}, {B, 0.5f, 0}, {B, 1.5f, 0}, {G, -4, 0}, {G, 4, 0}}, B, {10, 0, 0, 0}, 5,
                 -0.2f, 0.2f},
        DropCase{"a group under another colour is out of reach",
                 {{B, -4, 0}, {B, -3, 0}, {B, -2, 0}, {B, -1, 0},
                  {G, -5, 1}, {G, -4, 1}, {G, -3, 1}, {G, -2, 1}, {G, -1, 1}, {G, 0, 1},
                  {B, 3, 0}, {B, 4, 0}},
                 B, {10, 0, 0, 0}, 3, 1.9f, 5.0f},
        DropCase{"nothing to burst: not on the needed balls",
                 {{B, -5, 0}, {B, -4, 0}, {B, -3, 0}, {B, -2, 0}, {B, -1, 0}, {G, 3, 0}}, O, {8, 0, 0, 0}, 0, 0.1f,
                 2.0f},
        DropCase{"an empty field: the middle", {}, G, {0, 6, 0, 0}, 0, -0.05f, 0.05f}));

// Sets the progress so that the page shown first is not the page of the level to play, which makes
// the bot turn a page before it can press the level.
TEST(BotScreensTest, PlaysTheCurrentLevelFromWhicheverPageTheScreenOpensOn) {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  RefGOManager& rgom = *game->Find<RefGOManager>();
  // Progress reaches page 2, but the level to play is level 4, on page 1.
  rgom.AllLevelsMgr->MaxUnlockedLevelIdx = 12;
  // Indices count from zero: 3 is level 4, and the 12 above is level 13. Both are set before the
  // boot, so the level select screen opens with them in place.
  rgom.AllLevelsMgr->CurLevelIdx = 3;
  app::Bot bot(*game);
  std::string error;
  ASSERT_TRUE(bot.Boot(error)) << error;
  // Confirms the starting point. If the screen opened on the first page, the check for a page
  // turned back would pass without any turning.
  ASSERT_EQ(rgom.LevelSelectMgr->CurPageIdx, 1);
  ASSERT_TRUE(bot.StartPlay(error)) << error;
  EXPECT_EQ(rgom.GameStateMgr->GetGameState(), GameState::InGame);
  EXPECT_EQ(rgom.LevelSelectMgr->CurPageIdx, 0) << "turned back a page";
  EXPECT_EQ(rgom.AllLevelsMgr->CurLevelIdx, 3) << "Go on the start pop-up of level 4";
}

// Counts heap allocations around each game step over nine further levels. The first level is
// played before the counting starts, so whatever memory it takes is not held against the later
// ones.
TEST(BotScreensTest, FramesOfPlayAndLevelStartsAfterTheFirstLevelTakeNoHeapMemory) {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  app::Bot bot(*game);
  std::string error;
  ASSERT_TRUE(bot.PlayLevels(1, error)) << error;
  const InGameManager& inGame = *game->Find<RefGOManager>()->InGameMgr;
  std::uint64_t frames = 0, starts = 0, allocations = 0;
  // The callback runs the frame itself, so it has to call Step(); the counting is wrapped round
  // that call.
  bot.SetFrameStep([&] {
    const bool inPlay = inGame.IsPlaying();
    // Read just before the step and again after it, so what the bot allocates between frames,
    // while choosing a drop for example, stays out of the total.
    const std::uint64_t before = bench::AllocationCount();
    game->Step();
    // Play is looked at on both sides of the step. A frame that begins a level and a frame that
    // ends one both count; only a frame out of play before and after is dropped.
    if (!inPlay && !inGame.IsPlaying()) return;  // the screens between levels
    ++frames;
    // Adds 1 when play began during this very step, which happens once for each level started.
    starts += !inPlay;
    allocations += bench::AllocationCount() - before;
  });
  ASSERT_TRUE(bot.PlayLevels(9, error)) << error;
  // Guards against an empty pass: with hardly any frames measured, zero allocations would prove
  // nothing.
  EXPECT_GT(frames, 1000u);
  EXPECT_EQ(starts, 9u);
  EXPECT_EQ(allocations, 0u) << "in " << frames << " frames of levels 2-10, their starts included";
}

// Opens the settings in the middle of a level by a click on their button, then hands the game to
// the bot, which must close the panel before it can drop anything.
TEST(BotScreensTest, ClosesTheSettingsPanelItFindsOpenAndPlaysTheLevelOut) {
  std::unique_ptr<app::Game> game = app::Game::InMemory();
  RefGOManager& rgom = *game->Find<RefGOManager>();
  app::Bot bot(*game);
  std::string error;
  // The && keeps StartPlay from running after a failed boot, so `error` still tells of the boot.
  ASSERT_TRUE(bot.Boot(error) && bot.StartPlay(error)) << error;
  game->RunSeconds(1.0);
  platform::PointerClickHandler* settings = app::FindClickTarget(game->scene(), "SettingsBtn");
  ASSERT_NE(settings, nullptr);
  app::ClickOn(*game, *settings);
  game->RunSeconds(0.5);
  // Without this, a click that missed would leave the panel shut and the test would pass without
  // testing the closing.
  ASSERT_TRUE(rgom.InGameMgr->IsSettingsOpen);
  const std::optional<app::LevelPlay> play = bot.Play(error);
  ASSERT_TRUE(play) << error;
  EXPECT_FALSE(rgom.InGameMgr->IsSettingsOpen);
  // At least one move shows that the level was played after the panel was closed, not merely left.
  EXPECT_GT(play->movesUsed, 0);
}

// Plays the same levels in two separate games, one where the bot runs the frames and one where the
// caller does, and expects equal results and an equal number of frames.
TEST(BotScreensTest, OneFrameAtATimeItPlaysAsTheBotPlays) {
  constexpr int kLevels = 4;
  std::unique_ptr<app::Game> byBot = app::Game::InMemory();
  app::Bot bot(*byBot);
  std::string error;
  std::vector<std::string> expected;
  ASSERT_TRUE(bot.Boot(error)) << error;
  for (int i = 0; i < kLevels; ++i) {
    // Stays empty if StartPlay fails, so the one ASSERT below covers both steps and prints the
    // error of whichever failed.
    std::optional<app::LevelPlay> play;
    if (bot.StartPlay(error)) play = bot.Play(error);
    ASSERT_TRUE(play) << error;
    // Kept as text, so that two plays compare in every field PlayJson writes and a mismatch prints
    // readably.
    expected.push_back(app::PlayJson(*play));
  }
  // The caller runs the frames, as the page's loop does.
  std::unique_ptr<app::Game> byFrames = app::Game::InMemory();
  // Next() does the bot's part for a frame and tells whether to run one; the caller then steps the
  // game. It does its own booting, as nothing else here boots this game.
  app::FrameBot frames(*byFrames, kLevels);
  while (frames.Next()) byFrames->Step();
  // Checked before the plays, since the loop may also have ended early on an error.
  ASSERT_EQ(frames.error(), "");
  std::vector<std::string> played;
  for (const app::LevelPlay& p : frames.plays()) played.push_back(app::PlayJson(p));
  EXPECT_EQ(played, expected);
  // Equal frame counts show that neither way waits a frame longer than the other, between levels
  // as well, which the results alone might not reveal.
  EXPECT_EQ(byFrames->engine().clock().Frame(), byBot->engine().clock().Frame());
}

// ------------------------------------------------------------ command line

namespace {

// Puts a program name in front, as main() would receive it, so two arguments give a count of 3.
// There is no closing null pointer in the array; the count alone marks its end.
std::optional<app::CommandLine> Parse(const std::vector<const char*>& args, std::string& error) {
  std::vector<const char*> argv{"ballpit"};
  argv.insert(argv.end(), args.begin(), args.end());
  return app::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), error);
}

}  // namespace

// Covers the three forms of a range: "1-5", a lone "9", which becomes 9 to 9, and "12-12". Each
// group of options is parsed afresh, so defaults can be checked where an option is absent.
TEST(BotCommandLineTest, ReadsTheBotOptions) {
  std::string error;
  const auto report = Parse({"--headless", "--report", "1-5,9,12-12", "--tries", "3", "--csv"}, error);
  ASSERT_TRUE(report) << error;
  ASSERT_EQ(report->report.size(), 3u);
  EXPECT_EQ(report->report[0].from, 1);
  EXPECT_EQ(report->report[0].to, 5);
  EXPECT_EQ(report->report[1].from, 9);
  EXPECT_EQ(report->report[1].to, 9);
  EXPECT_EQ(report->report[2].from, 12);
  EXPECT_EQ(report->tries, 3);
  EXPECT_TRUE(report->csv);
  EXPECT_EQ(report->jobs, 0) << "one per core unless given";
  const auto jobs = Parse({"--report", "1-5", "--jobs", "3"}, error);
  ASSERT_TRUE(jobs) << error;
  EXPECT_EQ(jobs->jobs, 3);
  const auto autoplay = Parse({"--autoplay", "7", "--data-dir", "/tmp/x"}, error);
  ASSERT_TRUE(autoplay) << error;
  EXPECT_EQ(autoplay->autoplay, 7);
  EXPECT_TRUE(autoplay->report.empty());
  // Neither flag may be set unless asked for; one of them being on fails this.
  EXPECT_FALSE(autoplay->dumpState || autoplay->unpaced);
  const auto watched = Parse({"--autoplay", "2", "--dump-state", "--unpaced", "--fps", "30"}, error);
  ASSERT_TRUE(watched) << error;
  EXPECT_TRUE(watched->dumpState && watched->unpaced);
  EXPECT_EQ(watched->fps, 30);
}

// The table holds three kinds of mistakes: values missing or out of form, options that need
// --report, and options that exclude each other.
TEST(BotCommandLineTest, NamesTheBadArgument) {
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--autoplay", "0"}, "bad --autoplay value \"0\""},
      {{"--autoplay", "three"}, "bad --autoplay value \"three\""},
      {{"--autoplay"}, "missing value after --autoplay"},
      {{"--report", "5-2"}, "bad --report value \"5-2\""},
      {{"--report", "0-3"}, "bad --report value \"0-3\""},
      {{"--report", "1-"}, "bad --report value \"1-\""},
      {{"--report", "1,,2"}, "bad --report value \"1,,2\""},
      {{"--report", "99999999999"}, "bad --report value \"99999999999\""},
      {{"--report", "1-3", "--tries", "0"}, "bad --tries value \"0\""},
      {{"--tries", "2"}, "--tries needs --report"},
      {{"--csv"}, "--csv needs --report"},
      {{"--jobs", "4"}, "--jobs needs --report"},
      {{"--report", "1-3", "--jobs", "0"}, "bad --jobs value \"0\""},
      {{"--report", "1-3", "--jobs", "many"}, "bad --jobs value \"many\""},
      {{"--autoplay", "2", "--report", "1"}, "--autoplay and --report do not go together"},
      {{"--autoplay", "2", "--script", "s.txt"}, "--script does not go with --autoplay"},
      {{"--report", "1", "--frames", "10"}, "--frames does not go with --report"},
      {{"--report", "1", "--dump-state"}, "--dump-state does not go with --report"},
      {{"--report", "1", "--unpaced"}, "--unpaced does not go with --report"},
      {{"--autoplay", "1", "--screenshot", "p.png"}, "--screenshot does not go with --autoplay"},
      {{"--autoplay", "1", "--headless", "--unpaced"}, "--unpaced does not go with --headless"},
      {{"--screenshot", "p.png", "--unpaced"}, "--unpaced does not go with --screenshot"},
      {{"--report", "1", "--data-dir", "/tmp/x"}, "--data-dir does not go with --report"},
  };
  for (const auto& c : cases) {
    // New for each case, so a message left by the case before cannot satisfy this one.
    std::string error;
    // EXPECT lets the loop go on, so one run shows every case that fails.
    EXPECT_FALSE(Parse(c.args, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << "expected \"" << c.message << "\", got \"" << error << "\"";
  }
}

// ------------------------------------------------------------ the real program

namespace {

using RunResult = testing_harness::ProgramRun;

RunResult Ballpit(const std::string& args, const fs::path& errFile, const std::string& env = "") {
  return testing_harness::RunBallpit(args, errFile, env);
}

// A closing newline adds no line, and empty text gives none. An empty line in the middle is kept
// as "", which the CSV test relies on for the gap between its two tables.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives each test a folder of its own. The process id and the test's name in it keep tests that
// run at the same time apart.
struct BotRunTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("ballpit-bot-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    // A process id can come round again, so a folder left by an earlier run is cleared first; a
    // missing one is no error.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

}  // namespace

// Runs the program three times: twice from empty data folders, where the output must match to the
// byte, and once more in the first folder, where the progress must carry on.
TEST_F(BotRunTest, SameProgressSameLinesAndTheNextRunGoesOn) {
  const RunResult first = Ballpit("--headless --autoplay 2 --data-dir " + (dir / "a").string(), dir / "err");
  ASSERT_EQ(first.code, 0) << first.err;
  const std::vector<std::string> lines = Lines(first.out);
  // One line for each of the two plays and the summary.
  ASSERT_EQ(lines.size(), 3u) << first.out;
  // rfind(text, 0) looks at position 0 only, so a result of 0 means that the line starts with the
  // text.
  EXPECT_EQ(lines[0].rfind("{\"level\": 1, ", 0), 0u) << lines[0];
  for (const char* key : {"\"result\": ", "\"moves_used\": ", "\"moves_left\": ", "\"stars\": ", "\"score\": ",
                          "\"seconds\": ", "\"frames\": "})
    EXPECT_NE(lines[1].find(key), std::string::npos) << key << " in " << lines[1];
  EXPECT_EQ(lines[2].rfind("{\"summary\": \"autoplay\", \"played\": 2, ", 0), 0u) << lines[2];

  // Folder "b" holds no progress from the first run; in "a" this run would start further on.
  const RunResult second = Ballpit("--headless --autoplay 2 --data-dir " + (dir / "b").string(), dir / "err");
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(second.out, first.out) << "a fresh data folder, the same run";

  // A win moves on to the next level, a loss plays the same one again; a
  // new run starts where the last one left the progress.
  const bool lastWon = lines[1].find("\"result\": \"won\"") != std::string::npos;
  // Takes the number after the line's first ": ", the one of "level". For a line starting
  // {"level": 2, stoi reads 2 and stops at the comma.
  const int lastLevel = std::stoi(lines[1].substr(lines[1].find(": ") + 2));
  // Back in folder "a": if level 2 was won last, this run must open with level 3, and if it was
  // lost, with level 2 again.
  const RunResult third = Ballpit("--headless --autoplay 1 --data-dir " + (dir / "a").string(), dir / "err");
  ASSERT_EQ(third.code, 0) << third.err;
  EXPECT_EQ(third.out.rfind("{\"level\": " + std::to_string(lastLevel + (lastWon ? 1 : 0)) + ", ", 0), 0u)
      << first.out << third.out;
}

// Points TMPDIR into the test's own folder, so that both a missing temporary folder and anything
// left behind afterwards can be seen.
TEST_F(BotRunTest, ReportAsCsvInItsOwnTemporaryFolders) {
  const std::string tmp = "TMPDIR='" + (dir / "tmp").string() + "'";
  const RunResult noTemp = Ballpit("--headless --report 1", dir / "err", tmp);
  EXPECT_EQ(noTemp.code, 1) << "no temporary folder: " << noTemp.err;
  EXPECT_NE(noTemp.err.find("no temporary folder"), std::string::npos) << noTemp.err;
  // Made only now: the run above needed it to be missing.
  fs::create_directories(dir / "tmp");
  const RunResult report = Ballpit("--headless --report 2,1 --csv", dir / "err", tmp);
  ASSERT_EQ(report.code, 0) << report.err;
  const std::vector<std::string> lines = Lines(report.out);
  // A heading and two levels, an empty line, then a heading, one band and the total: 3 + 1 + 3 =
  // 7.
  ASSERT_EQ(lines.size(), 7u) << report.out;
  EXPECT_EQ(lines[0], "level,goal,won,tries,moves_left,stars,score,goal_left");
  EXPECT_EQ(lines[1].rfind("2,\"", 0), 0u) << "in the order asked: " << lines[1];
  EXPECT_EQ(lines[2].rfind("1,\"", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "band,won,played,percent_won");
  EXPECT_EQ(lines[5].rfind("1-10,", 0), 0u) << lines[5];
  EXPECT_NE(lines[5].find(",2,"), std::string::npos) << "two levels played: " << lines[5];
  EXPECT_EQ(lines[6].rfind("all,", 0), 0u) << lines[6];
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the report's folders are gone";
}

// A report forks its levels, which a process of more than one thread may not
// do: it plays none of them and says why, once.
TEST(BotReportTest, FromAProcessOfManyThreadsPlaysNothingAndSaysWhy) {
  std::string error;
  const auto cl = Parse({"--headless", "--report", "1-3", "--csv"}, error);
  ASSERT_TRUE(cl) << error;
  // The pipe holds the second thread in place: its read blocks until the write end is closed, so
  // the thread is certain to be alive while the report is tried.
  int release[2];
  ASSERT_EQ(::pipe(release), 0);
  std::thread other([&] {
    char c;
    // Closing the write end makes read return 0, which ends the loop; a read broken off by a
    // signal is tried again.
    while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
    }
  });
  std::ostringstream out, err;
  // Called in this process and not through the program, because the extra thread has to live here.
  // No ASSERT may stand between the thread's start and its join: returning early would destroy a
  // joinable std::thread and end the whole test program.
  const int code = app::RunBot(*cl, out, err);
  ::close(release[1]);
  // Must follow the closing of the write end, or it would wait for ever. The read end is closed
  // only after it, so the thread never reads from a closed descriptor.
  other.join();
  ::close(release[0]);
  EXPECT_EQ(code, 1);
  const std::vector<std::string> lines = Lines(err.str());
  ASSERT_EQ(lines.size(), 1u) << err.str();
  EXPECT_EQ(lines[0].rfind("ballpit: report: cannot run the jobs apart: this process runs ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("; 3 of 3 levels not played"), std::string::npos) << lines[0];
  // A row for level 1 would begin with "1," after the heading's newline. The band "1-10," does not
  // match this.
  EXPECT_EQ(out.str().find("\n1,"), std::string::npos) << out.str();
}

// Compares the whole output of one job with that of three. With several jobs a later level may
// finish first, so this holds only if the rows keep the order asked for: 3, 1, 2.
TEST_F(BotRunTest, ReportTableIsTheSameHoweverManyPlayAtOnce) {
  const RunResult one = Ballpit("--headless --report 3,1-2 --jobs 1", dir / "err");
  ASSERT_EQ(one.code, 0) << one.err;
  ASSERT_EQ(Lines(one.out).size(), 7u) << one.out;
  EXPECT_EQ(Lines(one.out)[1].rfind("    3  ", 0), 0u) << "in the order asked: " << one.out;
  const RunResult three = Ballpit("--headless --report 3,1-2 --jobs 3", dir / "err");
  ASSERT_EQ(three.code, 0) << three.err;
  EXPECT_EQ(three.out, one.out);
}

// Code 2 sets a bad command line apart from a run that failed, which gives 1 in the tests above.
// The message goes to the error stream, so output passed on to another program stays empty.
TEST_F(BotRunTest, BadCommandLineSaysWhatAndPointsToHelpWithCodeTwo) {
  const RunResult r = Ballpit("--headless --autoplay none", dir / "err");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("bad --autoplay value \"none\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Try 'ballpit --help'"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

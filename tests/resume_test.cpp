// A level left in play (the game killed or closed mid-level) comes back on the
// next start: its input log in the store's journal, the "Continue level N?"
// pop-up, the rebuild inside the same game, and the logs that are dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/bot.h"
#include "app/game.h"
#include "app/level_log.h"
#include "app/runner.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/core/log.h"
#include "tests/flow_harness.h"
#include "tests/harness.h"
#include "tests/store_file.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_harness::Click;
using testing_harness::Press;

app::GameOptions On(const fs::path& dir) {
  app::GameOptions o;
  o.dataDir = dir.string();
  return o;
}

fs::path StoreFile(const fs::path& dir) { return dir / "settings.sqlite3"; }

std::string Journal(const fs::path& dir) {
  return store_file::Query(StoreFile(dir), "SELECT row FROM journal ORDER BY seq");
}
int JournalRows(const fs::path& dir) {
  return std::stoi(store_file::Query(StoreFile(dir), "SELECT count(*) FROM journal"));
}
/// Every stored key but the launch count (which each start raises).
std::string Prefs(const fs::path& dir) {
  return store_file::Query(StoreFile(dir),
                           "SELECT key || '=' || value FROM prefs WHERE key != 'pp_launch_count' ORDER BY key");
}

game::InGameManager& InGame(app::Game& g) { return *g.Find<game::InGameManager>(); }
game::GameState State(app::Game& g) { return g.Find<game::GameStateManager>()->GetGameState(); }
game::LevelSelectPopUp PopUp(app::Game& g) { return g.Find<game::LevelSelectManager>()->CurLevelSelectPopUp; }
std::uint64_t LevelFrame(app::Game& g) { return g.engine().clock().Frame() - InGame(g).StartFrame; }

/// From the level select: level 1's button and Go, as a player starts it.
void StartLevel1(app::Game& g) {
  ASSERT_TRUE(testing_harness::BootToLevelSelect(g));
  ASSERT_TRUE(Press(g, "LevelBtn_1"));
  ASSERT_TRUE(Press(g, "GoBtn"));
  ASSERT_EQ(State(g), game::GameState::InGame);
}

/// Presses Continue in the pop-up and runs until the level is back (the
/// rebuild runs inside one frame, whose clock it moves far on).
void ContinueLevel(app::Game& g) {
  ASSERT_TRUE(Click(g, "ContinueButton"));
  for (int i = 0; i < 60 && State(g) != game::GameState::InGame; ++i) g.Step();
  ASSERT_EQ(State(g), game::GameState::InGame);
}

/// A drag and release of touch 0 towards `x`, each phase on its own frame,
/// then `settle` frames.
void Drop(app::Game& g, float x, int settle) {
  platform::Input& in = g.engine().input();
  in.FeedTouch(0, platform::TouchPhase::Began, {540, 864});
  g.Step();
  in.FeedTouch(0, platform::TouchPhase::Moved, {x, 864});
  g.Step();
  in.FeedTouch(0, platform::TouchPhase::Ended, {x, 864});
  g.Step();
  g.RunFrames(settle);
}
float DropX(int i) { return 540.0f + static_cast<float>((i % 2 ? 1 : -1) * ((i * 131) % 420)); }

/// The dump with what counts the program's life masked (launches, frames,
/// the clock), and every field ball's place, bit for bit.
std::string Look(app::Game& g) {
  std::string dump = app::DumpState(g);
  dump = std::regex_replace(dump, std::regex(R"re("(launch_count|frame|time)": [-0-9.e+]+)re"), "\"$1\": *");
  for (const auto& b : g.Find<game::AllBallsManager>()->AllBallMgrs)
    if (b) {
      const platform::Vec3 p = b->transform().position();
      char at[64];
      std::snprintf(at, sizeof at, " %a,%a", static_cast<double>(p.x), static_cast<double>(p.y));
      dump += at;
    }
  return dump;
}

/// The level frame the journal's last row covers up to.
std::uint64_t LoggedUpTo(const fs::path& dir) {
  const std::string j = Journal(dir);
  const std::size_t at = j.rfind("upto ");
  return at == std::string::npos ? 0 : std::stoull(j.substr(at + 5));
}

class ResumeTest : public testing::Test {
 protected:
  testing_harness::TempDir tmp;
  fs::path Dir(const std::string& name) { return tmp.path() / name; }
};

// The same level in two data folders: one run goes uninterrupted, the other is
// dropped part way (as a kill leaves the file) and continued by a new game.
TEST_F(ResumeTest, ContinueGivesTheLevelAsItStoodAtItsLoggedFrameAndPlaysOnTheSame) {
  struct Case {
    const char* name;
    bool focusLoss;  // the game covered for a while between two moves
    bool toggle;     // the aim help switched on in the settings panel between two moves
  } cases[] = {{"plain", false, false}, {"a focus loss mid-level", true, false}, {"a setting changed mid-level", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path killed = Dir(std::string("killed ") + c.name), whole = Dir(std::string("whole ") + c.name);
    auto firstPart = [&](app::Game& g, bool last) {
      for (int i = 0; i < 3; ++i) {
        if (c.focusLoss && i == 1) {
          g.engine().input().FeedShown(false);
          g.RunFrames(40);
          g.engine().input().FeedShown(true);
        }
        if (c.toggle && i == 1) {
          ASSERT_TRUE(Press(g, "SettingsBtn"));
          ASSERT_TRUE(Press(g, "AimHelpToggleBtn"));
          ASSERT_TRUE(Press(g, "CloseSettingsBtn"));
          g.RunFrames(30);
        }
        Drop(g, DropX(i), i == 2 && !last ? 0 : 50);
      }
    };
    {
      app::Game g(On(killed));
      StartLevel1(g);
      firstPart(g, true);
    }  // no clean close: what waits since the last move is lost
    const std::uint64_t upto = LoggedUpTo(killed);
    ASSERT_GT(upto, 0u);
    if (c.focusLoss) {
      EXPECT_NE(Journal(killed).find("shown 0"), std::string::npos);
    }
    if (c.toggle) {
      ASSERT_EQ(store_file::Stored(StoreFile(killed), "aim_help"), "1");  // the store holds it changed
    }

    app::Game reference(On(whole));
    StartLevel1(reference);
    firstPart(reference, false);
    ASSERT_LE(LevelFrame(reference), upto);
    while (LevelFrame(reference) < upto) reference.Step();

    app::Game continued(On(killed));
    ASSERT_TRUE(testing_harness::BootToLevelSelect(continued));
    continued.Step();
    ASSERT_EQ(PopUp(continued), game::LevelSelectPopUp::Continue);
    ContinueLevel(continued);
    EXPECT_EQ(LevelFrame(continued), upto);
    EXPECT_EQ(Look(continued), Look(reference));

    // The rest of the level, the same input into both.
    for (app::Game* g : {&reference, &continued}) {
      for (int i = 3; i < 6; ++i) Drop(*g, DropX(i), 60);
      g->RunFrames(300);
    }
    EXPECT_EQ(Look(continued), Look(reference));
  }
}

// A setting changed after the last move is not in the log, which ends there:
// the rebuild plays the level with the settings the log holds, then the
// player's last word on them comes back.
TEST_F(ResumeTest, ASettingChangedAfterTheLastMoveIsKeptThroughAContinue) {
  const fs::path dir = Dir("toggled late");
  std::string changed;
  {
    app::Game g(On(dir));
    StartLevel1(g);
    Drop(g, DropX(0), 50);
    ASSERT_TRUE(Press(g, "SettingsBtn"));
    ASSERT_TRUE(Press(g, "AimHelpToggleBtn"));
    ASSERT_TRUE(Press(g, "CloseSettingsBtn"));
    g.RunFrames(30);
    changed = store_file::Stored(StoreFile(dir), "aim_help");
  }  // killed
  app::Game continued(On(dir));
  ASSERT_TRUE(testing_harness::BootToLevelSelect(continued));
  continued.Step();
  ContinueLevel(continued);
  EXPECT_EQ(store_file::Stored(StoreFile(dir), "aim_help"), changed);
  EXPECT_EQ(continued.Find<game::SettingsManager>()->AimHelp, changed == "1");
}

// A script's wait after Continue is a wait in the level given back, not one
// that the rebuild's frames have already used up.
TEST_F(ResumeTest, AWaitAfterContinueCountsFromTheLevelBack) {
  const fs::path dir = Dir("waited");
  {
    app::Game g(On(dir));
    StartLevel1(g);
    Drop(g, DropX(0), 50);
  }  // killed
  const std::uint64_t upto = LoggedUpTo(dir);
  app::Game continued(On(dir));
  ASSERT_TRUE(testing_harness::BootToLevelSelect(continued));
  continued.Step();
  ASSERT_TRUE(Click(continued, "ContinueButton"));
  continued.RunSeconds(1);
  ASSERT_EQ(State(continued), game::GameState::InGame);
  EXPECT_GE(LevelFrame(continued), upto + 60);
}

// What ends a level's log, and what starts a new one.
TEST_F(ResumeTest, TheLogIsClearedByStartOverLeavingAWinOrALossAndARetryStartsANewOne) {
  auto dropUntilOver = [](app::Game& g, float x) {
    for (int i = 0; i < 40 && State(g) == game::GameState::InGame; ++i) Drop(g, x, 90);
    g.RunSeconds(4);
  };
  struct Case {
    const char* name;
    std::function<void(app::Game&)> then;
    game::GameState after;
  } cases[] = {
      {"left by the Levels button",
       [](app::Game& g) {
         ASSERT_TRUE(Press(g, "SettingsBtn"));
         ASSERT_TRUE(Press(g, "SettingsLevelsBtn"));
       },
       game::GameState::LevelSelect},
      {"won", [](app::Game& g) {
         app::Bot bot(g);
         std::string error;
         ASSERT_TRUE(bot.PlayLevels(1, error)) << error;
       }, game::GameState::LevelComplete},
      {"lost", [&](app::Game& g) { dropUntilOver(g, 1080); }, game::GameState::LevelFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Dir(c.name);
    app::Game g(On(dir));
    StartLevel1(g);
    Drop(g, DropX(0), 60);
    ASSERT_EQ(JournalRows(dir), 2);  // the head and the move
    c.then(g);
    EXPECT_EQ(State(g), c.after);
    EXPECT_EQ(JournalRows(dir), 0);
  }
  {
    SCOPED_TRACE("retried in play, then Start over");
    const fs::path dir = Dir("retry");
    {
      app::Game g(On(dir));
      StartLevel1(g);
      Drop(g, DropX(0), 60);
      ASSERT_TRUE(Press(g, "InGameRetryBtn"));
      EXPECT_EQ(JournalRows(dir), 1);  // a new head, no moves yet
      Drop(g, DropX(1), 60);
      EXPECT_EQ(JournalRows(dir), 2);
    }
    const std::string prefs = Prefs(dir);
    app::Game g(On(dir));
    ASSERT_TRUE(testing_harness::BootToLevelSelect(g));
    g.Step();
    ASSERT_EQ(PopUp(g), game::LevelSelectPopUp::Continue);
    ASSERT_TRUE(Press(g, "StartOverButton"));
    EXPECT_EQ(JournalRows(dir), 0);
    EXPECT_EQ(State(g), game::GameState::LevelSelect);
    EXPECT_EQ(Prefs(dir), prefs);
  }
}

// A kill at each of the store's commits from the winning move on (the files
// copied as the kill would leave them): a new game on each copy, continued
// where it offers to, ends with the result stored once, as the run not killed.
TEST_F(ResumeTest, AKillAtAnyCommitOfAWinNeitherLosesTheResultNorCountsItTwice) {
  const fs::path dir = Dir("won");
  std::vector<fs::path> copies;
  bool watching = false;
  app::GameOptions o = On(dir);
  auto copyNow = [&] {
    const fs::path copy = Dir("copy " + std::to_string(copies.size()));
    fs::create_directories(copy);
    for (const char* f : {"settings.sqlite3", "settings.sqlite3-wal", "settings.sqlite3-shm"})
      if (fs::exists(dir / f)) fs::copy_file(dir / f, copy / f);
    copies.push_back(copy);
  };
  o.storeWritten = [&] {
    if (watching) copyNow();
  };
  std::string total, stars, cleared;
  {
    app::Game g(o);
    StartLevel1(g);
    app::Bot bot(g);
    // The bot plays; from the frame the goal clears on, the files as they
    // stand and then at each commit are copied.
    bot.SetFrameStep([&] {
      g.Step();
      if (watching || InGame(g).GetInGameState() != game::InGameState::LevelComplete) return;
      watching = true;
      copyNow();
    });
    std::string error;
    ASSERT_TRUE(bot.PlayLevels(1, error)) << error;
    g.RunSeconds(3);
    watching = false;
    ASSERT_TRUE(g.SaveBeforeExit(std::cerr));
  }
  total = store_file::Stored(StoreFile(dir), "pp_total_score");
  cleared = store_file::Stored(StoreFile(dir), "pp_levels_cleared");
  stars = store_file::Stored(StoreFile(dir), "pp_stars_000000");
  ASSERT_NE(total, "");
  ASSERT_GE(copies.size(), 2u);
  EXPECT_GT(JournalRows(copies.front()), 1);  // a kill as the goal clears: the log is there
  int continuedCt = 0;
  for (const fs::path& copy : copies) {
    SCOPED_TRACE(copy.filename().string());
    {
      app::Game g(On(copy));
      ASSERT_TRUE(testing_harness::BootToLevelSelect(g));
      g.Step();
      if (PopUp(g) == game::LevelSelectPopUp::Continue) {
        ++continuedCt;
        ContinueLevel(g);
        g.RunSeconds(8);
        EXPECT_EQ(State(g), game::GameState::LevelComplete);
      }
      ASSERT_TRUE(g.SaveBeforeExit(std::cerr));
    }
    EXPECT_EQ(store_file::Stored(StoreFile(copy), "pp_total_score"), total);
    EXPECT_EQ(store_file::Stored(StoreFile(copy), "pp_levels_cleared"), cleared);
    EXPECT_EQ(store_file::Stored(StoreFile(copy), "pp_stars_000000"), stars);
  }
  EXPECT_EQ(continuedCt, 1);  // only a copy from before the result's batch holds the log
}

// The bot stopped mid-level (the game dropped as a kill leaves it) and started
// again on the same folder continues the level and says of it what the run
// not stopped says, its frames and seconds counted from the level's start.
TEST_F(ResumeTest, ABotStoppedMidLevelAndStartedAgainGivesTheSamePlayLine) {
  struct Stop {};
  // Plays until `plays` holds two lines, or until frame `stopAt` (0: never),
  // with the bot of its steps (Boot, StartPlay, Play) or the one of frames.
  auto playTwo = [](app::Game& g, bool frameBot, std::vector<std::string>& plays, std::uint64_t stopAt) {
    auto stepped = [&] {
      if (stopAt && g.engine().clock().Frame() == stopAt) throw Stop{};
    };
    if (frameBot) {
      app::FrameBot bot(g, 2 - static_cast<int>(plays.size()));
      while (bot.Next()) {
        g.Step();
        try {
          stepped();
        } catch (const Stop&) {
          for (const app::LevelPlay& p : bot.plays()) plays.push_back(app::PlayJson(p));
          throw;
        }
      }
      ASSERT_EQ(bot.error(), "");
      for (const app::LevelPlay& p : bot.plays()) plays.push_back(app::PlayJson(p));
      return;
    }
    app::Bot bot(g);
    bot.SetFrameStep([&] {
      g.Step();
      stepped();
    });
    std::string error;
    ASSERT_TRUE(bot.Boot(error)) << error;
    while (plays.size() < 2) {
      ASSERT_TRUE(bot.StartPlay(error)) << error;
      const std::optional<app::LevelPlay> play = bot.Play(error);
      ASSERT_TRUE(play) << error;
      plays.push_back(app::PlayJson(*play));
    }
  };
  for (const bool frameBot : {false, true}) {
    SCOPED_TRACE(frameBot ? "FrameBot" : "Bot");
    const fs::path whole = Dir(std::string("whole ") + (frameBot ? "f" : "b"));
    std::vector<std::string> plays;
    {
      app::Game g(On(whole));
      playTwo(g, frameBot, plays, 0);
    }
    for (const std::uint64_t stopFrame : {900, 2400}) {  // level 1 before its first third, level 2 midway
      SCOPED_TRACE(stopFrame);
      const fs::path stopped = Dir("stopped " + std::to_string(frameBot) + " " + std::to_string(stopFrame));
      std::vector<std::string> got;
      try {
        app::Game g(On(stopped));
        playTwo(g, frameBot, got, stopFrame);
      } catch (const Stop&) {
      }
      ASSERT_LT(got.size(), 2u);
      ASSERT_GT(JournalRows(stopped), 1) << "stopped inside a level, after a move";
      app::Game g(On(stopped));
      playTwo(g, frameBot, got, 0);
      EXPECT_EQ(State(g), game::GameState::LevelComplete);
      EXPECT_EQ(got, plays);
    }
  }
}

// Logs that do not fit this game: each is dropped with one log line, the
// level select opens without the pop-up, and nothing else in the store changes.
TEST_F(ResumeTest, ALogThatDoesNotFitIsDroppedWithOneLineAndTheGameStarts) {
  const std::string move = "5 touch 0 down 540 864\nupto 9\n";
  const std::string head = std::string("ballpit-level 1\nbuild ") + app::LevelLog::ThisBuild() +
                           "\nballpit-replay 1\ngame 1.0.0\nlevel 1\nretries 0\nfps 60\nscreen 1080 1920\n";
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    const char* said;
  } cases[] = {
      {"another build", {"ballpit-level 1\nbuild 0000\nballpit-replay 1\n", move}, "another build"},
      {"another version", {"ballpit-level 2\nbuild x\n", move}, "another format version"},
      {"a level not unlocked", {std::regex_replace(head, std::regex("\nlevel 1\n"), "\nlevel 40\n"), move}, "not unlocked"},
      {"a level out of range", {std::regex_replace(head, std::regex("\nlevel 1\n"), "\nlevel 99999999\n"), move},
       "does not parse"},
      {"a cut-off row", {head, "5 touch 0 down 540 864\n"}, "row 2 is cut off"},
      {"a cut-off line", {head, "5 touch 0 down 54"}, "row 2 is cut off"},
      {"junk", {"\x01\x02junk", move}, "not a level log"},
      {"junk events", {head, "5 jump high\nupto 9\n"}, "does not parse"},
      {"rows out of order", {head, "20 touch 0 down 540 864\nupto 30\n", move}, "goes back"},
      {"an event outside its row", {head, "12 touch 0 down 540 864\nupto 9\n"}, "out of order"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Dir("case " + std::to_string(++n));
    {
      app::Game g(On(dir));
      ASSERT_TRUE(testing_harness::BootToLevelSelect(g));
      ASSERT_TRUE(g.SaveBeforeExit(std::cerr));
    }
    for (const std::string& row : c.rows) {
      std::string quoted;
      for (char ch : row) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
      store_file::Sql(StoreFile(dir), "CREATE TABLE IF NOT EXISTS journal(seq INTEGER PRIMARY KEY, row TEXT NOT NULL); "
                                      "INSERT INTO journal(row) VALUES ('" + quoted + "')");
    }
    const std::string prefs = Prefs(dir);
    platform::Log::StartCapture();
    {
      app::Game g(On(dir));
      ASSERT_TRUE(testing_harness::BootToLevelSelect(g));
      g.RunFrames(30);
      EXPECT_EQ(PopUp(g), game::LevelSelectPopUp::None);
      ASSERT_TRUE(g.SaveBeforeExit(std::cerr));
    }
    EXPECT_EQ(platform::Log::CountContaining("cannot be continued"), 1);
    std::string all;
    for (const platform::LogLine& l : platform::Log::Lines()) all += "LINE " + l.text + "\n";
    EXPECT_EQ(platform::Log::CountContaining(c.said), 1) << all;
    platform::Log::StopCapture();
    EXPECT_EQ(JournalRows(dir), 0);
    EXPECT_EQ(Prefs(dir), prefs);
  }
}

}  // namespace

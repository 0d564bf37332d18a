// A level plays the same whatever the process did before it: the bot's plays
// of levels 1-10 in one process, each level alone in a fresh process from the
// same progress, the same levels in a second game after a long first run, and
// the levels after that long run, all agree field for field.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/bot.h"
#include "app/game.h"
#include "game/flow/constants.h"
#include "platform/store/settings_store.h"
#include "tests/long_run.h"

namespace {

/// One level's plays in a row (a loss is played again), as result lines.
struct LevelPlays {
  int level = 0;
  std::vector<std::string> lines;
};

/// The bot plays on until `levels` levels have been won (a lost level is
/// retried with its extra move, so it is won in the end).
std::vector<LevelPlays> PlayOn(app::Bot& bot, int levels) {
  std::vector<LevelPlays> out;
  std::string error;
  for (int won = 0, plays = 0; won < levels; ++plays) {
    std::optional<app::LevelPlay> play;
    if (plays < 4 * levels && bot.StartPlay(error)) play = bot.Play(error);
    if (!play) {
      ADD_FAILURE() << (error.empty() ? "too many losses" : error);
      break;
    }
    if (out.empty() || out.back().level != play->level) out.push_back({play->level, {}});
    out.back().lines.push_back(app::PlayJson(*play));
    won += play->won;
  }
  return out;
}

/// A game on a persistent store in `dir`, as the program makes one.
app::GameOptions OnDisk(const std::filesystem::path& dir) {
  app::GameOptions options;
  options.dataDir = dir.string();
  return options;
}

/// Each level's plays again, all at once, each in a fresh `ballpit` process
/// whose progress has every level before it cleared.
void ExpectSameAsAlone(const std::vector<LevelPlays>& played, const long_run::TempDir& temp, const char* when) {
  std::vector<FILE*> runs;
  for (const LevelPlays& plays : played) {
    const std::filesystem::path dir = temp.path() / ("alone-" + std::to_string(plays.level));
    std::filesystem::create_directories(dir);
    platform::SqliteSettingsStore(dir).SetInt(game::Constants::PPLevelClearedKey, plays.level - 1);
    const std::string cmd = std::string(BALLPIT_BINARY) + " --headless --autoplay " + std::to_string(plays.lines.size()) +
                            " --data-dir '" + dir.string() + "' 2>/dev/null";
    runs.push_back(popen(cmd.c_str(), "r"));
  }
  for (std::size_t i = 0; i < played.size(); ++i) {
    std::string out;
    if (FILE* p = runs[i]) {
      std::array<char, 4096> buf;
      while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
      EXPECT_EQ(pclose(p), 0) << when << ": level " << played[i].level;
    }
    std::vector<std::string> alone;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      if (out.compare(at, 9, "{\"level\":") == 0) alone.push_back(out.substr(at, end - at));
    EXPECT_EQ(played[i].lines, alone) << when << ": level " << played[i].level;
  }
}

}  // namespace

TEST(HistoryTest, EveryLevelPlaysAsAloneInAFreshProcess) {
  // `make soak` runs the long first run in full; `make test` a shortened one.
  const int firstRun = long_run::EnvInt("BALLPIT_HISTORY_LEVELS", 5);
  long_run::TempDir temp;
  std::vector<LevelPlays> oneToTen;
  {
    app::Game game(OnDisk(temp.path() / "first"));
    app::Bot bot(game);
    std::string error;
    ASSERT_TRUE(bot.Boot(error)) << error;
    oneToTen = PlayOn(bot, 10);
    ASSERT_FALSE(oneToTen.empty());
    EXPECT_EQ(oneToTen.back().level, 10);
    ExpectSameAsAlone(oneToTen, temp, "levels 1-10 in one process");

    PlayOn(bot, firstRun);
    ExpectSameAsAlone(PlayOn(bot, 2), temp, "the levels after a long run");
  }
  // A second game in the same process, after all that, from a new progress.
  app::Game second(OnDisk(temp.path() / "second"));
  app::Bot bot(second);
  std::string error;
  ASSERT_TRUE(bot.Boot(error)) << error;
  const std::vector<LevelPlays> again = PlayOn(bot, 10);
  ASSERT_EQ(again.size(), oneToTen.size());
  for (std::size_t i = 0; i < again.size(); ++i)
    EXPECT_EQ(again[i].lines, oneToTen[i].lines) << "a second game, level " << oneToTen[i].level;
}

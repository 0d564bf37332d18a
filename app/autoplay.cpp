#include "app/autoplay.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

#include "app/run_apart.h"
#include "app/runner.h"
#include "game/flow/constants.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/private_folder.h"
#include "platform/store/settings_store.h"

namespace app {

namespace fs = std::filesystem;
using platform::JsonObject;

// Shows the targets, not what is left, so the text does not depend on how the play went. A goal
// without entries gives an empty string.
std::string GoalText(const LevelPlay& play) {
  std::string text;
  for (const LevelPlay::GoalCount& g : play.goal) {
    if (!text.empty()) text += ", ";
    text += std::string(game::ToString(g.type)) + " " + std::to_string(g.target);
  }
  return text;
}

namespace {

// Adds up what is left over the goal's colours: 3 of one and 2 of another give 5, and an empty
// goal gives 0.
int GoalLeft(const LevelPlay& play) {
  int left = 0;
  for (const LevelPlay::GoalCount& g : play.goal) left += g.left;
  return left;
}

// The data folder is a separate argument because a report points each game at its own temporary
// folder instead of the one on the command line.
GameOptions OptionsOf(const CommandLine& cl, const std::string& dataDir) {
  GameOptions options;
  options.dataDir = dataDir;
  options.fps = cl.fps;
  options.screenSize = cl.screenSize;
  return options;
}

/// Thrown out of the bot's frame step once a close is asked for.
struct Closed {};

int Autoplay(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  Game game(OptionsOf(cl, cl.dataDir));
  Bot bot(game);
  // A close ends the frame under way, then the run as it stands.
  bot.SetFrameStep([&game] {
    game.Step();
    if (CloseAsked()) throw Closed{};
  });
  std::string error;
  std::vector<LevelPlay> plays;
  try {
    if (!bot.Boot(error)) {
      err << "ballpit: autoplay: " << error << "\n";
      return kExitGameFailed;
    }
    for (int i = 0; i < cl.autoplay; ++i) {
      std::optional<LevelPlay> play;
      if (bot.StartPlay(error)) play = bot.Play(error);
      if (!play) {
        err << "ballpit: autoplay: " << error << "\n";
        return kExitGameFailed;
      }
      out << PlayJson(*play) << "\n" << std::flush;
      plays.push_back(*play);
    }
    out << SummaryJson(plays) << "\n";
  } catch (const Closed&) {
    err << AutoplayClosedNote(plays.size(), cl.autoplay);
  }
  if (cl.dumpState) out << DumpState(game) << "\n";
  out << std::flush;
  return game.SaveBeforeExit(err) ? kExitOk : kExitGameFailed;
}

/// One reported level: its deciding play and the tries it took.
struct ReportRow {
  // The last play made: the win that ended the tries, or the final loss.
  LevelPlay play;
  int tries = 0;
};

/// Plays level `level` in a fresh store under `dir`, up to `tries` times.
std::optional<ReportRow> ReportLevel(const CommandLine& cl, int level, const fs::path& dir, std::string& error) {
  std::error_code ec;
  platform::RemoveTree(dir);
  if (!fs::create_directories(dir, ec)) {
    error = "cannot make the folder " + dir.string() + ": " + ec.message();
    return std::nullopt;
  }
  // Progress as if every level before this one had been cleared, so the
  // level select screen opens on it and its button is unlocked.
  platform::SqliteSettingsStore(dir).SetInt(game::Constants::PPLevelClearedKey, level - 1);
  Game game(OptionsOf(cl, dir.string()));
  Bot bot(game);
  if (!bot.Boot(error)) return std::nullopt;
  ReportRow row;
  while (row.tries < cl.tries && !row.play.won) {
    std::optional<LevelPlay> play;
    if (bot.StartPlay(error)) play = bot.Play(error);
    if (!play) return std::nullopt;
    row.play = *play;
    ++row.tries;
  }
  return row;
}

void PrintTable(const std::vector<ReportRow>& rows, bool csv, std::ostream& out) {
  if (csv) {
    out << "level,goal,won,tries,moves_left,stars,score,goal_left\n";
    for (const ReportRow& r : rows) {
      const LevelPlay& p = r.play;
      // The goal has commas of its own: quoted (its text has no quotes).
      out << p.level << ",\"" << GoalText(p) << "\"," << (p.won ? "yes" : "no") << ',' << r.tries << ',' << p.movesLeft
          << ',' << p.stars << ',' << p.score << ',' << GoalLeft(p) << '\n';
    }
    return;
  }
  // Starts at the length of the heading "goal" and grows to the longest goal text, so the columns
  // after it line up.
  int width = 4;
  for (const ReportRow& r : rows) width = std::max(width, static_cast<int>(GoalText(r.play).size()));
  char line[512];
  std::snprintf(line, sizeof line, "%5s  %-*s  %-3s  %5s  %10s  %5s  %5s  %9s\n", "level", width, "goal", "won", "tries",
                "moves_left", "stars", "score", "goal_left");
  out << line;
  for (const ReportRow& r : rows) {
    const LevelPlay& p = r.play;
    std::snprintf(line, sizeof line, "%5d  %-*s  %-3s  %5d  %10d  %5d  %5d  %9d\n", p.level, width, GoalText(p).c_str(),
                  p.won ? "yes" : "no", r.tries, p.movesLeft, p.stars, p.score, GoalLeft(p));
    out << line;
  }
}

void PrintBands(const std::vector<ReportRow>& rows, bool csv, std::ostream& out) {
  struct Count {
    int won = 0, played = 0;
  };
  std::map<int, Count> bands;  // by band index: levels 1-10 are band 0
  Count all;
  for (const ReportRow& r : rows) {
    // Subtracting 1 first keeps level 10 in band 0 and puts level 11 in band 1.
    Count& band = bands[(r.play.level - 1) / 10];
    ++band.played;
    ++all.played;
    band.won += r.play.won;
    all.won += r.play.won;
  }
  char line[128];
  auto print = [&](const std::string& name, const Count& c) {
    // `played` is at least 1 here: a band exists only once a row has counted in it, and the total
    // is printed only when there are rows.
    const double share = 100.0 * c.won / c.played;
    if (csv)
      std::snprintf(line, sizeof line, "%s,%d,%d,%.1f\n", name.c_str(), c.won, c.played, share);
    else
      std::snprintf(line, sizeof line, "%-16s won %3d of %3d  %5.1f %%\n", name.c_str(), c.won, c.played, share);
    out << line;
  };
  out << (csv ? "\nband,won,played,percent_won\n" : "\n");
  // The map yields bands in rising order. Band 2 is labelled 21-30 even when only some of those
  // levels were played.
  for (const auto& [band, c] : bands)
    print((csv ? "" : "levels ") + std::to_string(band * 10 + 1) + "-" + std::to_string(band * 10 + 10), c);
  if (!rows.empty()) print(csv ? "all" : "all levels", all);
}

/// A row as one line of numbers, for a child process to hand back its level.
std::string RowText(const ReportRow& r) {
  const LevelPlay& p = r.play;
  std::ostringstream text;
  // RowOf reads the fields in this same order, so change both together. The goal count precedes
  // its entries to tell the reader how many triples follow: "7 1 2 5 3 1200 1 0 12 0" is level 7,
  // won on try 2, with one goal entry of type 0, target 12, none left. Fields the tables don't
  // use, such as seconds and frames, are not sent.
  text << p.level << ' ' << p.won << ' ' << r.tries << ' ' << p.movesLeft << ' ' << p.stars << ' ' << p.score << ' '
       << p.goal.size();
  for (const LevelPlay::GoalCount& g : p.goal) text << ' ' << static_cast<int>(g.type) << ' ' << g.target << ' ' << g.left;
  return text.str();
}

std::optional<ReportRow> RowOf(const std::string& line) {
  std::istringstream text(line);
  ReportRow r;
  LevelPlay& p = r.play;
  size_t goals = 0;
  // The count is checked before the resize, so a damaged line cannot ask for a huge goal list.
  if (!(text >> p.level >> p.won >> r.tries >> p.movesLeft >> p.stars >> p.score >> goals) ||
      goals > static_cast<size_t>(game::BallType::Count))
    return std::nullopt;
  p.goal.resize(goals);
  for (LevelPlay::GoalCount& g : p.goal) {
    int type = 0;
    if (!(text >> type >> g.target >> g.left)) return std::nullopt;
    g.type = static_cast<game::BallType>(type);
  }
  return r;
}

int Report(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  // Each level's fresh folder would say that it has no services file.
  platform::Log::SetPrintLevel(platform::LogLevel::Warning);
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    err << "ballpit: report: no temporary folder: " << ec.message() << "\n";
    return kExitGameFailed;
  }
  // A fresh folder of our own: one at a name known beforehand could be a link
  // that someone planted there, and the removals below would follow it.
  std::string why;
  const fs::path base = platform::MakePrivateFolder(temp, "ballpit-report-", why);
  if (base.empty()) {
    err << "ballpit: report: cannot make a folder in " << temp.string() << ": " << why << "\n";
    return kExitGameFailed;
  }
  std::vector<int> levels;
  for (const CommandLine::LevelRange& range : cl.report)
    for (long long level = range.from; level <= range.to; ++level) levels.push_back(static_cast<int>(level));
  // Each level plays in a process of its own: a crash is that level's
  // failure, and the table is the same however many play at once.
  const ApartRun run =
      RunApart(static_cast<int>(levels.size()), cl.jobs > 0 ? cl.jobs : UsableCores(), [&](int i, std::string& text) {
        const fs::path dir = base / std::to_string(i);  // a level asked for twice plays twice, apart
        const std::optional<ReportRow> row = ReportLevel(cl, levels[static_cast<size_t>(i)], dir, text);
        platform::RemoveTree(dir);
        if (row) text = RowText(*row);
        return row.has_value();
      });
  platform::RemoveTree(base);
  std::vector<ReportRow> rows;
  int code = kExitOk;
  size_t unplayed = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    const std::optional<JobResult>& result = run.results[i];
    if (!result) {
      ++unplayed;
      continue;
    }
    std::optional<ReportRow> row = result->ok ? RowOf(result->text) : std::nullopt;
    if (row) {
      rows.push_back(std::move(*row));
      continue;
    }
    err << "ballpit: report: level " << levels[i] << ": " << (result->ok ? "unreadable result" : result->text) << "\n";
    code = kExitGameFailed;
  }
  if (!run.stopped.empty()) {
    err << "ballpit: report: " << run.stopped << "; " << unplayed << " of " << levels.size() << " levels not played\n";
    code = kExitGameFailed;
  }
  // The levels that did play are kept, whatever became of the others.
  PrintTable(rows, cl.csv, out);
  PrintBands(rows, cl.csv, out);
  return code;
}

}  // namespace

std::string PlayJson(const LevelPlay& play) {
  return JsonObject()
      .Add("level", play.level)
      .Add("goal", GoalText(play))
      .Add("result", play.won ? "won" : "lost")
      .Add("moves_used", play.movesUsed)
      .Add("moves_left", play.movesLeft)
      .Add("stars", play.stars)
      .Add("score", play.score)
      .Add("goal_left", GoalLeft(play))
      .Add("seconds", play.seconds)
      .Add("frames", play.frames)
      .str();
}

std::string SummaryJson(const std::vector<LevelPlay>& plays) {
  int won = 0;
  long long stars = 0, score = 0;
  double seconds = 0;
  long long frames = 0;
  for (const LevelPlay& play : plays) {
    won += play.won;
    stars += play.stars;
    score += play.score;
    seconds += play.seconds;
    frames += play.frames;
  }
  const int played = static_cast<int>(plays.size());
  return JsonObject()
      .Add("summary", "autoplay")
      .Add("played", played)
      .Add("won", won)
      .Add("lost", played - won)
      .Add("stars", stars)
      .Add("score", score)
      .Add("seconds", seconds)
      .Add("frames", frames)
      .str();
}

std::string AutoplayClosedNote(std::size_t played, int asked) {
  return "ballpit: autoplay: closed after " + std::to_string(played) + " of " + std::to_string(asked) + " plays\n";
}

int RunBot(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  // A report wins when both runs are asked for.
  return cl.report.empty() ? Autoplay(cl, out, err) : Report(cl, out, err);
}

}  // namespace app

/*
 * Turns the program's arguments into one CommandLine, or into an error text for the first thing
 * refused. A loop over argv fills the fields and checks each value by itself; then the whole set
 * is checked for options that exclude each other. This second stage tells a given option from an
 * absent one mostly by the field's default (-1, 0 or empty), with separate flags for --tries and
 * --screen. File names and folders are only stored here, not opened or looked up.
 */
#include "app/command_line.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "game/flow/all_levels_manager.h"

namespace app {
namespace {

// Bounds are inclusive. `out` may already be overwritten when the result is false (a 0 read with
// min 1, or the 12 of "12a"), so callers must not use it after a failure.
bool ParseInt(std::string_view s, int min, int& out, int max = std::numeric_limits<int>::max()) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  // from_chars skips no spaces, takes no plus sign and reports overflow through `ec`. Requiring p
  // == end refuses trailing text, and an empty string fails as no number at all.
  return ec == std::errc() && p == end && out >= min && out <= max;
}

// The number of the last level the game plays.
constexpr int kLastLevel = game::AllLevelsManager::MaxLevelIdx + 1;

bool ParseSize(std::string_view s, platform::Vec2& out) {
  const auto x = s.find('x');
  int w, h;
  // The || chain stops at the first failure, so w and h are read below only once both are set.
  // Splitting at the first 'x' makes "1x2x3" fail, since "2x3" is not a whole number.
  if (x == std::string_view::npos || !ParseInt(s.substr(0, x), 1, w) || !ParseInt(s.substr(x + 1), 1, h)) return false;
  if (w > 16384 || h > 16384) return false;
  out = {static_cast<float>(w), static_cast<float>(h)};
  return true;
}

/// Level numbers: ranges "A-B" and single numbers "N", comma-separated, all from 1 to the last level.
bool ParseLevels(std::string_view s, std::vector<CommandLine::LevelRange>& out) {
  // Clearing first means a repeated --report replaces the earlier list instead of adding to it.
  out.clear();
  while (true) {
    const auto comma = s.find(',');
    // Without a comma, substr's npos length takes all that is left. "1-5,9" gives {1,5} and then
    // {9,9}; a trailing comma leaves an empty part, which ParseInt refuses. The r.from just read
    // is the lower bound for r.to, so "5-3" is refused while "5-5" is one level.
    const std::string_view part = s.substr(0, comma);
    const auto dash = part.find('-');
    CommandLine::LevelRange r{};
    if (dash == std::string_view::npos) {
      if (!ParseInt(part, 1, r.from, kLastLevel)) return false;
      r.to = r.from;
    } else if (!ParseInt(part.substr(0, dash), 1, r.from, kLastLevel) ||
               !ParseInt(part.substr(dash + 1), r.from, r.to, kLastLevel)) {
      return false;
    }
    // Order and duplicates are kept: overlapping ranges are neither merged nor sorted.
    out.push_back(r);
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

/// The levels a report holds, counting each range whole.
long long ReportSize(const std::vector<CommandLine::LevelRange>& report) {
  long long levels = 0;
  // Summed as long long because many wide ranges could pass the range of int. "1-5,9" counts 5 + 1
  // = 6, and a level named twice counts twice.
  for (const CommandLine::LevelRange& r : report) levels += static_cast<long long>(r.to) - r.from + 1;
  return levels;
}

/// The bot's runs play the game themselves: options that drive or dump it otherwise do not go with them.
bool CheckBotOptions(const CommandLine& cl, bool triesGiven, std::string& error) {
  // --tries needs its own flag because its default, 1, is also a valid value. --jobs does not: the
  // parser accepts only 1 or more, so 0 means it was not given.
  const bool reportOnly = triesGiven || cl.csv || cl.jobs > 0;
  // Null when the bot is not asked to run, which switches off the third test below. Each branch
  // but the last sets `error`, and the first conflict in the chain is the one reported.
  const char* run = cl.autoplay > 0 ? "--autoplay" : !cl.report.empty() ? "--report" : nullptr;
  if (cl.autoplay > 0 && !cl.report.empty()) {
    error = "--autoplay and --report do not go together";
  } else if (cl.report.empty() && reportOnly) {
    const std::string option = triesGiven ? "--tries" : cl.csv ? "--csv" : "--jobs";
    error = cl.autoplay > 0 ? option + " does not go with --autoplay (it is an option of --report)"
                            : option + " needs --report";
  } else if (run && (!cl.script.empty() || cl.frames >= 0 || !cl.screenshot.empty())) {
    error = std::string(!cl.script.empty() ? "--script" : cl.frames >= 0 ? "--frames" : "--screenshot") +
            " does not go with " + run + " (the bot plays the game itself)";
  } else if (!cl.report.empty() && (cl.dumpState || cl.unpaced)) {
    error = std::string(cl.dumpState ? "--dump-state" : "--unpaced") +
            " does not go with --report (each level is played headless in a process of its own)";
  } else if (!cl.report.empty() && !cl.dataDir.empty()) {
    error = "--data-dir does not go with --report (each level is played in a fresh temporary folder)";
  } else {
    return true;
  }
  return false;
}

/// A replay brings its own input, frames, frame rate, screen and store; a
/// recording is made of the game's own runs.
bool CheckReplayOptions(const CommandLine& cl, std::string& error) {
  const bool bot = cl.autoplay > 0 || !cl.report.empty();
  if (!cl.record.empty() && (bot || !cl.screenshot.empty())) {
    error = std::string("--record does not go with ") + (bot ? "the bot's runs" : "--screenshot");
    return false;
  }
  if (cl.replay.empty()) return true;
  // The first match is the one named. The 60 has to equal the default of CommandLine::fps, or a
  // plain --replay would be refused.
  const char* other = !cl.record.empty()     ? "--record"
                      : !cl.script.empty()   ? "--script"
                      : cl.frames >= 0       ? "--frames"
                      : cl.fps != 60         ? "--fps"
                      : cl.screenGiven       ? "--screen"
                      : !cl.screenshot.empty() ? "--screenshot"
                      : !cl.dataDir.empty()  ? "--data-dir"
                      : bot                  ? "the bot's runs"
                                             : nullptr;
  if (!other) return true;
  error = std::string(other) + " does not go with --replay (a replay brings its own input, frames, screen and store)";
  return false;
}

}  // namespace

// BALLPIT_VERSION must expand to a string literal, as it is joined to the text before it at
// compile time.
std::string VersionLine() { return "ballpit " BALLPIT_VERSION; }

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error) {
  CommandLine cl;
  bool triesGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Options that take a value read the next argument.
    auto value = [&](std::string_view& out) {
      // Moves the loop's own index on, so the value is not parsed again as an option, while `arg`
      // still names the option for messages. The next argument is taken even if it starts with a
      // dash: "--frames -5" is reported as a bad value.
      if (i + 1 >= argc) {
        error = "missing value after " + std::string(arg);
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--headless") {
      cl.headless = true;
    } else if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else if (arg == "--verbose") {
      cl.verbose = true;
    } else if (arg == "--dump-state") {
      cl.dumpState = true;
    } else if (arg == "--data-dir") {
      if (!value(v)) return std::nullopt;
      // An empty string in CommandLine means the option was not given, so an explicit empty value
      // is refused instead of being silently ignored. The file name options follow the same rule.
      if (v.empty()) {
        error = "--data-dir needs a folder";
        return std::nullopt;
      }
      cl.dataDir = v;
    } else if (arg == "--script") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = "--script needs a file name";
        return std::nullopt;
      }
      cl.script = v;
    } else if (arg == "--frames") {
      if (!value(v)) return std::nullopt;
      // The minimum of 0 keeps -1 free to mean "not given".
      if (!ParseInt(v, 0, cl.frames)) {
        error = "bad --frames value \"" + std::string(v) + "\" (a whole number, 0 or more)";
        return std::nullopt;
      }
    } else if (arg == "--fps") {
      if (!value(v)) return std::nullopt;
      if (!ParseInt(v, 1, cl.fps) || cl.fps > 1000) {
        error = "bad --fps value \"" + std::string(v) + "\" (1 to 1000)";
        return std::nullopt;
      }
    } else if (arg == "--screen") {
      if (!value(v)) return std::nullopt;
      if (!ParseSize(v, cl.screenSize)) {
        error = "bad --screen value \"" + std::string(v) + "\" (WxH in pixels, for example 1080x1920)";
        return std::nullopt;
      }
      // The size alone cannot show this, since the default 1080x1920 may also be asked for.
      cl.screenGiven = true;
    } else if (arg == "--autoplay") {
      if (!value(v)) return std::nullopt;
      if (!ParseInt(v, 1, cl.autoplay)) {
        error = "bad --autoplay value \"" + std::string(v) + "\" (a whole number of levels, 1 or more)";
        return std::nullopt;
      }
    } else if (arg == "--report") {
      if (!value(v)) return std::nullopt;
      if (!ParseLevels(v, cl.report)) {
        error = "bad --report value \"" + std::string(v) + "\" (level numbers from 1 to " + std::to_string(kLastLevel) +
                ", for example 1-50, 7 or 1-5,9)";
        return std::nullopt;
      }
      if (const long long levels = ReportSize(cl.report); levels > kMaxReportLevels) {
        error = "--report asks for " + std::to_string(levels) + " levels; a report plays at most " +
                std::to_string(kMaxReportLevels);
        return std::nullopt;
      }
    } else if (arg == "--tries") {
      if (!value(v)) return std::nullopt;
      if (!ParseInt(v, 1, cl.tries)) {
        error = "bad --tries value \"" + std::string(v) + "\" (a whole number, 1 or more)";
        return std::nullopt;
      }
      triesGiven = true;
    } else if (arg == "--jobs") {
      if (!value(v)) return std::nullopt;
      if (!ParseInt(v, 1, cl.jobs)) {
        error = "bad --jobs value \"" + std::string(v) + "\" (a whole number of processes, 1 or more)";
        return std::nullopt;
      }
    } else if (arg == "--csv") {
      cl.csv = true;
    } else if (arg == "--unpaced") {
      cl.unpaced = true;
    } else if (arg == "--record" || arg == "--replay") {
      // Both options share one branch; the conditional picks the field that receives the value.
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = std::string(arg) + " needs a file name";
        return std::nullopt;
      }
      (arg == "--record" ? cl.record : cl.replay) = v;
    } else if (arg == "--screenshot") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = "--screenshot needs a file name";
        return std::nullopt;
      }
      cl.screenshot = v;
    } else {
      // Options match by their whole text, so "--fps=30" ends up here.
      error = "unknown argument \"" + std::string(arg) + "\"";
      return std::nullopt;
    }
  }
  // The pair checks wait until all arguments are read, so the order of options does not matter.
  if (!CheckBotOptions(cl, triesGiven, error)) return std::nullopt;
  if (cl.headless && !cl.screenshot.empty()) {
    error = "--headless and --screenshot do not go together (a screenshot run is headless already)";
    return std::nullopt;
  }
  if (!CheckReplayOptions(cl, error)) return std::nullopt;
  if (cl.unpaced && (cl.headless || !cl.screenshot.empty())) {
    error = std::string("--unpaced does not go with ") + (cl.headless ? "--headless" : "--screenshot") +
            " (only a window's frames are paced)";
    return std::nullopt;
  }
  // Only this check is waived for --help and --version; the ones above apply to them too. A script
  // together with the bot or a replay has already been refused by then.
  if (!cl.script.empty() && !cl.headless && cl.screenshot.empty() && !cl.help && !cl.version) {
    error = "--script needs --headless or --screenshot (in the window, the player plays)";
    return std::nullopt;
  }
  return cl;
}

}  // namespace app

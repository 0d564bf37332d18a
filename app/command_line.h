#pragma once
// The command line of `ballpit`.
#include <optional>
#include <string>
#include <vector>

#include "platform/math.h"

namespace app {

struct CommandLine {
  bool headless = false;
  bool help = false;
  std::string dataDir;
  int frames = -1;  // -1: not given
  std::string script;
  bool dumpState = false;
  int fps = 60;
  platform::Vec2 screenSize{1080, 1920};
  // The bot's runs (see app/bot.h).
  /// --autoplay N: levels the bot plays from the current progress; 0: none.
  int autoplay = 0;
  /// --report LEVELS: level numbers (1-based), as inclusive ranges in the order given.
  struct LevelRange {
    int from, to;
  };
  std::vector<LevelRange> report;
  /// --tries K: plays of each reported level before it counts as lost.
  int tries = 1;
  /// --jobs N: levels of the report played at once; 0: one per usable core.
  int jobs = 0;
  /// --csv: the report as CSV instead of a text table.
  bool csv = false;
  /// --screen was given (the window then opens at that size).
  bool screenGiven = false;
  /// --screenshot: the PNG file the last frame is written to (offscreen).
  std::string screenshot;
};

inline constexpr const char* kUsage =
    "usage: ballpit [--headless | --screenshot FILE.png] [--data-dir DIR] [--frames N] [--script FILE]\n"
    "               [--dump-state] [--fps N] [--screen WxH]\n"
    "       ballpit --headless --autoplay N [--data-dir DIR]\n"
    "       ballpit --headless --report LEVELS [--tries K] [--jobs N] [--csv]   (LEVELS: 1-50, 7 or 1-5,9)\n"
    "  without --headless or --screenshot the game opens its window (headless when there is no display);\n"
    "  --screenshot draws offscreen and writes the last frame; --script, --fps: headless and screenshot runs";

/// Parses the arguments; on a bad one, `error` names it and the result is empty.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error);

}  // namespace app

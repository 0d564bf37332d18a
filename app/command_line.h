#pragma once
// The command line of `ballpit`.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace app {

struct CommandLine {
  bool headless = false;
  bool help = false;
  bool version = false;
  /// --verbose: notes (a missing services.conf, the sound driver) are printed too.
  bool verbose = false;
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
  /// --record: the replay file the run's input is written to.
  std::string record;
  /// --replay: the replay file played instead of the player's input.
  std::string replay;
  /// --unpaced: a window run shows each frame as soon as it is drawn, not at the frame rate.
  bool unpaced = false;
};

/// The most levels one --report plays (its table is held whole, and at a
/// quarter of a second a level this is hours of play on every core).
inline constexpr long long kMaxReportLevels = 100000;

inline constexpr const char* kUsage =
    "usage: ballpit [--headless | --screenshot FILE.png] [--data-dir DIR] [--frames N] [--script FILE]\n"
    "               [--dump-state] [--fps N] [--screen WxH] [--verbose]\n"
    "               [--record FILE] [--unpaced]\n"
    "       ballpit [--headless] --replay FILE [--dump-state] [--unpaced]\n"
    "       ballpit [--headless] --autoplay N [--data-dir DIR] [--dump-state] [--fps N] [--screen WxH] [--unpaced]\n"
    "       ballpit --headless --report LEVELS [--tries K] [--jobs N] [--csv]   (LEVELS: 1-50, 7 or 1-5,9)\n"
    "       ballpit --help | --version\n"
    "\n"
    "Without --headless or --screenshot the game opens its window (headless when there is no display).\n"
    "  --headless           no window and no sound; the same game with a fixed frame time\n"
    "  --screenshot FILE    runs offscreen like --headless, then writes the last frame as a PNG\n"
    "  --data-dir DIR       where the progress and settings are kept (default: ~/.local/share/ballpit)\n"
    "  --frames N           frames to run (after the script), then stop\n"
    "  --script FILE        commands for a headless or screenshot run (see the README)\n"
    "  --dump-state         print the game's state as JSON at each dump line and at the end\n"
    "  --fps N              frames a second of a headless, screenshot or bot run (default 60)\n"
    "  --screen WxH         the window's or the picture's size in pixels\n"
    "  --record FILE        write the run's input to FILE as a replay (window and headless runs)\n"
    "  --replay FILE        play a replay: headless, its dumps; in the window, as a film that ends the run\n"
    "  --autoplay N         the bot plays N levels from the current progress (in the window unless --headless)\n"
    "  --unpaced            a window run shows each frame as soon as it is drawn, not at the frame rate\n"
    "  --report LEVELS      the bot plays each level fresh and prints a table (at most 100000 levels)\n"
    "  --tries K            plays of a reported level before it counts as lost (default 1)\n"
    "  --jobs N             reported levels played at once (default and at most one a core)\n"
    "  --csv                the report as CSV\n"
    "  --verbose            also print the notes a normal start keeps to itself\n"
    "  --help, --version    this text; the version";

/// What a bad command line is followed by.
inline constexpr const char* kTryHelp = "Try 'ballpit --help' for the options.";

/// `ballpit VERSION`, the answer to --version.
std::string VersionLine();

/// Parses the arguments; on a bad one, `error` names it and the result is empty.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error);

}  // namespace app

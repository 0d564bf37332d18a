#pragma once
// The command line of `ballpit`.
#include <optional>
#include <string>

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
};

inline constexpr const char* kUsage =
    "usage: ballpit [--headless] [--data-dir DIR] [--frames N] [--script FILE] [--dump-state]\n"
    "               [--fps N] [--screen WxH]";

/// Parses the arguments; on a bad one, `error` names it and the result is empty.
std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error);

}  // namespace app

#include "app/command_line.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace app {
namespace {

bool ParseInt(std::string_view s, int min, int& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && out >= min;
}

bool ParseSize(std::string_view s, platform::Vec2& out) {
  const auto x = s.find('x');
  int w, h;
  if (x == std::string_view::npos || !ParseInt(s.substr(0, x), 1, w) || !ParseInt(s.substr(x + 1), 1, h)) return false;
  if (w > 16384 || h > 16384) return false;
  out = {static_cast<float>(w), static_cast<float>(h)};
  return true;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(int argc, const char* const* argv, std::string& error) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Options that take a value read the next argument.
    auto value = [&](std::string_view& out) {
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
    } else if (arg == "--dump-state") {
      cl.dumpState = true;
    } else if (arg == "--data-dir") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = "--data-dir needs a folder";
        return std::nullopt;
      }
      cl.dataDir = v;
    } else if (arg == "--script") {
      if (!value(v)) return std::nullopt;
      cl.script = v;
    } else if (arg == "--frames") {
      if (!value(v)) return std::nullopt;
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
      cl.screenGiven = true;
    } else if (arg == "--screenshot") {
      if (!value(v)) return std::nullopt;
      if (v.empty()) {
        error = "--screenshot needs a file name";
        return std::nullopt;
      }
      cl.screenshot = v;
    } else {
      error = "unknown argument \"" + std::string(arg) + "\"";
      return std::nullopt;
    }
  }
  if (cl.headless && !cl.screenshot.empty()) {
    error = "--headless and --screenshot do not go together (a screenshot run is headless already)";
    return std::nullopt;
  }
  if (!cl.script.empty() && !cl.headless && cl.screenshot.empty() && !cl.help) {
    error = "--script needs --headless or --screenshot (in the window, the player plays)";
    return std::nullopt;
  }
  return cl;
}

}  // namespace app

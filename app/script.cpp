/*
 * Turns script text into a list of commands, checking their form up front so that a run does not
 * stop halfway on a malformed line. ParseScript strips each line of comments and passes what is
 * left to ParseLine, which reads the command word, then its arguments, from one stream. Errors
 * come back as text, empty meaning fine, and ParseScript adds the line number.
 */
#include "app/script.h"

#include <cmath>
#include <sstream>
#include <string>
#include <string_view>

namespace app {
namespace {

// The finite check matters to the callers' range tests: NaN < 0 is false, so a NaN would pass as a
// valid number of seconds.
bool ReadNumber(std::istringstream& in, double& out) { return static_cast<bool>(in >> out) && std::isfinite(out); }

// Reading a word skips white space first, so trailing blanks and the \r of a Windows line ending
// count as the end.
bool AtEnd(std::istringstream& in) {
  std::string rest;
  return !(in >> rest);
}

std::string UnknownKey(const std::string& name) {
  return "unknown key \"" + name + "\" (lower-case names: a, 1, f11, space, return, escape, left, pad_south, ...)";
}

/// Parses one non-empty line; returns an error text, or empty when fine.
std::string ParseLine(const std::string& text, ScriptCommand& c) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  using Kind = ScriptCommand::Kind;
  if (word == "wait") {
    c.kind = Kind::Wait;
    if (!ReadNumber(in, c.seconds) || c.seconds < 0) return "wait needs a number of seconds, 0 or more";
  } else if (word == "frames") {
    c.kind = Kind::Frames;
    double n;
    // Read as a double so that 2.5 is refused whole, not taken as 2 with .5 left over; 1e3 is
    // accepted as 1000. The upper limit keeps the cast within int.
    if (!ReadNumber(in, n) || n < 0 || n != std::floor(n) || n > 1e9) return "frames needs a whole number, 0 or more";
    c.frames = static_cast<int>(n);
  } else if (word == "touch") {
    c.kind = Kind::Touch;
    std::string phase;
    in >> phase;
    if (phase == "down") c.phase = platform::TouchPhase::Began;
    else if (phase == "move") c.phase = platform::TouchPhase::Moved;
    else if (phase == "up") c.phase = platform::TouchPhase::Ended;
    else return "touch needs down, move or up, then X and Y";
    // Checked before the cast: past float range a point would reach the game
    // as an infinity, and the difference of two as NaN.
    double x, y;
    if (!ReadNumber(in, x) || !ReadNumber(in, y) || !platform::IsScreenCoordinate(x) ||
        !platform::IsScreenCoordinate(y)) {
      const std::string limit = std::to_string(static_cast<long>(platform::kMaxScreenCoordinate));
      return "touch needs X and Y in screen pixels, from -" + limit + " to " + limit;
    }
    c.position = {static_cast<float>(x), static_cast<float>(y)};
  } else if (word == "click" || word == "key") {
    c.kind = word == "click" ? Kind::Click : Kind::Key;
    // A name ends at the first blank: "click Play Button" reads Play and is then refused for the
    // text after it. Key names are checked here, but a click target only when the command runs, as
    // it depends on the scene.
    if (!(in >> c.name)) return word + " needs a name";
    if (c.kind == Kind::Key && !platform::IsKeyName(c.name)) return UnknownKey(c.name);
  } else if (word == "hold") {
    c.kind = Kind::Hold;
    if (!(in >> c.name) || !ReadNumber(in, c.seconds) || c.seconds < 0)
      return "hold needs a key name and a number of seconds, 0 or more";
    if (!platform::IsKeyName(c.name)) return UnknownKey(c.name);
  } else if (word == "dump") {
    c.kind = Kind::Dump;
  } else if (word == "shots") {
    c.kind = Kind::Shots;
    double n = 0;
    if (!ReadNumber(in, n) || n < 1 || n != std::floor(n) || n > 10000) return "shots needs a whole number of frames, 1 to 10000";
    c.frames = static_cast<int>(n);
    if (!(in >> c.name)) return "shots needs a file name prefix";
  } else {
    return "unknown command \"" + word + "\" (wait, frames, touch, click, key, hold, dump, shots)";
  }
  // Reached by every command whose own arguments were fine, so "dump now" and "wait 1 2" are both
  // errors.
  if (!AtEnd(in)) return "unexpected text after the " + word + " command";
  return {};
}

}  // namespace

std::vector<ScriptCommand> ParseScript(std::istream& in, std::optional<ScriptError>& error) {
  std::vector<ScriptCommand> commands;
  std::string text;
  // Blank and comment lines are counted too, so the numbers in messages match those in an editor.
  for (int line = 1; std::getline(in, text); ++line) {
    // Some editors begin a UTF-8 file with a byte-order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (line == 1 && text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    // Cuts at the first # wherever it stands, even inside a name: "click A#1" becomes a click on
    // A.
    if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    ScriptCommand c{};
    c.line = line;
    if (std::string message = ParseLine(text, c); !message.empty()) {
      // The error is written only here, so the caller must pass it in empty to tell success from
      // failure.
      error = ScriptError{line, message};
      return {};
    }
    commands.push_back(std::move(c));
  }
  return commands;
}

}  // namespace app

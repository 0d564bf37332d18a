#pragma once
// Scripts for headless runs: one command a line, '#' starts a comment.
//   wait SECONDS            advance game time frame by frame
//   frames N                run N frames
//   touch down|move|up X Y  a touch at screen pixels (origin bottom left), each
//                           from -1000000 to 1000000
//   click NAME              click the first active object named NAME that takes clicks
//   key NAME                a key pressed on one frame and released on the next
//   hold NAME SECONDS       a key held down for SECONDS of game time
//   dump                    print the game state (with --dump-state)
//   shots N PREFIX          run N frames; a screenshot run saves each one as
//                           PREFIX-001.png, PREFIX-002.png, ... (frame strips)
// Each touch, click and key command is delivered on a frame of its own. Keys
// go by their lower-case names ("space", "return", "left"); gamepad buttons
// as "pad_south", "pad_east", "pad_left", ...; a name that is no key is a
// malformed line (platform::IsKeyName). A UTF-8 byte-order mark at the start
// is skipped.
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/input.h"

namespace app {

struct ScriptCommand {
  enum class Kind { Wait, Frames, Touch, Click, Key, Hold, Dump, Shots } kind;
  int line = 0;
  double seconds = 0;
  int frames = 0;
  platform::TouchPhase phase = platform::TouchPhase::Began;
  platform::Vec2 position;
  std::string name;  // click target, key, or the prefix of shots
};

struct ScriptError {
  int line;
  std::string message;
};

/// Parses a whole script; the first malformed line gives an error and no commands.
std::vector<ScriptCommand> ParseScript(std::istream& in, std::optional<ScriptError>& error);

}  // namespace app

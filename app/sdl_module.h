#pragma once
// The runs over SDL2 live in a module of their own (libballpit_sdl.so, beside
// the program in the build tree, in lib/ballpit/ once installed), loaded only
// for a window or a screenshot: a headless run loads none of its libraries
// (SDL2_ttf excepted, loaded when a label is first measured).
#include <ostream>

#include "app/command_line.h"

namespace app {

/// The game in its window (see app/window_runner.h); without the module it
/// says why on `err` and runs headless.
int RunWindowModule(const CommandLine& cl, std::ostream& out, std::ostream& err);
/// A screenshot (see app/window_runner.h); without the module, exit code 1.
int RunScreenshotModule(const CommandLine& cl, std::ostream& out, std::ostream& err);

}  // namespace app

#pragma once
// The runs over SDL2: the game in its window, and screenshots drawn offscreen.
#include <ostream>

#include "app/command_line.h"

namespace app {

/// Plays the game in its window until the player closes it (or --frames have
/// run). Without a display it says so on `err` and runs headless instead.
int RunWindow(const CommandLine& cl, std::ostream& out, std::ostream& err);

/// Follows the script and the frames after it offscreen, as a headless run
/// does, then draws the scene through the SDL renderer and writes the picture
/// to --screenshot as a PNG.
int RunScreenshot(const CommandLine& cl, std::ostream& out, std::ostream& err);

/// The two runs as the module exports them, by these names (app/sdl_module.h).
using ModuleRun = int (*)(const CommandLine&, std::ostream&, std::ostream&);
inline constexpr const char* kRunWindowName = "ballpit_run_window";
inline constexpr const char* kRunScreenshotName = "ballpit_run_screenshot";

}  // namespace app

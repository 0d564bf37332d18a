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

}  // namespace app

// The two runs as the module exports them (app/sdl_module.h), and their list.
extern "C" {
int ballpit_run_window(const app::CommandLine& cl, std::ostream& out, std::ostream& err);
int ballpit_run_screenshot(const app::CommandLine& cl, std::ostream& out, std::ostream& err);
}
#define BALLPIT_MODULE_FUNCTIONS(X) X(ballpit_run_window) X(ballpit_run_screenshot)

// The section of the module that holds its build id, which the program reads
// from the file before loading it: a module of another build is refused.
#define BALLPIT_BUILD_ID_SECTION ".ballpit_build_id"

#pragma once
// The runs over SDL2: the game in its window, and screenshots drawn offscreen.
#include <functional>
#include <memory>
#include <string>
#include <ostream>

#include "app/command_line.h"
#include "app/game.h"

namespace platform {
class SdlSession;
struct SessionOptions;
}  // namespace platform

namespace app {

/// The game in its window, a frame at a time: the desktop's loop runs frames
/// until one says the run is over, the browser's frame loop runs one each
/// time it calls back.
class WindowPlay {
 public:
  /// The window and the game in it, placed where the player left it; empty,
  /// with `error` saying why, without a display. `beforeGame` is called once
  /// the window is open, with the game's options before it is built.
  static std::unique_ptr<WindowPlay> Open(const CommandLine& cl, platform::SessionOptions options,
                                          std::string& error,
                                          const std::function<void(GameOptions&)>& beforeGame = {});
  ~WindowPlay();
  WindowPlay(const WindowPlay&) = delete;
  WindowPlay& operator=(const WindowPlay&) = delete;

  /// One frame: the window's events, the game's step, the frame shown (and,
  /// where the session paces, the wait for the next). False once the player
  /// closed the window or --frames have run.
  bool Frame();
  /// After the last frame: the window's placement is kept, the state dumped
  /// if asked and the store saved; the exit code.
  int End(std::ostream& out, std::ostream& err);

  Game& game() { return *game_; }
  /// A film (--replay): called before each frame's step to feed it, false
  /// once it is over. The film sets the frame rate itself.
  std::function<bool()> film;
  /// The clock keeps the rate the game was made with (a bot run's --fps)
  /// instead of taking the window's.
  bool fixedRate = false;
  platform::SdlSession& session() { return *session_; }

 private:
  WindowPlay() = default;
  CommandLine cl_;
  std::unique_ptr<platform::SdlSession> session_;
  std::unique_ptr<Game> game_;
};

/// The session options of the game's window (the sprites, the sounds, the
/// size --screen asks for).
platform::SessionOptions WindowSessionOptions(const CommandLine& cl);

/// Plays the game in its window until the player closes it (or --frames have
/// run, or the bot's --autoplay plays, each printed as the headless run
/// prints it). Without a display it says so on `err` and runs headless instead.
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

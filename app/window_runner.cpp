#include "app/window_runner.h"

#include "app/runner.h"
#include "platform/sdl/sdl_session.h"
#include "scene/look.h"

namespace app {
namespace {

/// Game options that plug `session` into the game's engine.
GameOptions SessionGameOptions(const CommandLine& cl, platform::SdlSession& session) {
  GameOptions options = OptionsFor(cl);
  options.attach = [&session](platform::Engine& e) { session.Attach(e); };
  options.detach = [&session](platform::Engine& e) { session.Detach(e); };
  return options;
}

}  // namespace

int RunWindow(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  platform::SessionOptions so;
  if (cl.screenGiven) {
    so.window.width = static_cast<int>(cl.screenSize.x);
    so.window.height = static_cast<int>(cl.screenSize.y);
  }
  so.sprites = scene::PaintSprites();
  so.compose = scene::ComposeClip;
  std::string error;
  std::unique_ptr<platform::SdlSession> session = platform::SdlSession::Open(std::move(so), error);
  if (!session) {
    err << "ballpit: " << error << "; running headless\n";
    return RunHeadless(cl, out, err);
  }
  GameOptions options = SessionGameOptions(cl, *session);
  options.fps = session->window().refreshRate();
  Game game(options);
  platform::Engine& engine = game.engine();
  while (session->PumpEvents()) {
    game.Step();
    if (engine.clock().Frame() == 1) {
      // The game asks for its frame rate when it starts; the clock is still at
      // 0, so its frame time can change without a jump.
      const int rate = session->FrameRate(engine.application());
      engine.clock().SetFps(rate);
      session->pacer().SetFps(rate);
    }
    session->FinishFrame();
    if (cl.frames >= 0 && engine.clock().Frame() >= static_cast<std::uint64_t>(cl.frames)) break;
  }
  if (cl.dumpState) out << DumpState(game) << "\n" << std::flush;
  return game.SaveBeforeExit(err) ? kExitOk : kExitGameFailed;
}

int RunScreenshot(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  std::vector<ScriptCommand> script;
  if (!LoadScript(cl, script, err)) return kExitBadCommandLine;
  platform::SessionOptions so;
  so.offscreen = true;
  so.width = static_cast<int>(cl.screenSize.x);
  so.height = static_cast<int>(cl.screenSize.y);
  so.sprites = scene::PaintSprites();
  std::string error;
  std::unique_ptr<platform::SdlSession> session = platform::SdlSession::Open(std::move(so), error);
  if (!session) {
    err << "ballpit: " << error << "\n";
    return kExitGameFailed;
  }
  Game game(SessionGameOptions(cl, *session));
  session->renderer()->SetDrawing(false);  // only the last frame is drawn
  if (const int code = FollowScript(game, cl, script, out, err); code != kExitOk) return code;
  session->UpdateOverlay();
  session->renderer()->Draw();
  if (!session->window().SavePng(cl.screenshot, error)) {
    err << "ballpit: " << error << "\n";
    return kExitGameFailed;
  }
  if (cl.dumpState) out << DumpState(game) << "\n" << std::flush;
  return game.SaveBeforeExit(err) ? kExitOk : kExitGameFailed;
}

}  // namespace app

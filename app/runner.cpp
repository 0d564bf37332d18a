#include "app/runner.h"

#include <fstream>

#include "app/drive.h"
#include "app/script.h"

namespace app {

int RunHeadless(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  std::vector<ScriptCommand> script;
  if (!cl.script.empty()) {
    std::ifstream in(cl.script);
    if (!in) {
      err << "ballpit: cannot read the script " << cl.script << "\n";
      return kExitBadCommandLine;
    }
    std::optional<ScriptError> error;
    script = ParseScript(in, error);
    if (error) {
      err << "ballpit: " << cl.script << ":" << error->line << ": " << error->message << "\n";
      return kExitBadCommandLine;
    }
  }

  GameOptions options;
  options.dataDir = cl.dataDir;
  options.fps = cl.fps;
  options.screenSize = cl.screenSize;
  Game game(options);
  platform::Input& input = game.engine().input();
  auto dump = [&] {
    if (cl.dumpState) out << DumpState(game) << "\n" << std::flush;
  };

  for (const ScriptCommand& c : script) {
    using Kind = ScriptCommand::Kind;
    switch (c.kind) {
      case Kind::Wait: game.RunSeconds(c.seconds); break;
      case Kind::Frames: game.RunFrames(c.frames); break;
      case Kind::Touch:
        input.FeedTouch(0, c.phase, c.position);
        game.Step();
        break;
      case Kind::Click: {
        platform::PointerClickHandler* target = FindClickTarget(game.scene(), c.name);
        if (!target) {
          err << "ballpit: " << cl.script << ":" << c.line << ": no active object named \"" << c.name
              << "\" takes clicks\n";
          return kExitGameFailed;
        }
        FeedClick(input, *target);
        game.Step();
        break;
      }
      case Kind::Key:
        input.FeedKeyUp(c.name);
        game.Step();
        break;
      case Kind::Dump: dump(); break;
    }
  }
  const int frames = cl.frames >= 0 ? cl.frames : (script.empty() ? game.engine().clock().Fps() : 0);
  game.RunFrames(frames);
  dump();
  return kExitOk;
}

}  // namespace app

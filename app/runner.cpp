/*
 * Drives a game that has no window of its own: the command line picks a report, replay, bot or
 * script run, and the outcome becomes an exit code. For a script run the whole script is parsed
 * before the game is created, then its commands are played in order against that one game. A close
 * signal only sets a flag, which the script walk reads between commands, so the normal way out,
 * with recorder and store, is still taken.
 */
#include "app/runner.h"

#include <csignal>
#include <cstdio>
#include <sstream>

#include "app/autoplay.h"
#include "app/controls.h"
#include "app/replay.h"
#include "app/script.h"
#include "platform/core/regular_file.h"

namespace app {
namespace {

// A handler may interrupt the program at any point, so it only writes this flag, of the type the
// language allows for that. Nothing sets it back to 0.
volatile std::sig_atomic_t closeAsked = 0;

void OnCloseSignal(int) { closeAsked = 1; }

}  // namespace

void CatchCloseSignals() {
  struct sigaction action{};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART is not set, so a blocking system call cut short by the signal may fail with EINTR.
  action.sa_flags = SA_RESETHAND;  // the next one is the default: a stuck run can still be ended
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool CloseAsked() { return closeAsked != 0; }

bool LoadScript(const CommandLine& cl, std::vector<ScriptCommand>& script, std::ostream& err) {
  // Emptied first, so that a failed read leaves no earlier commands with the caller.
  script.clear();
  if (cl.script.empty()) return true;
  // Large enough for any script a person or a tool writes.
  constexpr std::size_t kMaxScriptBytes = 64 * 1024 * 1024;
  std::string text, why;
  if (!platform::ReadRegularFile(cl.script, kMaxScriptBytes, text, why)) {
    err << "ballpit: cannot read the script " << cl.script << " (" << why << ")\n";
    return false;
  }
  std::istringstream in(text);
  std::optional<ScriptError> error;
  script = ParseScript(in, error);
  // Tested by the error and not by an empty list: a script of comments alone is valid and has no
  // commands.
  if (error) {
    err << "ballpit: " << cl.script << ":" << error->line << ": " << error->message << "\n";
    return false;
  }
  return true;
}

GameOptions OptionsFor(const CommandLine& cl) {
  GameOptions options;
  options.dataDir = cl.dataDir;
  options.fps = cl.fps;
  options.screenSize = cl.screenSize;
  return options;
}

int FollowScript(Game& game, const CommandLine& cl, const std::vector<ScriptCommand>& script, std::ostream& out,
                 std::ostream& err, const std::function<bool(const std::string& file)>& shoot,
                 ReplayRecorder* recorder) {
  platform::Input& input = game.engine().input();
  for (const ScriptCommand& c : script) {
    if (CloseAsked()) return kExitOk;
    using Kind = ScriptCommand::Kind;
    switch (c.kind) {
      case Kind::Wait: game.RunSeconds(c.seconds); break;
      case Kind::Frames: game.RunFrames(c.frames); break;
      case Kind::Touch: TouchOn(game, c.phase, c.position); break;
      case Kind::Click: {
        // Looked up when the command is reached, so the object must be active by then; a wait
        // before the click gives it time to appear.
        platform::PointerClickHandler* target = FindClickTarget(game.scene(), c.name);
        if (!target) {
          err << "ballpit: " << cl.script << ":" << c.line << ": no active object named \"" << c.name
              << "\" takes clicks\n";
          return kExitGameFailed;
        }
        if (const std::string cover = CoveredBy(game, *target); !cover.empty()) {
          err << "ballpit: " << cl.script << ":" << c.line << ": \"" << c.name << "\" cannot be clicked: a touch at its centre goes to "
              << cover << "\n";
          return kExitGameFailed;
        }
        ClickOn(game, *target);
        break;
      }
      case Kind::Key:
      case Kind::Hold:
        // The release gets a frame of its own. Without the last Step, the next command could press
        // the same key again before any frame had seen it up.
        input.FeedKey(c.name, true);
        if (c.kind == Kind::Key) game.Step();
        else game.RunSeconds(c.seconds);
        input.FeedKey(c.name, false);
        game.Step();
        break;
      case Kind::Dump:
        // The recorder hears of the dump even when --dump-state is off and nothing is printed.
        if (recorder) recorder->Dumped();
        if (cl.dumpState) out << DumpState(game) << "\n" << std::flush;
        break;
      case Kind::Shots:
        for (int i = 1; i <= c.frames; ++i) {
          game.Step();
          char file[24];
          // Three digits at least: prefix "a" gives a-007.png for frame 7 and a-1000.png for frame
          // 1000. The frame is run first, so the picture shows its result.
          std::snprintf(file, sizeof file, "-%03d.png", i);
          if (shoot && !shoot(c.name + file)) return kExitGameFailed;
        }
        break;
    }
  }
  // Frames after the script: as asked, else a second of them without a script.
  const int frames = cl.frames >= 0 ? cl.frames : (script.empty() ? game.engine().clock().Fps() : 0);
  // --frames 0 runs none, even without a script; only a negative count means it was not given. At
  // 60 frames a second the default is 60.
  game.RunFrames(frames);
  return kExitOk;
}

int RunHeadless(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  // A report's levels and a replay keep nothing: SIGTERM and SIGINT end them at once.
  if (!cl.report.empty()) return RunBot(cl, out, err);
  if (!cl.replay.empty()) return RunReplayHeadless(cl, out, err);
  CatchCloseSignals();
  if (cl.autoplay > 0) return RunBot(cl, out, err);
  std::vector<ScriptCommand> script;
  if (!LoadScript(cl, script, err)) return kExitBadCommandLine;
  Game game(OptionsFor(cl));
  std::unique_ptr<ReplayRecorder> recorder;
  if (!cl.record.empty() && !(recorder = ReplayRecorder::Open(cl.record, game, err))) return kExitBadCommandLine;
  int code = FollowScript(game, cl, script, out, err, {}, recorder.get());
  if (code == kExitOk && cl.dumpState) out << DumpState(game) << "\n" << std::flush;
  // Finished even after a failed script. The store is then saved whatever the code is, and a
  // failure in either step turns the result into kExitGameFailed.
  if (recorder && !recorder->Finish(err)) code = kExitGameFailed;
  return game.SaveBeforeExit(err) ? code : kExitGameFailed;
}

}  // namespace app

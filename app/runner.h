#pragma once
// The headless run: boots the game, follows the script, prints state dumps.
#include <ostream>
#include <vector>

#include "app/command_line.h"
#include "app/game.h"
#include "app/script.h"

namespace app {

/// Exit codes of the program.
enum ExitCode { kExitOk = 0, kExitGameFailed = 1, kExitBadCommandLine = 2 };

/// One line of JSON describing the game's state.
std::string DumpState(Game& game);

/// Reads and parses --script (nothing without one); false after saying on `err` what is wrong.
bool LoadScript(const CommandLine& cl, std::vector<ScriptCommand>& script, std::ostream& err);
/// The game options the command line asks for.
GameOptions OptionsFor(const CommandLine& cl);
/// Follows the script, then runs the frames after it (--frames; a second of
/// them without a script). Dumps of `dump` lines go to `out`, messages to `err`.
/// `shoot` saves the frame just run to a file (a screenshot run); without it
/// the frames of `shots` are only run.
/// `recorder` (--record) is told of each dump line.
int FollowScript(Game& game, const CommandLine& cl, const std::vector<ScriptCommand>& script, std::ostream& out,
                 std::ostream& err, const std::function<bool(const std::string& file)>& shoot = {},
                 class ReplayRecorder* recorder = nullptr);

/// SIGTERM and SIGINT ask a headless run (a script's, the bot's --autoplay)
/// to close, as closing a window does:
/// the frame under way ends, the run stops, what the store has waiting is
/// written and it exits 0. A second one ends the process at once.
void CatchCloseSignals();
/// True once a close was asked for (always false unless caught).
bool CloseAsked();

/// Runs the game headless as the command line says (the bot's runs too).
/// Dumps go to `out`, messages to `err`.
int RunHeadless(const CommandLine& cl, std::ostream& out, std::ostream& err);

}  // namespace app

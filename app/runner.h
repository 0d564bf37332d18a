#pragma once
// The headless run: boots the game, follows the script, prints state dumps.
#include <ostream>

#include "app/command_line.h"
#include "app/game.h"

namespace app {

/// Exit codes of the program.
enum ExitCode { kExitOk = 0, kExitGameFailed = 1, kExitBadCommandLine = 2 };

/// One line of JSON describing the game's state.
std::string DumpState(Game& game);

/// Runs the game headless as the command line says. Dumps go to `out`,
/// messages to `err`.
int RunHeadless(const CommandLine& cl, std::ostream& out, std::ostream& err);

}  // namespace app

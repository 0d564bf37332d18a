#pragma once
// The bot's two runs (see app/bot.h):
// - autoplay: N plays from the current progress in the data folder, one JSON
//   object a line per play, then a summary line (and with --dump-state the
//   game's state as it ends). Closed before its end, it has no summary. After a win the bot goes on
//   to the next level, after a loss it retries the same one (with the extra
//   move a retry gives), so each play counts as one of the N.
// - report: each level in its own fresh progress store in a temporary folder,
//   up to K tries, as a text table (or CSV) with the share won per band of
//   ten levels.
#include <ostream>
#include <string>
#include <vector>

#include "app/bot.h"
#include "app/command_line.h"

namespace app {

/// One play as a line of JSON.
std::string PlayJson(const LevelPlay& play);
/// The autoplay run's last line: the plays added up.
std::string SummaryJson(const std::vector<LevelPlay>& plays);
/// "BallBlue 12, BallGreen 10": a goal as the report shows it.
std::string GoalText(const LevelPlay& play);

/// What a bot run closed before its end says (no summary follows).
std::string AutoplayClosedNote(std::size_t played, int asked);

/// Runs --autoplay or --report as the command line says; results go to
/// `out`, failures (exit code 1) with their reason to `err`.
int RunBot(const CommandLine& cl, std::ostream& out, std::ostream& err);

}  // namespace app

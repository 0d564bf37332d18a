/*
 * Logs the level in play to the settings store's journal, so that the next run can offer to
 * continue it and play it back to where it was. A starting level writes a head row; fed input then
 * gathers in memory, and AfterStep writes it as a row whenever the count of remaining moves drops.
 * When the level ends the journal is emptied, so rows found at construction mean a level that was
 * left. These are parsed into a pending replay, offered once on the level select screen, and on a
 * yes started by Choose and replayed by Rebuild after that step. Logging is held off during the
 * replay, because its input is in the journal already.
 */
#include "app/level_log.h"

#include <charconv>

#include "app/game.h"
#include "ballpit_build_id.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/ref_go_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/core/log.h"

namespace app {
namespace {

constexpr const char* kMagic = "ballpit-level";

/// The text's lines, without their newlines; false when the last has none.
bool Lines(const std::string& text, std::vector<std::string>& lines) {
  // On a false return the lines found so far stay in the list, so callers have to check the result
  // first. An empty text is valid and gives no lines.
  lines.clear();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) return false;
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return true;
}

/// The number a line begins with, up to its first space (or the end).
bool LeadingNumber(const std::string& line, std::size_t from, std::uint64_t& out) {
  const char* end = line.data() + line.size();
  const std::size_t space = line.find(' ', from);
  if (space != std::string::npos) end = line.data() + space;
  auto [p, ec] = std::from_chars(line.data() + from, end, out);
  // The whole word has to be a number: "120 x" gives 120, while "12a x" and an empty line fail.
  return ec == std::errc() && p == end && p != line.data() + from;
}

using PrefValue = platform::MemorySettingsStore::Values::mapped_type;

/// The settings the player can change in a level, as the game holds them now.
platform::MemorySettingsStore::Values PlayerPrefs(const game::SettingsManager& s) {
  auto flag = [](bool on) { return PrefValue(on ? 1 : 0); };
  return {{s.MusicVolumeKey, s.MusicVolume},   {s.SFXVolumeKey, s.SFXVolume}, {s.VibrateKey, flag(s.Vibrate)},
          {s.SymbolsKey, flag(s.Symbols)},     {s.AimHelpKey, flag(s.AimHelp)},
          {s.ReduceMotionKey, flag(s.ReduceMotion)}};
}

}  // namespace

const char* LevelLog::ThisBuild() { return BALLPIT_BUILD_ID; }

// Nothing returned with an empty `error` means there was no log; nothing returned with a text
// means the log cannot be used. The constructor relies on this difference to decide whether to
// warn and clear the journal.
std::optional<Replay> ParseLevelLog(const std::vector<std::string>& rows, const std::string& build, std::string& error) {
  error.clear();
  if (rows.empty()) return std::nullopt;
  std::vector<std::string> lines;
  if (!rows[0].starts_with(std::string(kMagic) + " ")) {
    error = "its head row is not a level log's";
    return std::nullopt;
  }
  if (!Lines(rows[0], lines) || lines.size() < 2) {
    error = "its head row is cut off";
    return std::nullopt;
  }
  if (lines[0] != std::string(kMagic) + " " + std::to_string(kLevelLogFormatVersion)) {
    error = "it is of another format version (" + lines[0] + ")";
    return std::nullopt;
  }
  // The build has to match exactly, since a replay only leads to the same position when the same
  // game code runs it.
  if (lines[1] != "build " + build) {
    error = "another build of the game wrote it";
    return std::nullopt;
  }
  // Drops the first two lines, with 2 for their newlines: lines of 15 and 9 characters take 26
  // away. What is left is the replay's own header.
  std::string text = rows[0].substr(lines[0].size() + lines[1].size() + 2);
  std::uint64_t upto = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::string where = "row " + std::to_string(r + 1);
    // The "upto" line is written last in a row, so its presence shows that the row is whole.
    if (!Lines(rows[r], lines) || lines.empty() || !lines.back().starts_with("upto ")) {
      error = where + " is cut off";
      return std::nullopt;
    }
    std::uint64_t to = 0;
    // The 5 is the length of "upto ". A row may end on the same frame as the one before it, but
    // not earlier.
    if (!LeadingNumber(lines.back(), 5, to) || to < upto) {
      error = where + " goes back in frames or is not a row of moves";
      return std::nullopt;
    }
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      std::uint64_t f = 0;
      // Events have to lie between the end of the last row and the end of this one. After "upto
      // 300", a row closing with "upto 420" may hold frames 300 to 420; 299 or 421 makes the log
      // unusable.
      if (!LeadingNumber(lines[i], 0, f) || f < upto || f > to) {
        error = where + " has an event out of order";
        return std::nullopt;
      }
      text += lines[i] + "\n";
    }
    upto = to;
  }
  // The replay ends at the last logged move. With a head row alone that is frame 0, the level's
  // very start.
  text += "end " + std::to_string(upto) + "\n";
  std::optional<ReplayError> bad;
  std::optional<Replay> replay = ParseReplay(text, bad);
  if (!replay) error = "it does not parse (" + bad->message + ")";
  return replay;
}

LevelLog::LevelLog(Game& game) : game_(game), rgom_(game.Find<game::RefGOManager>()) {
  std::string why;
  // Read before any level can start, because Started replaces the journal.
  pending_ = ParseLevelLog(game_.store().Journal(), ThisBuild(), why);
  if (!why.empty()) {
    platform::Log::Warning("The level left in play by the last run cannot be continued: " + why);
    game_.store().ClearJournal();
  }
  platform::Engine& engine = game_.engine();
  engine.AddSystem(*this);
  // Input outside a level is not kept, and replayed input is skipped, as it would otherwise be
  // logged a second time.
  events_.Add(engine.input().fed, [this](const platform::FedInput& in) {
    if (inLevel_ && !rebuilding_) waiting_ += ReplayEventLine(LevelFrame(), in);
  });
  if (rgom_ && rgom_->InGameMgr) {
    events_.Add(rgom_->InGameMgr->LevelStarted, [this](int retries) { Started(retries); });
    events_.Add(rgom_->InGameMgr->LevelEnded, [this] { Ended(); });
  }
  offer = [this](int level) {
    game::LevelSelectManager* select = rgom_ ? rgom_->LevelSelectMgr.get() : nullptr;
    if (!select) return;
    // Set before the pop-up opens, so that an answer always finds its receiver.
    select->OnContinueChosen = [this](bool continuePlay) { Choose(continuePlay); };
    select->ShowContinuePopUp(level);
  };
}

// The engine was given this object in the constructor, so it has to be taken out before it goes.
LevelLog::~LevelLog() { game_.engine().RemoveSystem(*this); }

// Frames are counted from the level's start, which lets a later run replay them from another clock
// value.
std::uint64_t LevelLog::LevelFrame() const { return game_.engine().clock().Frame() - startFrame_; }

void LevelLog::FrameBegin() {
  // A new rate took effect with this frame: it comes before it.
  const int fps = game_.engine().clock().Fps();
  if (fps == fps_) return;
  // Kept up to date outside levels too, so that only a real change gets logged.
  fps_ = fps;
  if (inLevel_ && !rebuilding_) waiting_ += ReplayFpsLine(LevelFrame() - 1, fps);
}

void LevelLog::Started(int retries) {
  platform::Engine& engine = game_.engine();
  inLevel_ = true;
  startFrame_ = engine.clock().Frame();
  fps_ = engine.clock().Fps();
  waiting_.clear();
  const game::PlayerCtrlManager* ctrl = rgom_->InGameMgr->GetPlayerCtrlMgr();
  movesLeft_ = ctrl ? ctrl->TargetRemainingMovesCt : -1;
  // Choose sets this flag before it asks for the level. The start frame above is still renewed,
  // because Rebuild shifts the replay by it.
  if (rebuildDue_) return;  // a continued level keeps its log and goes on with it
  pending_.reset();
  const int level = rgom_->AllLevelsMgr ? rgom_->AllLevelsMgr->CurLevelIdx + 1 : 1;
  std::string head = std::string(kMagic) + " " + std::to_string(kLevelLogFormatVersion) + "\nbuild " + ThisBuild() + "\n";
  head += ReplayHeader(level, retries, fps_, engine.input().screenSize(),
                       rgom_->SettingsMgr ? PlayerPrefs(*rgom_->SettingsMgr) : platform::MemorySettingsStore::Values{});
  platform::SettingsStore& store = game_.store();
  // The batch lives to the end of the function, so clearing the old log and writing the new head
  // both fall inside it.
  platform::SettingsStore::Batch batch = store.BeginBatch();
  store.ClearJournal();
  store.AppendJournal(head);
}

void LevelLog::Ended() {
  // Without this check, an end reported while no level is logged would wipe a journal still
  // waiting to be offered.
  if (!inLevel_) return;
  inLevel_ = false;
  waiting_.clear();
  game_.store().ClearJournal();
}

void LevelLog::WriteRow(std::uint64_t upto) {
  game_.store().AppendJournal(waiting_ + "upto " + std::to_string(upto) + "\n");
  waiting_.clear();
}

void LevelLog::AfterStep() {
  // Rebuild steps the engine itself, so it runs here, between steps, and not from Choose. It also
  // renews `movesLeft_`, so the replayed moves write no rows below.
  if (rebuildDue_) Rebuild();
  if (!rgom_ || !rgom_->InGameMgr || !rgom_->GameStateMgr) return;
  if (!offered_ && rgom_->GameStateMgr->GetGameState() == game::GameState::LevelSelect) Offer();
  if (!inLevel_) return;
  const game::PlayerCtrlManager* ctrl = rgom_->InGameMgr->GetPlayerCtrlMgr();
  const int moves = ctrl ? ctrl->TargetRemainingMovesCt : -1;
  // Only a drop counts as a move: 12 to 11 writes a row, while 11 to 16 just sets the new mark.
  // Input since the last move is only in memory, so a killed game continues from its last
  // completed move.
  if (moves < movesLeft_) WriteRow(LevelFrame());
  movesLeft_ = moves;
}

void LevelLog::Offer() {
  // Set before the checks, so the question comes at most once in a run, whatever they decide.
  offered_ = true;
  if (!pending_) return;
  // Turns the index into a level number: index 6 allows levels up to 7. Without a level manager
  // the limit is 0, which refuses every level from 1 up.
  const int last = rgom_->AllLevelsMgr ? rgom_->AllLevelsMgr->GetMaxUnlockedLevelIdx() + 1 : 0;
  if (pending_->level > last) {
    platform::Log::Warning("The level left in play by the last run cannot be continued: level " +
                           std::to_string(pending_->level) + " is not unlocked");
    pending_.reset();
    game_.store().ClearJournal();
    return;
  }
  if (offer) offer(pending_->level);
}

void LevelLog::RestorePrefs(const platform::MemorySettingsStore::Values& prefs) {
  if (!rgom_->SettingsMgr) return;
  game::SettingsManager& s = *rgom_->SettingsMgr;
  const platform::MemorySettingsStore::Values now = PlayerPrefs(s);
  auto differs = [&](const std::string& key) {
    const auto was = prefs.find(key);
    if (was == prefs.end()) return false;
    auto on = [](const PrefValue& v) {
      return std::holds_alternative<int>(v) ? std::get<int>(v) != 0 : std::get<float>(v) > 0;
    };
    return on(was->second) != on(now.at(key));
  };
  // As the player would, through the panel's toggles: stored and applied.
  if (differs(s.MusicVolumeKey)) s.ToggleMusic();
  if (differs(s.SFXVolumeKey)) s.ToggleSFX();
  if (differs(s.VibrateKey)) s.ToggleVibrate();
  if (differs(s.SymbolsKey)) s.ToggleSymbols();
  if (differs(s.AimHelpKey)) s.ToggleAimHelp();
  if (differs(s.ReduceMotionKey)) s.ToggleReduceMotion();
}

void LevelLog::Choose(bool continuePlay) {
  // A second answer finds nothing pending and does nothing.
  if (!pending_) return;
  if (!continuePlay) {
    pending_.reset();
    game_.store().ClearJournal();
    return;
  }
  rebuild_ = std::move(*pending_);
  // Moving the value out does not empty the optional, so it is reset by hand.
  pending_.reset();
  if (!rgom_->GameStateMgr) return;
  platform::Engine& engine = game_.engine();
  // Taken before RestorePrefs puts the logged settings in place; Rebuild brings these back at the
  // end.
  if (rgom_->SettingsMgr) latestPrefs_ = PlayerPrefs(*rgom_->SettingsMgr);
  RestorePrefs(rebuild_.prefs);
  // The level starts where its start did: on the screen and at the rate it
  // was played at, at the same point of the frame as a Go press.
  realScreen_ = engine.input().screenSize();
  realFps_ = engine.clock().Fps();
  wasMuted_ = engine.input().backendsMuted;
  engine.input().backendsMuted = true;
  engine.input().Apply(platform::FedInput::Of(platform::FedInput::Kind::Screen, rebuild_.screen));
  engine.clock().SetFps(rebuild_.fps);
  // Has to be set before ContinueLevel: Started reads it to tell a continued level from a new one,
  // and would otherwise replace the log.
  rebuildDue_ = true;
  // The level's start pop-up first, as a Go press leaves it (its goal preview draws random numbers).
  if (rgom_->LevelSelectMgr) rgom_->LevelSelectMgr->ShowStartGamePopUpForLevel(rebuild_.level);
  rgom_->GameStateMgr->ContinueLevel(rebuild_.level - 1, rebuild_.retries);
}

void LevelLog::Rebuild() {
  rebuildDue_ = false;
  platform::Engine& engine = game_.engine();
  if (quiet) quiet(true);
  rebuilding_ = true;
  // Moves the logged frames to the clock of this run: an event at frame 120 of a level that began
  // at frame 900 is due at 1020.
  for (Replay::Event& e : rebuild_.events) e.frame += startFrame_;
  rebuild_.frames += startFrame_;
  {
    // Calls the engine's Step, not the game's, so AfterStep is not entered again for the replayed
    // frames.
    ReplayPlayer player(rebuild_, game_);
    while (player.Feed({}, {})) engine.Step();
  }
  // Takes the rate the replay ended with, before the real one is set below. If they differ,
  // FrameBegin notices and logs the change as part of the continued level.
  fps_ = engine.clock().Fps();
  // Cleared before the real screen is applied, so that input fed from here on is logged again.
  rebuilding_ = false;
  // The player has it from here, on the screen of now, the game shown.
  platform::Input& input = engine.input();
  input.backendsMuted = wasMuted_;  // a replay's film keeps its backends muted
  input.Apply(platform::FedInput::Of(platform::FedInput::Kind::Screen, realScreen_));
  if (engine.clock().TimeScale() == 0) {
    platform::FedInput shown = platform::FedInput::Of(platform::FedInput::Kind::Shown);
    shown.down = true;
    input.Apply(shown);
  }
  engine.clock().SetFps(realFps_);
  RestorePrefs(latestPrefs_);
  const game::PlayerCtrlManager* ctrl = rgom_->InGameMgr ? rgom_->InGameMgr->GetPlayerCtrlMgr() : nullptr;
  // Starts from the replayed position, so that the next drop is the player's own move.
  movesLeft_ = ctrl ? ctrl->TargetRemainingMovesCt : -1;
  rebuild_ = Replay{};
  if (quiet) quiet(false);
}

}  // namespace app

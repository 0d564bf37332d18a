#pragma once
// The level's input log: while a level is in play, what the game is fed is
// written to the settings store's journal, so that a game closed or killed
// mid-level can bring the level back by playing that input again (a level's
// play depends only on its number, its retry count, the input timed from
// its start and the frame rate).
//
// The journal's rows: the head, written at the level's start,
//   ballpit-level 1               the log's format and its version
//   build ID                      the build that wrote it (another build may play differently)
//   ballpit-replay 1 ... pref ... a replay file's header: game, level, retries, fps, screen and
//                                 the settings the player can change mid-level, as they were
// then at most one row a move: the events since the last row as a replay
// file's event lines, their frames counted from the level's start, and
//   upto FRAMES                   the level's frames the row covers
// A clean close writes nothing more: as after a kill, the level comes back at
// its last move (a close mid-wait would otherwise restart every wait that
// counts from its own start, and play on differently).
// A win or a loss clears the journal in the batch of the result's own writes;
// leaving the level (or Start over) clears it too.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/replay.h"
#include "platform/core/engine.h"
#include "platform/core/event.h"

namespace game {
class RefGOManager;
}

namespace app {

class Game;

inline constexpr int kLevelLogFormatVersion = 1;

/// The journal's rows read back: a replay of the level from its start (frames
/// counted from it, `frames` the last row's), or empty with `error` saying why
/// it does not fit this build.
std::optional<Replay> ParseLevelLog(const std::vector<std::string>& rows, const std::string& build, std::string& error);

class LevelLog final : platform::EngineSystem {
 public:
  /// Taps `game`'s input and its level starts and ends; reads what the store's
  /// journal holds from the last run.
  explicit LevelLog(Game& game);
  ~LevelLog() override;
  LevelLog(const LevelLog&) = delete;
  LevelLog& operator=(const LevelLog&) = delete;

  /// After each frame: a move's row is written, a Continue asked for is rebuilt.
  void AfterStep();

  /// The level the last run left, fitting this build; none once chosen or dropped.
  const std::optional<Replay>& pending() const { return pending_; }
  /// Offers the pending level (the level select's pop-up); called once, on
  /// the first frame the level select is up. By default it asks the level
  /// select.
  std::function<void(int level)> offer;
  /// The player's answer: Continue starts the level as its start did and, once
  /// this frame is over, plays its logged input into it; Start over clears the log.
  void Choose(bool continuePlay);
  /// True while a rebuild runs its frames.
  bool rebuilding() const { return rebuilding_; }
  /// Told when a rebuild begins (true) and ends (false): a front end stops
  /// drawing, sound and haptics meanwhile.
  std::function<void(bool)> quiet;
  /// The build a log must come from (this one's by default).
  static const char* ThisBuild();

 private:
  void FrameBegin() override;
  void Started(int retries);
  void Ended();
  void WriteRow(std::uint64_t upto);
  std::uint64_t LevelFrame() const;
  void Rebuild();
  void Offer();
  void RestorePrefs(const platform::MemorySettingsStore::Values& prefs);

  Game& game_;
  game::RefGOManager* rgom_ = nullptr;
  platform::Subscriptions events_;
  bool inLevel_ = false;
  bool rebuilding_ = false;
  bool rebuildDue_ = false;
  bool offered_ = false;
  std::uint64_t startFrame_ = 0;
  int fps_ = 0;
  int movesLeft_ = -1;
  std::string waiting_;  // event lines since the last row
  std::optional<Replay> pending_;
  Replay rebuild_;
  platform::Vec2 realScreen_;  // the front end's, while a rebuild plays at the logged one
  int realFps_ = 60;
  bool wasMuted_ = false;
  // The settings as the store held them at the Continue: the player's last
  // word, put back after the rebuild (a change after the last move is not in the log).
  platform::MemorySettingsStore::Values latestPrefs_;
};

}  // namespace app

#pragma once
// Replay files: a run's input timed by frame, from the program's start, so
// that the run can be played again exactly (--record FILE, --replay FILE).
//
//   ballpit-replay 1              the format and its version
//   game VERSION                  the game that recorded it
//   level N                       the level the run starts on (the active one)
//   retries N                     that level's retry count at the start
//   fps N                         frames a second at the start
//   screen W H                    the screen's size at the start, in pixels
//   pref KEY int|float VALUE      what the store held at the start, a key a line
//   journal ROW                   the store's journal rows at the start (a level left in play), in
//                                 order, each on one line (a newline as \n, a backslash as \\)
//   FRAME touch ID down|move|stay|up|cancel X Y
//   FRAME mouse BUTTON down|up X Y
//   FRAME move X Y                the mouse moved (its last place in the frame counts)
//   FRAME key NAME down|up
//   FRAME stick TILT
//   FRAME screen W H              the screen changed size
//   FRAME fps N                   the frame rate changed
//   FRAME shown 1|0               the game was shown again (1) or covered (0): its clock runs or stops
//   FRAME dump                    a script's dump line
//   end FRAMES                    the frames the run ran; a file without it was cut off
//
// An event's FRAME is the number of frames run before it: it belongs to the
// frame after them. Frames never go back from one event to the next.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/game.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"

namespace app {

inline constexpr int kReplayFormatVersion = 1;
/// The most a replay file may hold: about an hour of dragging at 60 frames a second.
inline constexpr std::size_t kMaxReplayBytes = 8 * 1024 * 1024;

struct Replay {
  std::string gameVersion;
  int level = 1;
  int retries = 0;
  int fps = 60;
  platform::Vec2 screen{1080, 1920};
  platform::MemorySettingsStore::Values prefs;
  std::vector<std::string> journal;
  struct Event {
    std::uint64_t frame = 0;
    enum class Kind { Input, Fps, Dump } kind = Kind::Input;
    platform::FedInput input;
    int fps = 0;
  };
  std::vector<Event> events;
  std::uint64_t frames = 0;
};

/// Parses a whole replay file's text; on the first fault, `error` names its line.
struct ReplayError {
  int line;
  std::string message;
};
std::optional<Replay> ParseReplay(const std::string& text, std::optional<ReplayError>& error);

/// A replay's lines as text, each ending in a newline: the header (level,
/// retries, fps, screen and prefs as given), an event fed before frame
/// `frame` + 1 (empty for a key no replay can name), a new frame rate.
std::string ReplayHeader(int level, int retries, int fps, platform::Vec2 screen,
                         const platform::MemorySettingsStore::Values& prefs,
                         const std::vector<std::string>& journal = {});
std::string ReplayEventLine(std::uint64_t frame, const platform::FedInput& in);
std::string ReplayFpsLine(std::uint64_t frame, int fps);

/// Reads and parses --replay; empty after saying on `err` what is wrong.
std::optional<Replay> LoadReplay(const std::string& path, std::ostream& err);

/// Writes what a game is fed to a replay file as it comes, from the game's
/// first frame on; Finish ends the file.
class ReplayRecorder final : platform::EngineSystem {
 public:
  /// Opens (creates or empties) the regular file `path` and writes the
  /// header; empty after saying on `err` why it cannot.
  static std::unique_ptr<ReplayRecorder> Open(const std::string& path, Game& game, std::ostream& err);
  ~ReplayRecorder() override;
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;
  /// A script's dump line, played again by the replay.
  void Dumped();
  /// Writes the end line and closes the file; false after saying on `err` what failed.
  bool Finish(std::ostream& err);

 private:
  ReplayRecorder(std::string path, Game& game, std::FILE* file);
  void FrameBegin() override;
  void Line(const std::string& text);
  std::string path_;
  Game& game_;
  std::FILE* file_;
  int fps_;
  std::size_t bytes_ = 0;
  platform::EventId fedId_ = 0;
};

/// Plays a replay's events into `game` as its frames come: Feed before each
/// frame's step. The game is muted to what its backends feed.
class ReplayPlayer {
 public:
  ReplayPlayer(const Replay& replay, Game& game);
  /// Feeds what comes before the next frame; false once the recorded frames have all run.
  /// `fpsChanged` is told of each new frame rate, `dump` of each dump line.
  bool Feed(const std::function<void(int fps)>& fpsChanged, const std::function<void()>& dump);

 private:
  const Replay& replay_;
  Game& game_;
  std::size_t next_ = 0;
};

/// The game options a replay's run starts from (an in-memory store holding
/// what the recorded run's store held; the player's own is not touched).
GameOptions ReplayOptions(const Replay& replay);

/// Plays --replay headless: the dumps of the recorded run (with --dump-state).
int RunReplayHeadless(const CommandLine& cl, std::ostream& out, std::ostream& err);

}  // namespace app

/*
 * Writes a run's fed input as lines of text and plays such lines back into a game. ReplayRecorder
 * hooks the game's input and writes each line as it comes; LoadReplay takes a file through
 * ParseReplay into a Replay, whose events ReplayPlayer hands to the input again just before the
 * frame they belong to. The two directions share nothing but the text, so a word or field changed
 * in ReplayHeader or ReplayEventLine must change in ParseReplay or ParseEvent too. Times are the
 * clock's count of frames already run, and a file counts as whole once Finish has written its end
 * line.
 */
#include "app/replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "app/runner.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "platform/core/decimal.h"
#include "platform/core/log.h"
#include "platform/core/regular_file.h"

namespace app {
namespace {

constexpr const char* kMagic = "ballpit-replay";

// ParseEvent finds a phase by comparing its word with this function's result for each phase, so
// reading and writing use one table. A new phase must also join the list there.
const char* PhaseName(platform::TouchPhase p) {
  using P = platform::TouchPhase;
  switch (p) {
    case P::Began: return "down";
    case P::Moved: return "move";
    case P::Stationary: return "stay";
    case P::Ended: return "up";
    case P::Canceled: return "cancel";
  }
  return "down";
}

/// A float as text that reads back as the same float.
std::string Number(float v) {
  // Nine significant digits tell any two floats apart: 0.1f is written 0.100000001. The longest
  // results, such as -1.17549435e-38, take 15 characters and fit easily.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

/// Words of a line, split at spaces.
std::vector<std::string> Words(const std::string& line) {
  // The stream skips any run of whitespace, so tabs and a carriage return before the newline
  // vanish too, and a line of blanks gives no words at all.
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The whole word must be the number: from_chars stops at the x of "12x", leaving p short of the
// end, and takes no leading plus sign. A number out of range may already stand in out, so callers
// use it only after true.
bool ParseInt(const std::string& s, long long min, long long max, long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= min && out <= max;
}

bool ParseFloat(const std::string& s, float& out) {
  auto [p, ec] = platform::DecimalFromChars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

bool ParsePoint(const std::string& x, const std::string& y, platform::Vec2& out) {
  return ParseFloat(x, out.x) && ParseFloat(y, out.y) && platform::IsScreenPoint(out);
}

// Whole pixels only, so "1080.5" is refused, and a zero size cannot get in. Integers up to 16384
// convert to float exactly.
bool ParseScreen(const std::string& w, const std::string& h, platform::Vec2& out) {
  long long x, y;
  if (!ParseInt(w, 1, 16384, x) || !ParseInt(h, 1, 16384, y)) return false;
  out = {static_cast<float>(x), static_cast<float>(y)};
  return true;
}

/// Parses an event line's words after its frame; an error text, or empty when fine.
std::string ParseEvent(const std::vector<std::string>& w, Replay::Event& e) {
  using K = platform::FedInput::Kind;
  platform::FedInput& in = e.input;
  // w[0] is the frame, read by the caller, which has also made sure that w[1] exists.
  const std::string& what = w[1];
  // n counts the words after the frame and the kind: "10 key Left down" has 4 words, so n is 2.
  // Each branch calls this before it touches w[2] or beyond, as nothing else guards those indexes.
  auto need = [&](std::size_t n, const char* form) {
    return w.size() == n + 2 ? std::string() : what + " needs " + form;
  };
  if (what == "touch") {
    if (auto m = need(4, "a finger, down|move|stay|up|cancel, X and Y"); !m.empty()) return m;
    in.kind = K::Touch;
    long long id;
    if (!ParseInt(w[2], -1000000, 1000000, id)) return "bad finger \"" + w[2] + "\"";
    in.id = static_cast<int>(id);
    bool known = false;
    for (auto p : {platform::TouchPhase::Began, platform::TouchPhase::Moved, platform::TouchPhase::Stationary,
                   platform::TouchPhase::Ended, platform::TouchPhase::Canceled})
      if (w[3] == PhaseName(p)) in.phase = p, known = true;
    if (!known) return "bad touch phase \"" + w[3] + "\" (down, move, stay, up or cancel)";
    if (!ParsePoint(w[4], w[5], in.position)) return "bad touch point";
  } else if (what == "mouse") {
    if (auto m = need(4, "a button, down|up, X and Y"); !m.empty()) return m;
    in.kind = K::MouseButton;
    long long b;
    if (!ParseInt(w[2], 0, 2, b)) return "bad mouse button \"" + w[2] + "\" (0, 1 or 2)";
    in.id = static_cast<int>(b);
    if (w[3] != "down" && w[3] != "up") return "mouse needs down or up";
    in.down = w[3] == "down";
    if (!ParsePoint(w[4], w[5], in.position)) return "bad mouse point";
  } else if (what == "move") {
    if (auto m = need(2, "X and Y"); !m.empty()) return m;
    in.kind = K::MouseMove;
    if (!ParsePoint(w[2], w[3], in.position)) return "bad mouse point";
  } else if (what == "key") {
    if (auto m = need(2, "a name and down|up"); !m.empty()) return m;
    in.kind = K::Key;
    in.name = w[2];
    if (w[3] != "down" && w[3] != "up") return "key needs down or up";
    in.down = w[3] == "down";
  } else if (what == "stick") {
    if (auto m = need(1, "a tilt from -1 to 1"); !m.empty()) return m;
    in.kind = K::Stick;
    // ParseFloat has already refused NaN, which would slip through the comparison with 1.
    if (!ParseFloat(w[2], in.tilt) || std::fabs(in.tilt) > 1) return "stick needs a tilt from -1 to 1";
  } else if (what == "screen") {
    if (auto m = need(2, "W and H"); !m.empty()) return m;
    in.kind = K::Screen;
    if (!ParseScreen(w[2], w[3], in.position)) return "screen needs W and H, 1 to 16384";
  } else if (what == "shown") {
    if (auto m = need(1, "1 (shown) or 0 (covered)"); !m.empty()) return m;
    in.kind = K::Shown;
    if (w[2] != "1" && w[2] != "0") return "shown needs 1 (shown) or 0 (covered)";
    in.down = w[2] == "1";
  } else if (what == "fps") {
    if (auto m = need(1, "a frame rate"); !m.empty()) return m;
    // A rate or a dump is not input, so the event's kind changes here; the branches above leave it
    // at Input and fill e.input.
    e.kind = Replay::Event::Kind::Fps;
    long long f;
    if (!ParseInt(w[2], 1, 1000, f)) return "fps needs 1 to 1000";
    e.fps = static_cast<int>(f);
  } else if (what == "dump") {
    if (auto m = need(0, "nothing after it"); !m.empty()) return m;
    e.kind = Replay::Event::Kind::Dump;
  } else {
    return "unknown event \"" + what + "\" (touch, mouse, move, key, stick, screen, shown, fps, dump)";
  }
  return {};
}

}  // namespace

// One pass, a line at a time. The order of the sections is kept by looking at what has been
// gathered so far: a pref needs the journal and the events still empty, a journal row needs the
// events still empty.
std::optional<Replay> ParseReplay(const std::string& text, std::optional<ReplayError>& error) {
  Replay r;
  // The header's lines, in this order, then prefs, events and the end line.
  const char* header[] = {kMagic, "game", "level", "retries", "fps", "screen"};
  std::size_t pos = 0;
  int line = 0;
  bool ended = false;
  // Reads the current line number by reference, so a caller that wants to blame a later line
  // raises it first. Every failing return goes through here, which is why LoadReplay can read
  // error without testing it.
  auto fail = [&](std::string message) {
    error = ReplayError{line, std::move(message)};
    return std::nullopt;
  };
  while (pos < text.size()) {
    ++line;
    const std::size_t nl = text.find('\n', pos);
    // A last line without its newline is refused even if it looks complete: "end 100" might be the
    // start of "end 1000".
    if (nl == std::string::npos) {
      if (line == 1 && !text.starts_with(kMagic)) break;  // junk is said as such below
      return fail("cut off (the file ends inside this line)");
    }
    const std::string s = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (ended) return fail("text after the end line");
    const std::vector<std::string> w = Words(s);
    if (w.empty()) return fail("an empty line");
    if (line <= 6) {
      if (w[0] != header[line - 1]) {
        if (line == 1) return fail(std::string("not a ballpit replay (it begins \"") + kMagic + " " +
                                   std::to_string(kReplayFormatVersion) + "\")");
        return fail(std::string("the header needs \"") + header[line - 1] + "\" here");
      }
      long long n = 0;
      bool ok = true;
      switch (line) {
        case 1:
          if (w.size() != 2 || !ParseInt(w[1], 0, 1000000, n)) return fail("no format version after " + w[0]);
          if (n != kReplayFormatVersion)
            return fail("format version " + w[1] + "; this game reads version " +
                        std::to_string(kReplayFormatVersion));
          break;
        case 2:
          ok = w.size() == 2;
          if (ok) r.gameVersion = w[1];
          break;
        case 3:
          // The highest level accepted is MaxLevelIdx + 1, the same bound ReplayRecorder::Open
          // puts on the level it writes.
          ok = w.size() == 2 && ParseInt(w[1], 1, game::AllLevelsManager::MaxLevelIdx + 1, n);
          // Assigned even when the check failed; the test of ok after the switch returns before r
          // can be used.
          r.level = static_cast<int>(n);
          break;
        case 4:
          ok = w.size() == 2 && ParseInt(w[1], 0, 1000000000, n);
          r.retries = static_cast<int>(n);
          break;
        case 5:
          ok = w.size() == 2 && ParseInt(w[1], 1, 1000, n);
          r.fps = static_cast<int>(n);
          break;
        case 6: ok = w.size() == 3 && ParseScreen(w[1], w[2], r.screen); break;
        default: break;
      }
      if (!ok) return fail("bad " + w[0] + " line");
      continue;
    }
    if (w[0] == "journal") {
      if (!r.events.empty()) return fail("a journal line after the events");
      // The row is taken from the raw line, not from the words, so that runs of spaces in it
      // survive. It starts 8 characters after the word's beginning: 7 letters and one space. An
      // empty row leaves nothing to loop over and is kept as an empty string.
      std::string row;
      for (std::size_t i = s.find("journal") + 8; i < s.size(); ++i) {
        if (s[i] != '\\') {
          row += s[i];
        } else if (++i < s.size() && (s[i] == 'n' || s[i] == '\\')) {
          row += s[i] == 'n' ? '\n' : '\\';
        } else {
          return fail("a journal row's backslash stands before n or a backslash");
        }
      }
      r.journal.push_back(std::move(row));
      continue;
    }
    if (w[0] == "pref") {
      if (!r.journal.empty()) return fail("a pref line after the journal");
      if (!r.events.empty()) return fail("a pref line after the events");
      if (w.size() != 4) return fail("pref needs a key, int or float, and a value");
      if (w[2] == "int") {
        long long v;
        if (!ParseInt(w[3], INT32_MIN, INT32_MAX, v)) return fail("bad int value \"" + w[3] + "\"");
        // A key given twice keeps its last value.
        r.prefs[w[1]] = static_cast<int>(v);
      } else if (w[2] == "float") {
        float v;
        if (!ParseFloat(w[3], v)) return fail("bad float value \"" + w[3] + "\"");
        r.prefs[w[1]] = v;
      } else {
        return fail("pref needs int or float, not \"" + w[2] + "\"");
      }
      continue;
    }
    long long frame;
    const bool isEnd = w[0] == "end";
    // The number stands in w[1] on an end line, in w[0] on an event. For a bare "end", 1 % 1 is 0,
    // so the word "end" itself is tried and refused instead of reading past the words; with two or
    // more words the index is 1.
    if (!ParseInt(w[isEnd ? 1 % w.size() : 0], 0, 1000000000000LL, frame))
      return fail(isEnd ? "end needs the number of frames" : "an event begins with its frame, \"" + w[0] + "\" is none");
    const std::uint64_t f = static_cast<std::uint64_t>(frame);
    // Equal frames are fine: several events before one frame keep the order of the file. The end
    // line is held to this as well, so it cannot lie before the last event.
    if (!r.events.empty() && f < r.events.back().frame) return fail("frames go back here");
    if (isEnd) {
      if (w.size() != 2) return fail("end needs the number of frames");
      r.frames = f;
      ended = true;
      continue;
    }
    if (w.size() < 2) return fail("an event needs its kind after the frame");
    Replay::Event e;
    e.frame = f;
    if (std::string m = ParseEvent(w, e); !m.empty()) return fail(m);
    r.events.push_back(std::move(e));
  }
  if (line == 1 && !text.starts_with(kMagic))
    return fail(std::string("not a ballpit replay (it begins \"") + kMagic + " " +
                std::to_string(kReplayFormatVersion) + "\")");
  if (line < 6) {
    ++line;
    return fail("cut off (the header ends before this line)");
  }
  if (!ended) {
    ++line;
    return fail("cut off (no end line)");
  }
  return r;
}

std::string ReplayHeader(int level, int retries, int fps, platform::Vec2 screen,
                         const platform::MemorySettingsStore::Values& prefs,
                         const std::vector<std::string>& journal) {
  std::string s = std::string(kMagic) + " " + std::to_string(kReplayFormatVersion) + "\n";
  s += "game " BALLPIT_VERSION "\n";
  s += "level " + std::to_string(level) + "\n";
  s += "retries " + std::to_string(retries) + "\n";
  s += "fps " + std::to_string(fps) + "\n";
  s += "screen " + std::to_string(static_cast<int>(screen.x)) + " " + std::to_string(static_cast<int>(screen.y)) + "\n";
  // Prefs go before the journal, as ParseReplay refuses a pref line after a journal row.
  for (const auto& [key, value] : prefs) {
    // A key the game never writes (one word, as all of its are) is left out.
    if (key.empty() || key.find_first_of(" \t\r\n") != std::string::npos) continue;
    if (const int* i = std::get_if<int>(&value)) s += "pref " + key + " int " + std::to_string(*i) + "\n";
    else s += "pref " + key + " float " + Number(std::get<float>(value)) + "\n";
  }
  for (const std::string& row : journal) {
    s += "journal ";
    // A row may hold several lines of its own, so newlines are escaped to keep it on one;
    // backslashes are doubled so that a real backslash before an n does not read back as a
    // newline.
    for (char c : row) s += c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    s += "\n";
  }
  return s;
}

std::string ReplayEventLine(std::uint64_t frame, const platform::FedInput& in) {
  using K = platform::FedInput::Kind;
  std::string s = std::to_string(frame) + " ";
  switch (in.kind) {
    case K::Touch:
      s += "touch " + std::to_string(in.id) + " " + PhaseName(in.phase) + " " + Number(in.position.x) + " " +
           Number(in.position.y);
      break;
    case K::MouseButton:
      s += "mouse " + std::to_string(in.id) + (in.down ? " down " : " up ") + Number(in.position.x) + " " +
           Number(in.position.y);
      break;
    case K::MouseMove: s += "move " + Number(in.position.x) + " " + Number(in.position.y); break;
    case K::Key:
      // Every key the game reads has a one-word name; others change nothing.
      if (in.name.empty() || in.name.find_first_of(" \t\r\n") != std::string::npos) return {};
      s += "key " + in.name + (in.down ? " down" : " up");
      break;
    case K::Stick: s += "stick " + Number(in.tilt); break;
    case K::Screen:
      // Cut to whole pixels, since ParseScreen takes no decimal point.
      s += "screen " + std::to_string(static_cast<int>(in.position.x)) + " " +
           std::to_string(static_cast<int>(in.position.y));
      break;
    case K::Shown: s += in.down ? "shown 1" : "shown 0"; break;
  }
  return s + "\n";
}

std::string ReplayFpsLine(std::uint64_t frame, int fps) {
  return std::to_string(frame) + " fps " + std::to_string(fps) + "\n";
}

std::optional<Replay> LoadReplay(const std::string& path, std::ostream& err) {
  std::string text, why;
  if (!platform::ReadRegularFile(path, kMaxReplayBytes, text, why)) {
    err << "ballpit: cannot read the replay " << path << " (" << why << ")\n";
    return std::nullopt;
  }
  std::optional<ReplayError> error;
  std::optional<Replay> replay = ParseReplay(text, error);
  if (!replay) {
    err << "ballpit: replay " << path << " line " << error->line << ": " << error->message << "\n";
    return std::nullopt;
  }
  // Another game version only earns a warning and the replay is still returned, while another
  // format version has already failed in ParseReplay.
  if (replay->gameVersion != BALLPIT_VERSION)
    err << "ballpit: replay " << path << " was recorded by ballpit " << replay->gameVersion
        << "; this is " BALLPIT_VERSION ", and its plays may differ\n";
  return replay;
}

std::unique_ptr<ReplayRecorder> ReplayRecorder::Open(const std::string& path, Game& game, std::ostream& err) {
  struct stat st;
  std::string why;
  const int fd = platform::OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, st, why);
  // Once fdopen succeeds the stream owns the descriptor. If it fails, the descriptor is closed by
  // hand below, after errno has been read, because close may change it.
  std::FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!file) {
    if (fd >= 0) {
      why = std::strerror(errno);
      close(fd);
    }
    err << "ballpit: cannot write the replay " << path << " (" << why << ")\n";
    return nullptr;
  }
  // The constructor is private, which rules out make_unique. From here the recorder owns the file
  // and closes it.
  std::unique_ptr<ReplayRecorder> r(new ReplayRecorder(path, game, file));
  const platform::Input& input = game.engine().input();
  platform::MemorySettingsStore start;
  for (const auto& [key, value] : game.startValues()) start.Set(key, value);
  // With 4 levels cleared the run starts on level 5; with all of them cleared the min holds it at
  // the last one.
  constexpr int kLastLevel = game::AllLevelsManager::MaxLevelIdx + 1;
  // A run starts on the level select's active level, the one after those
  // cleared; nothing is retried yet.
  const int level = std::min(start.GetIntIn(game::Constants::PPLevelClearedKey, 0, kLastLevel, 0) + 1, kLastLevel);
  // The constructor has already hooked the input, so the header must go out before anything is
  // fed, or an event line would stand ahead of it.
  r->Line(ReplayHeader(level, 0, r->fps_, input.screenSize(), game.startValues(), game.store().Journal()));
  return r;
}

ReplayRecorder::ReplayRecorder(std::string path, Game& game, std::FILE* file)
    : path_(std::move(path)), game_(game), file_(file), fps_(game.engine().clock().Fps()) {
  game_.engine().AddSystem(*this);
  // The callback holds this, so the destructor has to remove it before the recorder goes away.
  fedId_ = game_.engine().input().fed.Add([this](const platform::FedInput& in) {
    // What a continued level's rebuild plays comes from the journal, which the header holds.
    if (game_.engine().input().backendsMuted) return;
    if (std::string line = ReplayEventLine(game_.engine().clock().Frame(), in); !line.empty()) Line(line);
  });
}

// Without a call to Finish the file is closed here with no end line, and ParseReplay will refuse
// it as cut off.
ReplayRecorder::~ReplayRecorder() {
  if (file_) std::fclose(file_);
  game_.engine().input().fed.Remove(fedId_);
  game_.engine().RemoveSystem(*this);
}

void ReplayRecorder::FrameBegin() {
  // A new rate took effect with this frame: it comes before it.
  const int fps = game_.engine().clock().Fps();
  if (fps == fps_) return;
  fps_ = fps;
  // The clock already counts the frame that is beginning, while a line carries the number of
  // frames before it. A rate first seen as frame 121 begins is written at 120, so that Feed sets
  // it before that frame's step.
  Line(ReplayFpsLine(game_.engine().clock().Frame() - 1, fps));
}

void ReplayRecorder::Dumped() { Line(std::to_string(game_.engine().clock().Frame()) + " dump\n"); }

void ReplayRecorder::Line(const std::string& text) {
  // Input that arrives after Finish is dropped.
  if (!file_) return;
  const std::size_t before = bytes_;
  bytes_ += text.size();
  // True just for the line that crosses the limit, so the warning comes once. Writing goes on
  // regardless.
  if (before <= kMaxReplayBytes && bytes_ > kMaxReplayBytes)
    platform::Log::Warning("the replay " + path_ + " is past " + std::to_string(kMaxReplayBytes) +
                           " bytes now, more than --replay reads");
  std::fputs(text.c_str(), file_);
}

// To be called once: it leaves file_ null, and the flush and error checks need an open stream.
bool ReplayRecorder::Finish(std::ostream& err) {
  Line("end " + std::to_string(game_.engine().clock().Frame()) + "\n");
  // The stream's error flag stays set, so this also catches a write that failed in any earlier
  // Line. Closing can fail on its own and is done whatever the flush gave, hence the two results.
  const bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (ok && closed) return true;
  err << "ballpit: the replay " << path_ << " could not be written whole\n";
  return false;
}

// Keeps references, so the replay and the game must outlive the player. The screen size is applied
// here because the header's size is not among the events. The muting is not undone by this class.
ReplayPlayer::ReplayPlayer(const Replay& replay, Game& game) : replay_(replay), game_(game) {
  platform::Input& input = game_.engine().input();
  input.backendsMuted = true;
  input.Apply(platform::FedInput::Of(platform::FedInput::Kind::Screen, replay.screen));
}

// Call it before each step. With events at frames 0, 0 and 3, the first call feeds two, the next
// two calls none and the fourth the last. If frames is 5, it returns true at 0 to 4 and false at
// 5, which gives five steps; events at frame 5, such as a closing dump, are still handled by that
// last call.
bool ReplayPlayer::Feed(const std::function<void(int fps)>& fpsChanged, const std::function<void()>& dump) {
  platform::Engine& engine = game_.engine();
  const std::uint64_t frame = engine.clock().Frame();
  for (; next_ < replay_.events.size() && replay_.events[next_].frame <= frame; ++next_) {
    const Replay::Event& e = replay_.events[next_];
    switch (e.kind) {
      case Replay::Event::Kind::Input: engine.input().Apply(e.input); break;
      case Replay::Event::Kind::Fps:
        // Set before the step, so the coming frame already runs at the new rate.
        engine.clock().SetFps(e.fps);
        if (fpsChanged) fpsChanged(e.fps);
        break;
      case Replay::Event::Kind::Dump:
        if (dump) dump();
        break;
    }
  }
  return frame < replay_.frames;
}

GameOptions ReplayOptions(const Replay& replay) {
  GameOptions options;
  options.persistent = false;
  options.fps = replay.fps;
  options.screenSize = replay.screen;
  // Progress recorded in the prefs wins, as try_emplace below leaves a key that is there alone.
  // Otherwise a replay of level 7 stores 6 cleared levels, from which the active level comes out
  // as 7 again.
  options.memoryValues = replay.prefs;
  options.memoryJournal = replay.journal;
  // A file without the store's progress starts on its level all the same.
  options.memoryValues.try_emplace(game::Constants::PPLevelClearedKey, replay.level - 1);
  return options;
}

int RunReplayHeadless(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  const std::optional<Replay> replay = LoadReplay(cl.replay, err);
  if (!replay) return kExitBadCommandLine;
  Game game(ReplayOptions(*replay));
  // The player refers to both objects above it, so it must be declared after them.
  ReplayPlayer player(*replay, game);
  auto dump = [&] {
    if (cl.dumpState) out << DumpState(game) << "\n" << std::flush;
  };
  while (player.Feed({}, dump)) game.Step();
  // The state at the end is dumped as well, whether or not the file has dump lines.
  dump();
  return kExitOk;
}

}  // namespace app

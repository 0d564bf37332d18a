#include "platform/sdl/sdl_text.h"

#include <SDL_ttf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/core/shared_library.h"

extern char** environ;

namespace platform {
namespace {

constexpr const char* kStandardPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Widths are measured at this size and scaled.
constexpr int kMeasureSize = 64;
// fc-match answers in tens of milliseconds, and in a second or so while it
// builds its cache; longer than this it is stuck, and the window waits no more.
constexpr std::chrono::milliseconds kFontconfigWait{1500};

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

struct FontSearch {
  std::string path;
  std::string note;
};

#if defined(__EMSCRIPTEN__)
/// The web build starts no programs: no answer, so the font is the one at
/// its standard path, where the page ships it.
bool RunFcMatch(std::string&) { return true; }
#else
/// What fc-match prints, read for at most kFontconfigWait; false (the
/// program and anything it started killed) when it takes longer.
bool RunFcMatch(std::string& out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return true;  // no answer: the standard path
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group, so that a stuck one goes with what it started
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  char* argv[] = {const_cast<char*>("fc-match"), const_cast<char*>("-f"), const_cast<char*>("%{family}\\n%{file}\\n"),
                  const_cast<char*>("DejaVu Sans"), nullptr};
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, "fc-match", &actions, &attr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[1]);
  if (!started) {  // no fontconfig program: no answer, the standard path
    close(fds[0]);
    return true;
  }
  bool answered = true;
  const auto deadline = std::chrono::steady_clock::now() + kFontconfigWait;
  std::array<char, 512> buf;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      answered = false;
      break;
    }
    const ssize_t n = read(fds[0], buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of its answer
    if (out.size() < 64 * 1024) out.append(buf.data(), static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // Its answer may end before it does: it is given what is left of the wait.
  while (answered && waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) answered = false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!answered) {
    kill(-pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return answered;
}
#endif

/// fontconfig's file for DejaVu Sans, if it really is that family (fc-match
/// always answers with some font), else the standard path; the note says
/// when fontconfig did not answer in time.
FontSearch SearchFont() {
  std::string out;
  FontSearch found;
  if (!RunFcMatch(out)) {
    found.note = "fontconfig (fc-match) did not answer within " + std::to_string(kFontconfigWait.count()) + " ms";
    out.clear();
  }
  const std::size_t nl = out.find('\n');
  if (nl != std::string::npos && out.substr(0, nl).find("DejaVu Sans") != std::string::npos) {
    std::string file = out.substr(nl + 1);
    if (const std::size_t end = file.find('\n'); end != std::string::npos) file.erase(end);
    if (IsFile(file)) found.path = file;
  }
  if (found.path.empty() && IsFile(kStandardPath)) found.path = kStandardPath;
  if (!found.note.empty()) found.note += found.path.empty() ? "" : "; the font is taken from " + found.path;
  return found;
}

// Asked once: fontconfig's answer does not change while the game runs.
const FontSearch& Search() {
  static const FontSearch search = SearchFont();
  return search;
}

}  // namespace

std::string FindDejaVuSans() { return Search().path; }

const std::string& FontSearchNote() { return Search().note; }

// The few SDL2_ttf calls that measuring needs.
#define BALLPIT_TTF_FUNCTIONS(X) X(TTF_Init) X(TTF_Quit) X(TTF_OpenFont) X(TTF_CloseFont) X(TTF_SizeUTF8) X(TTF_FontHeight)
struct TtfFunctions {
  BALLPIT_LIBRARY_FUNCTIONS(BALLPIT_TTF_FUNCTIONS)
};

/// SDL2_ttf, loaded by name: a run that measures nothing loads neither it nor
/// what it needs.
struct TtfTextMetrics::Library : LoadedLibrary<TtfFunctions> {
  Library() : LoadedLibrary("libSDL2_ttf-2.0.so.0") {}
};

TtfTextMetrics::TtfTextMetrics(std::function<std::string()> findFont) : findFont_(std::move(findFont)) {}

TtfTextMetrics::~TtfTextMetrics() {
  if (font_) ttf_->TTF_CloseFont(font_);
  if (ttfStarted_) ttf_->TTF_Quit();
}

bool TtfTextMetrics::Open() const {
  if (opened_) return font_ != nullptr;
  opened_ = true;
  const std::string path = findFont_();
  if (path.empty()) return false;
  ttf_ = std::make_unique<Library>();
  if (!ttf_->found() || ttf_->TTF_Init() != 0) return false;
  ttfStarted_ = true;
  font_ = ttf_->TTF_OpenFont(path.c_str(), kMeasureSize);
  return font_ != nullptr;
}

float TtfTextMetrics::Width(std::string_view text, float fontSize) const {
  if (text.empty() || !Open()) return 0;
  buffer_.assign(text);
  int w = 0, h = 0;
  if (ttf_->TTF_SizeUTF8(font_, buffer_.c_str(), &w, &h) != 0) return 0;
  return static_cast<float>(w) * fontSize / kMeasureSize;
}

float TtfTextMetrics::LineHeight(float fontSize) const {
  return Open() ? static_cast<float>(ttf_->TTF_FontHeight(font_)) * fontSize / kMeasureSize : 0;
}

}  // namespace platform

// The program over SDL2 as a user runs it: screenshots offscreen, the window
// under a virtual X server (Xvfb, skipped when it is missing) driven by the
// mouse, the keyboard and a virtual game controller, and the fall-back to
// headless without a display. PNGs are kept under build/screens/.
#include <gtest/gtest.h>
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/controls.h"
#include "app/window_runner.h"
#include "app/game.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/settings/settings_manager.h"
#include "platform/core/shared_library.h"
#include "platform/sdl/sdl_session.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui.h"
#include "scene/look.h"
#include "tests/harness.h"
#include "tests/loopback_http_server.h"
#include "tests/offscreen.h"
#include "tests/window_run.h"

// Under the sanitizers: SDL's D-Bus library keeps a block past SDL_Quit that
// no code of ours holds (a window opened in this process reaches it).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace fs = std::filesystem;
using namespace testing_harness;

namespace {

const fs::path kScreens = fs::path(BALLPIT_BUILD_DIR) / "screens";

/// Width and height from a PNG file's header; {0, 0} if it is none.
std::pair<int, int> PngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 24> h{};
  if (!in.read(reinterpret_cast<char*>(h.data()), h.size())) return {0, 0};
  static constexpr unsigned char kMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(std::begin(kMagic), std::end(kMagic), h.begin())) return {0, 0};
  auto be = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
  return {be(16), be(20)};
}

struct SdlProgramTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() /
                 ("ballpit-sdl-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_directories(kScreens);
  }
  void TearDown() override { fs::remove_all(dir); }

  Outcome Ballpit(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), BALLPIT_BINARY);
    args.insert(args.end(), {"--data-dir", (dir / "data").string()});
    Child c(args, env, dir / "out.txt");
    return c.Wait();
  }
  std::string Script(const std::string& text) {
    const fs::path f = dir / "script.txt";
    std::ofstream(f) << text;
    return f.string();
  }
};

}  // namespace

TEST_F(SdlProgramTest, ScreenshotWritesTheLastFrameAsAPngOfTheScreenSize) {
  const fs::path png = kScreens / "program_loading.png";
  fs::remove(png);
  const Outcome r = Ballpit({"--screenshot", png.string(), "--screen", "270x480", "--frames", "5", "--dump-state"},
                        {"DISPLAY=", "WAYLAND_DISPLAY="});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(PngSize(png), (std::pair{270, 480}));
  EXPECT_NE(r.output.find("\"frame\": 5,"), std::string::npos) << r.output;
}

TEST_F(SdlProgramTest, ScreenshotFollowsAScript) {
  const fs::path png = kScreens / "program_script.png";
  const Outcome r = Ballpit({"--screenshot", png.string(), "--screen", "180x320", "--script", Script("frames 2\ndump\nwait 0.5\n"),
                         "--dump-state"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("\"frame\": 2,"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"frame\": 32,"), std::string::npos) << "the end, after the half second: " << r.output;
  EXPECT_EQ(PngSize(png), (std::pair{180, 320}));
}

TEST_F(SdlProgramTest, BadScreenshotRequestsSayWhatIsWrong) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"both modes", {"--headless", "--screenshot", "x.png"}, 2, "do not go together"},
      {"empty file name", {"--screenshot", ""}, 2, "--screenshot needs a file name"},
      {"script in the window", {"--script", Script("frames 1\n")}, 2, "--script needs --headless or --screenshot"},
      {"unwritable file", {"--screenshot", (dir / "no" / "such" / "dir.png").string(), "--frames", "1"}, 1,
       "cannot write"},
  };
  for (const Case& c : cases) {
    const Outcome r = Ballpit(c.args);
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
  }
}

// An empty fontconfig and no font at the standard path (a tmpfs over the
// fonts, in a user and mount namespace of its own): no text, said once.
TEST_F(SdlProgramTest, WithoutAFontTheGameSaysSoAndDrawsWithoutText) {
  if (std::system("unshare --user --map-root-user --mount true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no user namespaces here to hide the fonts in";
  std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  const fs::path png = kScreens / "program_no_font.png";
  fs::remove(png);
  Child c({"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
           "mount -t tmpfs none /usr/share/fonts && exec \"$0\" \"$@\"", BALLPIT_BINARY, "--screenshot", png.string(),
           "--screen", "270x480", "--script", Script("wait 2\nclick LevelBtn_1\nwait 0.6\n"), "--data-dir",
           (dir / "data").string()},
          {"FONTCONFIG_FILE=" + (dir / "fonts.conf").string()}, dir / "out.txt");
  const Outcome r = c.Wait();
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("the DejaVu Sans font was not found"), std::string::npos) << r.output;
  EXPECT_EQ(PngSize(png), (std::pair{270, 480}));
}

// A fontconfig that never answers (a fake fc-match first on the PATH, which
// starts a program of its own) is stopped, and the game starts without it:
// one that says nothing, and one that shuts its output and stays.
TEST_F(SdlProgramTest, AStuckFontconfigIsGivenUpOnAndTheGameStarts) {
  const fs::path bin = dir / "bin", pidFile = dir / "sleeper.pid";
  fs::create_directories(bin);
  for (const char* stuck : {"", "exec >/dev/null\n"}) {
    SCOPED_TRACE(stuck);
    std::ofstream(bin / "fc-match") << "#!/bin/sh\n" << stuck << "sleep 30 &\necho $! > '" << pidFile.string() << "'\nwait\n";
    fs::permissions(bin / "fc-match", fs::perms::owner_all);
    const fs::path png = kScreens / "program_stuck_fontconfig.png";
    fs::remove(png);
    Child c({BALLPIT_BINARY, "--screenshot", png.string(), "--screen", "270x480", "--frames", "5", "--data-dir",
             (dir / "data").string()},
            {"PATH=" + bin.string() + ":" + std::getenv("PATH")}, dir / "out.txt");
    // Far less than the fake's 30 s, with room for a loaded machine and the sanitizers.
    const Outcome r = c.Wait(std::chrono::seconds(15));
    ASSERT_EQ(r.code, 0) << "still waiting for fontconfig: " << r.output;
    EXPECT_NE(r.output.find("fontconfig (fc-match) did not answer within 1500 ms"), std::string::npos) << r.output;
    EXPECT_EQ(PngSize(png), (std::pair{270, 480}));
    std::ifstream in(pidFile);
    int sleeper = 0;
    ASSERT_TRUE(in >> sleeper) << "the fake fc-match ran";
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string line;
    std::getline(stat, line);
    EXPECT_TRUE(line.empty() || line.find(") Z ") != std::string::npos) << "what it started was stopped too: " << line;
  }
}

TEST_F(SdlProgramTest, WithoutADisplayTheWindowModeSaysSoAndRunsHeadless) {
  // With XDG_RUNTIME_DIR (a desktop session's) or without it (a plain
  // shell, ssh, a container): the game's line is the first one, no library
  // says anything of its own before it.
  fs::create_directories(dir / "runtime");
  for (const std::string& runtime : {std::string("XDG_RUNTIME_DIR="), "XDG_RUNTIME_DIR=" + (dir / "runtime").string()}) {
    const Outcome r = Ballpit({"--frames", "3", "--dump-state"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", runtime});
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.rfind("ballpit: no display (", 0), 0u) << runtime << ": " << r.output;
    EXPECT_NE(r.output.find("); running headless\n{"), std::string::npos) << runtime << ": " << r.output;
    EXPECT_NE(r.output.find("\"frame\": 3,"), std::string::npos) << r.output;
  }
}

// The window backends and their libraries are a module loaded only for a window or a picture.
TEST_F(SdlProgramTest, OnlyRunsThatDrawLoadTheWindowModule) {
  const Outcome headless = Ballpit({"--headless", "--frames", "1"}, {"LD_DEBUG=files"});
  ASSERT_EQ(headless.code, 0) << headless.output;
  // Only the font's library (labels are measured headless too) and what it needs.
  for (const char* library : {"libballpit_sdl", "libSDL2_mixer", "libSDL2_image"})
    EXPECT_EQ(headless.output.find(library), std::string::npos) << library << " in " << headless.output;
  // A picture needs the PNG writer, not the sound.
  const Outcome shot = Ballpit({"--screenshot", (dir / "s.png").string(), "--frames", "1"}, {"LD_DEBUG=files"});
  ASSERT_EQ(shot.code, 0) << shot.output;
  for (const char* library : {"libballpit_sdl", "libSDL2_image"})
    EXPECT_NE(shot.output.find(library), std::string::npos) << library << " in " << shot.output;
  EXPECT_EQ(shot.output.find("libSDL2_mixer"), std::string::npos) << shot.output;
}

// A program beside no module, a file that is no module, or a module of
// another build (its id changed) says so and loads none of them: a window run
// goes on headless, a picture cannot be made.
TEST_F(SdlProgramTest, AProgramWithoutItsOwnModuleSaysWhyAndGoesOnWithoutIt) {
  const fs::path module = fs::path(BALLPIT_BINARY).parent_path() / "libballpit_sdl.so";
  std::string id, why;
  ASSERT_TRUE(platform::ReadElfSection(module.string(), BALLPIT_BUILD_ID_SECTION, 256, id, why)) << why;
  id.erase(id.find('\0'));  // the id without its terminating zero (and a sanitizer's padding)
  ASSERT_FALSE(id.empty());
  const struct {
    const char* name;
    std::function<void(const fs::path&)> place;  // puts what stands for the module there
    const char* says;
  } cases[] = {
      {"none", [](const fs::path&) {}, "cannot load the window module"},
      {"no library", [](const fs::path& to) { std::ofstream(to) << "not a library\n"; },
       "libballpit_sdl.so: it is no library of this machine"},
      {"another build",
       [&](const fs::path& to) {
         std::ifstream in(module, std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         for (std::size_t at = bytes.find(id); at != std::string::npos; at = bytes.find(id, at + 1)) bytes[at] ^= 1;
         std::ofstream(to, std::ios::binary) << bytes;
       },
       "libballpit_sdl.so is from another build of ballpit"},
  };
  for (const auto& c : cases) {
    const fs::path alone = dir / "alone" / c.name;
    fs::create_directories(alone);
    fs::copy_file(BALLPIT_BINARY, alone / "ballpit");
    c.place(alone / "libballpit_sdl.so");
    Child window({(alone / "ballpit").string(), "--frames", "2", "--data-dir", (dir / "data").string()},
                 {"LD_DEBUG=files"}, dir / "alone.txt");
    const Outcome w = window.Wait();
    EXPECT_EQ(w.code, 0) << c.name << ": " << w.output;
    EXPECT_NE(w.output.find(c.says), std::string::npos) << c.name << ": " << w.output;
    EXPECT_NE(w.output.find("; running headless\n"), std::string::npos) << c.name << ": " << w.output;
    EXPECT_EQ(w.output.find("libballpit_sdl.so [0]"), std::string::npos) << c.name << ": loaded: " << w.output;
    Child picture({(alone / "ballpit").string(), "--screenshot", (dir / "p.png").string(), "--frames", "1",
                   "--data-dir", (dir / "data").string()},
                  {}, dir / "alone.txt");
    const Outcome p = picture.Wait();
    EXPECT_EQ(p.code, 1) << c.name << ": " << p.output;
    EXPECT_NE(p.output.find(c.says), std::string::npos) << c.name << ": " << p.output;
    EXPECT_FALSE(fs::exists(dir / "p.png")) << c.name;
  }
}

namespace {

/// One run of the game's window on `env`'s display with its store in `data`:
/// once the window shows, `before(window id)`, then xdotool's `act` (WIN
/// stands for the window), then, once the game took that in, `after`; then
/// the game is ended as closing its window would, and must exit 0. The game
/// runs until then, so the act always reaches a running game.
void RunWindowOnce(const fs::path& dir, const std::string& env, const fs::path& data, std::string act,
                   const std::function<void(const std::string&)>& before,
                   const std::function<void(const std::string&)>& after = {}) {
  Child game({BALLPIT_BINARY, "--frames", "100000", "--data-dir", data.string()}, WindowEnv(env), dir / "game.txt");
  const std::string win = GameWindow(env);
  if (!win.empty()) {
    before(win);
    for (std::size_t at; (at = act.find("WIN")) != std::string::npos;) act.replace(at, 3, win);
    if (!act.empty()) Shell(env + " xdotool " + act);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the game takes in what the act did
  if (!win.empty() && after) after(win);
  game.Terminate();
  const Outcome r = game.Wait();
  EXPECT_EQ(r.code, 0) << r.output;
}

/// The stored values of `keys` (a quoted SQL list), in key order, spaced.
std::string StoredValues(const fs::path& data, const std::string& keys) {
  return Shell("sqlite3 '" + (data / "settings.sqlite3").string() +
               "' \"select group_concat(value, ' ') from (select value from prefs where key in (" + keys +
               ") order by key)\"");
}

}  // namespace

TEST_F(SdlProgramTest, UnderXvfbTheRealWindowOpensAtPortraitSizePausesWhileHiddenAndStaysCalmWhenIdle) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const std::string env = "DISPLAY=" + display.name();
  Child game({BALLPIT_BINARY, "--frames", "300", "--dump-state", "--data-dir", (dir / "data").string()},
             WindowEnv(env), dir / "game.txt");
  ASSERT_TRUE(game.started());
  const std::string win = GameWindow(env);
  EXPECT_FALSE(win.empty()) << "no window named Ballpit appeared";
  std::pair<double, double> idleFrom;  // CPU and wall seconds when the start-up is long over
  if (!win.empty()) {
    const std::string geometry = Shell(env + " xdotool getwindowgeometry " + win);
    EXPECT_NE(geometry.find("540x960"), std::string::npos) << geometry;
    // Hidden for two seconds once the services are up (half a second of
    // game time after the start; slow builds take longer): the game stands
    // still meanwhile. A sanitizer build under load may still be busy with its
    // start when the window goes, and then hears of the hiding late: the
    // second second keeps it hidden for some frames all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    idleFrom = game.SecondsSoFar();
    Shell(env + " xdotool windowunmap " + win);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    Shell(env + " xdotool windowmap " + win);
  }
  const Outcome r = game.Wait();
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("\"frame\": 300,"), std::string::npos) << r.output;
  const std::size_t at = r.output.find("\"time\": ");
  ASSERT_NE(at, std::string::npos) << r.output;
  const double time = std::stod(r.output.substr(at + 8));
  EXPECT_LT(time, 4.6) << "300 frames are 5 s of game time, less the time the window was hidden";
  EXPECT_EQ(r.output.find("running headless"), std::string::npos) << r.output;
  // 300 frames at the display's rate (Xvfb reports none: 60 a second) take
  // about five seconds; the process sleeps most of them.
  EXPECT_GT(r.wallSeconds, 4.5) << "frames are paced, not run flat out";
  // Idle from then on (hidden, then the level select): the start-up's
  // sprite painting on several threads is left out of the measure.
  const double cpu = r.cpuSeconds - idleFrom.first, wall = r.wallSeconds - idleFrom.second;
  std::printf("idle window: %.2f s of CPU in %.2f s\n", cpu, wall);
  EXPECT_LT(cpu / wall, 0.75) << cpu << " s of CPU in " << wall << " s";
}

// The window's sound opens after its first frame, loading SDL2_mixer then;
// SDL2_image is left for the runs that write a picture.
TEST_F(SdlProgramTest, UnderXvfbTheWindowLoadsTheMixerForItsSoundAndNoImageLibrary) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  std::vector<std::string> env = WindowEnv("DISPLAY=" + display.name());
  env.push_back("LD_DEBUG=files");
  Child game({BALLPIT_BINARY, "--frames", "3", "--verbose", "--data-dir", (dir / "data").string()}, env,
             dir / "game.txt");
  const Outcome r = game.Wait();
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output.find("running headless"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("libSDL2_mixer"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("dummy audio driver"), std::string::npos) << "the sound output opened: " << r.output;
  EXPECT_EQ(r.output.find("libSDL2_image"), std::string::npos) << r.output;
}

// A window run opens no internet socket, a check page named or not; the
// guard, preloaded, notes every one (the X server is reached over its local
// socket).
TEST_F(SdlProgramTest, UnderXvfbTheWindowOpensNoInternetSocket) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  testing_http::LoopbackHttpServer page;
  fs::create_directories(dir / "data");
  std::ofstream(dir / "data" / "services.conf") << "connectivity_check_url = " << page.url() << "\n";
  const fs::path log = dir / "net.log";
  std::vector<std::string> env = WindowEnv("DISPLAY=" + display.name());
  for (std::string& v : env)
    if (v.starts_with("ASAN_OPTIONS=")) v += ":verify_asan_link_order=0";  // the guard comes before the runtime
  env.push_back("LD_PRELOAD=" BALLPIT_NET_GUARD);
  env.push_back("BALLPIT_NET_LOG=" + log.string());
  Child game({BALLPIT_BINARY, "--frames", "120", "--data-dir", (dir / "data").string()}, env, dir / "game.txt");
  const Outcome r = game.Wait();
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output.find("running headless"), std::string::npos) << r.output;
  std::ifstream in(log);
  const std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(opened, "") << "internet sockets the window opened";
  EXPECT_EQ(page.received(), 0);
}

// --verbose names the sound driver the window plays through; a normal start
// says nothing of it.
TEST_F(SdlProgramTest, UnderXvfbTheVerboseWindowNamesItsSoundDriver) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  struct Case {
    const char* driver;
    const char* note;
  } cases[] = {
      {"dummy", "sound goes to SDL's dummy audio driver: nothing is heard"},
      {"disk", "sound goes to SDL's disk audio driver\n"},  // it writes the sound to a file (and says so itself)
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = WindowEnv("DISPLAY=" + display.name());
    for (std::string& v : env)
      if (v.starts_with("SDL_AUDIODRIVER=")) v = std::string("SDL_AUDIODRIVER=") + c.driver;
    env.push_back("SDL_DISKAUDIOFILE=" + (dir / "sound.raw").string());
    for (const bool verbose : {true, false}) {
      std::vector<std::string> args{BALLPIT_BINARY, "--frames", "3", "--data-dir", (dir / "data").string()};
      if (verbose) args.push_back("--verbose");
      Child game(args, env, dir / "game.txt");
      const Outcome r = game.Wait();
      ASSERT_EQ(r.code, 0) << r.output;
      EXPECT_EQ(r.output.find(c.note) != std::string::npos, verbose) << c.driver << ": " << r.output;
    }
  }
}

// Without a usable SDL2_mixer the window plays on silent and says why; without
// SDL2_image a picture cannot be written, and that is said too.
TEST_F(SdlProgramTest, UnderXvfbWithoutTheSoundOrPictureLibraryTheGameSaysSo) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  // Files by the libraries' names that are no libraries, found before the real ones.
  const fs::path broken = dir / "broken";
  fs::create_directories(broken);
  for (const char* name : {"libSDL2_mixer-2.0.so.0", "libSDL2_image-2.0.so.0"}) std::ofstream(broken / name) << "none";
  std::vector<std::string> env = WindowEnv("DISPLAY=" + display.name());
  env.push_back("LD_LIBRARY_PATH=" + broken.string());
  Child game({BALLPIT_BINARY, "--frames", "3", "--data-dir", (dir / "data").string()}, env, dir / "game.txt");
  const Outcome r = game.Wait();
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("no sound output (SDL2_mixer: "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("the game goes on silent"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("running headless"), std::string::npos) << r.output;
  const Outcome shot = Ballpit({"--screenshot", (dir / "s.png").string(), "--frames", "1"},
                               {"LD_LIBRARY_PATH=" + broken.string(), "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(shot.code, 1) << shot.output;
  EXPECT_NE(shot.output.find("(SDL2_image: "), std::string::npos) << shot.output;
  EXPECT_FALSE(fs::exists(dir / "s.png"));
}

namespace {

/// What the game has told its analytics so far, from the data folder's log.
std::string AnalyticsEvents(const fs::path& data) {
  std::ifstream log(data / "analytics.jsonl");
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

/// Whether level one's `status` event ("start", "complete", "fail") was logged.
bool LevelOneEvent(const fs::path& data, const std::string& status) {
  return AnalyticsEvents(data).find("\"status\": \"" + status + "\", \"progression\": \"Level_0001\"") !=
         std::string::npos;
}

/// Waits up to `limit` for `done`; what it says at the end.
template <typename Done>
bool WaitFor(const Done& done, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; !done() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return done();
}

/// Where a named button's centre is in a 540 x 960 window (window pixels, y
/// down), from the same scene booted here.
struct WindowSpots {
  std::string levelOne, go;
  WindowSpots() {
    app::GameOptions o;
    o.persistent = false;
    o.screenSize = {540, 960};
    app::Game game(o);
    testing_harness::BootToLevelSelect(game);
    auto centre = [&](const char* name) {
      platform::GameObject* obj = nullptr;
      for (const auto& root : game.scene().roots())
        if (!obj) obj = root->FindInSubtree(name);
      if (!obj) return std::string();
      for (const auto& c : obj->components())
        if (auto* h = dynamic_cast<platform::PointerClickHandler*>(c.get()))
          if (auto at = h->ScreenCentre())
            return std::to_string(static_cast<int>(at->x)) + " " + std::to_string(static_cast<int>(960 - at->y));
      return std::string();
    };
    levelOne = centre("LevelBtn_1");
    go = centre("GoBtn");  // laid out while the pop-up is hidden, where it shows
  }
};

}  // namespace

TEST_F(SdlProgramTest, UnderXvfbAPlayerClicksLevelOneAndGoThenDragsAndDropsABall) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const WindowSpots spots;
  ASSERT_FALSE(spots.levelOne.empty());
  ASSERT_FALSE(spots.go.empty());
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const std::string env = "DISPLAY=" + display.name();
  const fs::path data = dir / "data";
  // Runs until the test ends it; each step waits for what the last one led to,
  // so a slow machine (the sanitizers, a loaded CI) only makes it slower.
  Child game({BALLPIT_BINARY, "--frames", "100000", "--dump-state", "--data-dir", data.string()},
             WindowEnv(env), dir / "game.txt");
  ASSERT_TRUE(game.started());
  const std::string win = GameWindow(env);
  ASSERT_FALSE(win.empty()) << "no window named Ballpit appeared";
  auto xdo = [&](const std::string& args) { Shell(env + " xdotool " + args); };
  const auto levelStarted = [&] { return LevelOneEvent(data, "start"); };
  // Level one and Go, again until the level starts: clicks made while the
  // loading screen still shows do nothing (Escape closes a pop-up that a
  // click on the wrong screen may have opened).
  for (int attempt = 0; attempt < 15 && !levelStarted(); ++attempt) {
    xdo("key --window " + win + " Escape");
    xdo("mousemove --window " + win + " " + spots.levelOne + " sleep 0.1 click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    xdo("mousemove --window " + win + " " + spots.go + " sleep 0.1 click 1");
    WaitFor(levelStarted, std::chrono::milliseconds(3000));
  }
  ASSERT_TRUE(levelStarted()) << "the level's start event: " << AnalyticsEvents(data);
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // the pile falls in, the first ball is held
  xdo("mousemove --window " + win + " 270 300 mousedown 1 sleep 0.1 mousemove --window " + win +
      " 330 300 sleep 0.1 mousemove --window " + win + " 380 300 sleep 0.1 mouseup 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  game.Terminate();
  const Outcome r = game.Wait();
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("\"game_state\": \"InGame\""), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\"moves_left\": 17"), std::string::npos) << "one ball dropped: " << r.output;
}

TEST_F(SdlProgramTest, UnderXvfbTheWindowKeepsItsPlaceSizeAndFullscreenBetweenRunsAndHasTheGamesIcon) {
  if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xprop")) GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const std::string env = "DISPLAY=" + display.name();
  const fs::path data = dir / "data";
  // One run of the game: xdotool's `act` (WIN stands for the window) is done
  // once the window shows; returns what the window was like before it.
  auto run = [&](const std::string& act) {
    std::string seen;
    RunWindowOnce(dir, env, data, act, [&](const std::string& win) {
      seen = Shell(env + " xdotool getwindowgeometry " + win) + Shell(env + " xprop -id " + win + " _NET_WM_ICON | head -c 100");
    });
    return seen;
  };
  // The stored placement, in key order: fullscreen, height, width, x, y.
  auto stored = [&] {
    return StoredValues(data, "'pp_window_x', 'pp_window_y', 'pp_window_width', 'pp_window_height', 'pp_window_fullscreen'");
  };
  const std::string first = run("windowsize --sync WIN 400 700 windowmove --sync WIN 30 40");
  EXPECT_NE(first.find("Geometry: 540x960"), std::string::npos) << "a first start is portrait: " << first;
  EXPECT_NE(first.find("Icon (128 x 128)"), std::string::npos) << "the game's icon: " << first;
  EXPECT_EQ(stored(), "0 700 400 30 40\n");
  const std::string second = run("windowfocus --sync WIN key F11");
  EXPECT_NE(second.find("Position: 30,40"), std::string::npos) << second;
  EXPECT_NE(second.find("Geometry: 400x700"), std::string::npos) << second;
  EXPECT_EQ(stored(), "1 700 400 30 40\n") << "fullscreen, and the window's own place and size kept";
  // (Bare Xvfb has no window manager to make a window fullscreen; the game's
  // window takes the state it is given all the same, and keeps it.)
  run("");
  EXPECT_EQ(stored(), "1 700 400 30 40\n") << "the next run opened fullscreen";
  run("windowfocus --sync WIN key F11");
  EXPECT_EQ(stored(), "0 700 400 30 40\n");
  const std::string last = run("");
  EXPECT_NE(last.find("Position: 30,40"), std::string::npos) << "out of fullscreen, where it was: " << last;
  EXPECT_NE(last.find("Geometry: 400x700"), std::string::npos) << last;
  // A place no display shows any more is centred; a size out of range is not used at all.
  auto store = [&](const std::string& key, int value) {
    Shell("sqlite3 '" + (data / "settings.sqlite3").string() + "' \"update prefs set value = " + std::to_string(value) +
          " where key = '" + key + "'\"");
  };
  store("pp_window_x", 5000);
  const std::string away = run("");
  EXPECT_NE(away.find("Position: 160,290"), std::string::npos) << "centred on the 720 x 1280 screen: " << away;
  EXPECT_NE(away.find("Geometry: 400x700"), std::string::npos) << away;
  store("pp_window_width", 5);
  const std::string tiny = run("");
  EXPECT_NE(tiny.find("Geometry: 540x960"), std::string::npos) << "the first start's size again: " << tiny;
}

// Under a window manager (openbox) the window is framed: the place asked
// for is the frame's, the one read back the inside's. Each run must reopen
// the window exactly where the last one left it, not a title bar lower.
TEST_F(SdlProgramTest, UnderAWindowManagerTheWindowReopensExactlyWhereItWasLeft) {
  if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xprop") || !OnPath("openbox"))
    GTEST_SKIP() << "Xvfb, xdotool, xprop or openbox is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const std::string env = "DISPLAY=" + display.name();
  Child wm({"openbox", "--sm-disable"}, {env}, dir / "openbox.txt");
  ASSERT_TRUE(wm.started());
  bool managing = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!managing && std::chrono::steady_clock::now() < until) {
    managing = Shell(env + " xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    if (!managing) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!managing) {
    wm.Terminate();
    FAIL() << "openbox did not start: " << wm.Wait().output;
  }
  const fs::path data = dir / "data";
  // One run: the window's place as it opens, then after xdotool's `act`.
  auto position = [&](const std::string& win) {
    const std::string g = Shell(env + " xdotool getwindowgeometry " + win);
    const std::size_t at = g.find("Position: ");
    return at == std::string::npos ? g : g.substr(at, g.find(' ', at + 10) - at);
  };
  // The place once it is `want` or has had 5 s to become it: a loaded machine
  // may frame the window, or bring it out of fullscreen, late. A wrong place
  // stays wrong, so the wait hides no fault.
  auto settled = [&](const std::string& win, const std::string& want) {
    std::string at = position(win);
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !want.empty() && at != want && std::chrono::steady_clock::now() < end; at = position(win))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return at;
  };
  auto run = [&](const std::string& act, const std::string& want = "") {
    std::pair<std::string, std::string> seen;
    RunWindowOnce(
        dir, env, data, act,
        [&](const std::string& win) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));  // framed and placed
          seen.first = settled(win, want);
        },
        [&](const std::string& win) { seen.second = settled(win, want); });
    return seen;
  };
  auto stored = [&] { return StoredValues(data, "'pp_window_x', 'pp_window_y'"); };
  const auto moved = run("windowmove --sync WIN 301 220");
  ASSERT_FALSE(moved.second.empty()) << "the window showed";
  EXPECT_EQ(stored(), "301 220\n") << "the frame's corner, where it was put";
  for (int launch = 2; launch <= 3; ++launch) {
    EXPECT_EQ(run("", moved.second).first, moved.second) << "launch " << launch << " opens where the first was left";
    EXPECT_EQ(stored(), "301 220\n") << "launch " << launch;
  }
  // In and out of fullscreen it comes back to the same place too.
  const auto toggled = run("windowfocus --sync WIN key F11 sleep 0.5 key F11", moved.second);
  EXPECT_EQ(toggled.second, moved.second);
  EXPECT_EQ(stored(), "301 220\n");
  EXPECT_EQ(run("", moved.second).first, moved.second);
  wm.Terminate();
}

TEST_F(SdlProgramTest, UnderXvfbAPlayerPlaysLevelOneToItsResultWithTheKeyboard) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const std::string env = "DISPLAY=" + display.name();
  const fs::path data = dir / "data";
  // Runs until the test ends it; each step waits for what the last one led to.
  Child game({BALLPIT_BINARY, "--frames", "100000", "--dump-state", "--data-dir", data.string()}, WindowEnv(env),
             dir / "game.txt");
  ASSERT_TRUE(game.started());
  const std::string win = GameWindow(env);
  ASSERT_FALSE(win.empty()) << "no window named Ballpit appeared";
  auto xdo = [&](const std::string& args) { Shell(env + " xdotool " + args); };
  // The level select's focus starts on level 1: Enter opens its pop-up, whose
  // focus is on Go. Again until the level starts: keys pressed while the
  // loading screen still shows do nothing.
  const auto levelStarted = [&] { return LevelOneEvent(data, "start"); };
  for (int attempt = 0; attempt < 15 && !levelStarted(); ++attempt) {
    xdo("windowfocus --sync " + win);
    xdo("key Escape sleep 0.3 key Return sleep 0.6 key Return");
    WaitFor(levelStarted, std::chrono::milliseconds(3000));
  }
  ASSERT_TRUE(levelStarted()) << "the level's start event: " << AnalyticsEvents(data);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));  // the pile falls in, the first ball is held
  // The whole budget and a few more: slide a little one way or the other, drop, wait for the next ball.
  // Enter drops the first ball (one ball cannot win the level); Space the rest, as Enter
  // would press on along the result screen's buttons.
  const char* slides[] = {"Left", "Right", "a", "d"};
  const auto ended = [&] { return LevelOneEvent(data, "complete") || LevelOneEvent(data, "fail"); };
  for (int i = 0; i < 22 && !ended(); ++i)
    xdo(std::string("keydown ") + slides[i % 4] + " sleep 0." + std::to_string(1 + i % 3) + " keyup " + slides[i % 4] +
        " key " + (i == 0 ? "Return" : "space") + " sleep 0.6");
  EXPECT_TRUE(WaitFor(ended, std::chrono::seconds(60))) << "level 1 played to its result: " << AnalyticsEvents(data);
  game.Terminate();
  const Outcome r = game.Wait();
  ASSERT_EQ(r.code, 0) << r.output;
  const bool result = r.output.find("\"game_state\": \"LevelComplete\"") != std::string::npos ||
                      r.output.find("\"game_state\": \"LevelFailed\"") != std::string::npos;
  EXPECT_TRUE(result) << "level 1 played to its result screen: " << r.output;
  EXPECT_NE(r.output.find("\"cur_level\": 0,"), std::string::npos) << r.output;
}

namespace {

/// The game in its window on `display`, in this process (a virtual
/// controller is the process's own): the controller drives the menus into
/// level 1 and plays a little of it. Returns what each step led to, a line each.
std::string PlayWithAVirtualController(const std::string& display) {
  std::ostringstream seen;
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::SessionOptions so;
  so.window.width = 540;
  so.window.height = 960;
  so.sound = false;
  so.sprites = platform::SpriteBook(scene::PaintSprites());
  std::string error;
  std::unique_ptr<platform::SdlSession> session = platform::SdlSession::Open(std::move(so), error);
  if (!session) return "no window: " + error + "\n";
  seen << "video " << SDL_GetCurrentVideoDriver() << "\n";
  app::GameOptions options;
  options.persistent = false;
  options.attach = [&](platform::Engine& e) { session->Attach(e); };
  options.detach = [&](platform::Engine& e) { session->Detach(e); };
  app::Game game(options);
  session->window().Show();
  // Controllers speak to the window that has the keyboard's focus.
  Shell("DISPLAY=" + display + " timeout 20 xdotool search --sync --onlyvisible --name '^Ballpit$' windowfocus --sync");
  auto frames = [&](int n) {
    for (int i = 0; i < n && session->PumpEvents(); ++i) {
      game.Step();
      session->FinishFrame();
    }
  };
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
  frames(90);  // the loading screen gives way to the level select
  if (device < 0 || !session->gamepads() || session->gamepads()->count() != 1) return seen.str() + "no controller\n";
  SDL_Joystick* pad = SDL_GameControllerGetJoystick(session->gamepads()->pads()[0]);
  auto* gsm = game.Find<game::GameStateManager>();
  auto& rgom = *game.Find<game::RefGOManager>();
  auto* ui = game.engine().Service<platform::UiSystem>();
  auto press = [&](SDL_GameControllerButton b, int held = 2) {
    SDL_JoystickSetVirtualButton(pad, b, 1);
    frames(held);
    SDL_JoystickSetVirtualButton(pad, b, 0);
    frames(40);
  };
  auto step = [&](const char* what) {
    const platform::Component* focus = ui->FocusedControl();
    seen << what << ": " << game::ToString(gsm->GetGameState()) << " "
         << game::ToString(rgom.LevelSelectMgr->CurLevelSelectPopUp) << " "
         << (focus ? focus->gameObject().name() : "-") << "\n";
  };
  step("shown");
  press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  step("right");
  press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  step("left");
  press(SDL_CONTROLLER_BUTTON_A);
  step("south");
  press(SDL_CONTROLLER_BUTTON_B);
  step("east");
  press(SDL_CONTROLLER_BUTTON_A);
  press(SDL_CONTROLLER_BUTTON_A);
  frames(60);
  step("south twice");
  game::InGameManager& inGame = *rgom.InGameMgr;
  game::PlayerCtrlManager& ctrl = *inGame.PlayerCtrlMgr;
  const float x = ctrl.transform().localPosition().x;
  press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 15);
  seen << "slid right: " << (ctrl.transform().localPosition().x > x) << "\n";
  press(SDL_CONTROLLER_BUTTON_A);
  seen << "moves left: " << ctrl.TargetRemainingMovesCt << "\n";
  press(SDL_CONTROLLER_BUTTON_B);
  step("east in play");
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  step("down");
  press(SDL_CONTROLLER_BUTTON_A);
  seen << "sound on: " << game::SettingsManager::IsOn(rgom.SettingsMgr->SFXVolume) << "\n";
  press(SDL_CONTROLLER_BUTTON_B);
  seen << "settings open: " << inGame.IsSettingsOpen << "\n";
  SDL_JoystickDetachVirtual(device);
  return seen.str();
}

}  // namespace

TEST_F(SdlProgramTest, UnderXvfbAVirtualControllerDrivesTheMenusIntoALevelAndPlaysIt) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  // A child process of its own: the window's X11 and D-Bus stack keeps a few
  // blocks to the end, which it leaves without the leak check (see WindowEnv).
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    const std::string seen = PlayWithAVirtualController(display.name());
    const ssize_t written = write(fds[1], seen.data(), seen.size());
    _exit(written == static_cast<ssize_t>(seen.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string seen;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  EXPECT_EQ(seen,
            "video x11\n"
            "shown: LevelSelect None LevelBtn_1\n"
            "right: LevelSelect None LevelBtn_2\n"
            "left: LevelSelect None LevelBtn_1\n"
            "south: LevelSelect StartGame GoBtn\n"
            "east: LevelSelect None LevelBtn_1\n"
            "south twice: InGame StartGame -\n"
            "slid right: 1\n"
            "moves left: 17\n"
            "east in play: InGame StartGame MusicToggleBtn\n"
            "down: InGame StartGame SFXToggleBtn\n"
            "sound on: 0\n"
            "settings open: 0\n");
}

namespace {

/// The pixels Xvfb shows in a rectangle of its screen (the file its -fbdir
/// keeps: XWD, 32 bits a pixel), as RGB888 like offscreen::Pixels.
std::vector<std::uint32_t> ShownPixels(const fs::path& screen, int x, int y, int w, int h) {
  std::ifstream in(screen, std::ios::binary);
  std::vector<unsigned char> head(100);
  in.read(reinterpret_cast<char*>(head.data()), 100);
  auto field = [&](int i) {
    return static_cast<std::uint32_t>(head[i * 4]) << 24 | static_cast<std::uint32_t>(head[i * 4 + 1]) << 16 |
           static_cast<std::uint32_t>(head[i * 4 + 2]) << 8 | head[i * 4 + 3];
  };
  const std::uint32_t headerSize = field(0), line = field(12), colours = field(19);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int row = 0; row < h; ++row) {
    in.seekg(headerSize + colours * 12 + static_cast<std::uint64_t>(y + row) * line + static_cast<std::uint64_t>(x) * 4);
    in.read(reinterpret_cast<char*>(out.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w)), w * 4);
  }
  for (std::uint32_t& p : out) p &= 0xffffff;
  return out;
}

}  // namespace

TEST_F(SdlProgramTest, UnderXvfbTheWindowShowsEachFrameAsDrawnWholeThroughPlayAndResizes) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  VirtualDisplay display(dir, true);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const std::string env = "DISPLAY=" + display.name();
  ::setenv("DISPLAY", display.name().c_str(), 1);
  ::unsetenv("SDL_VIDEODRIVER");
  ::setenv("BALLPIT_RENDERER", "software", 1);
  platform::SessionOptions so;
  so.sound = false;
  so.sprites = platform::SpriteBook(scene::PaintSprites());
  std::string error;
  std::unique_ptr<platform::SdlSession> session = platform::SdlSession::Open(std::move(so), error);
  ASSERT_TRUE(session) << error;
  platform::SdlWindow& window = session->window();
  EXPECT_EQ(window.drawing(), platform::WindowDrawing::Software);
  app::Game game(offscreen::GameOptions(*session, 540, 960));
  window.Show();
  offscreen::DrawnWholeCheck drawnWhole(*session->renderer(), window);
  auto frame = [&] {
    ASSERT_TRUE(session->PumpEvents());
    game.Step();
    session->FinishFrame();
  };
  // Once the window shows: each frame as it shows it, against the same frame drawn whole.
  auto frames = [&](int n) {
    for (int i = 0; i < n && !HasFailure(); ++i) {
      frame();
      const platform::WindowPlacement at = window.placement();
      const std::vector<std::uint32_t> shown = ShownPixels(dir / "Xvfb_screen0", at.x, at.y, at.width, at.height);
      ASSERT_TRUE(drawnWhole());
      ASSERT_EQ(shown, offscreen::Pixels(window)) << "frame " << drawnWhole.frames() << " as shown at " << at.width << "x"
                                                  << at.height;
    }
  };
  auto* gsm = game.Find<game::GameStateManager>();
  for (int i = 0; i < 600 && gsm->GetGameState() != game::GameState::LevelSelect; ++i) frame();
  const std::string win = GameWindow(env);
  ASSERT_FALSE(win.empty());
  frames(30);
  auto touch = [&](platform::TouchPhase phase, platform::Vec2 at, int after) {
    game.engine().input().FeedTouch(0, phase, at);
    frames(after);
  };
  auto press = [&](const char* name) {
    platform::PointerClickHandler* target = app::FindClickTarget(game.scene(), name);
    ASSERT_NE(target, nullptr) << name;
    const platform::Vec2 at = target->ScreenCentre().value_or(platform::Vec2{});
    touch(platform::TouchPhase::Began, at, 1);
    touch(platform::TouchPhase::Ended, at, 40);
  };
  press("LevelBtn_1");
  press("GoBtn");
  frames(60);
  const platform::Vec2 size = window.drawableSize();
  touch(platform::TouchPhase::Began, size * 0.5f, 2);
  for (int x = 0; x < 10; ++x) touch(platform::TouchPhase::Moved, {size.x * (0.3f + x * 0.04f), size.y * 0.5f}, 1);
  touch(platform::TouchPhase::Ended, size * 0.5f, 60);
  // Wider, then narrower than the game column (on the screen still), each followed a while.
  for (const char* wanted : {"620 500", "360 900"}) {
    Shell(env + " xdotool windowsize " + win + " " + wanted);
    frames(30);
    EXPECT_EQ(std::to_string(window.placement().width) + " " + std::to_string(window.placement().height), wanted);
  }
  EXPECT_GT(drawnWhole.partly(), drawnWhole.frames() / 2) << "most frames are drawn in part";
}

namespace {

/// The last line of `output` that is a dump.
std::string LastDumpLine(const std::string& output) {
  std::istringstream in(output);
  std::string last;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("{")) last = line;
  return last;
}

}  // namespace

// A replay's film in the window ends as its headless run does, and what the
// window records (the player's keys, its screen and frame rate) replays
// headless to the window's own end.
TEST_F(SdlProgramTest, UnderXvfbAReplayPlaysAsAFilmAndAWindowRunReplaysHeadless) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  VirtualDisplay display(dir);
  ASSERT_TRUE(display.ok()) << "Xvfb did not start";
  const std::string env = "DISPLAY=" + display.name();
  const std::string film = (dir / "film.replay").string(), played = (dir / "played.replay").string();
  std::string drops;
  for (int x : {300, 700, 450}) {
    drops += "touch down 540 1500\ntouch move " + std::to_string(x) + " 1500\ntouch up " + std::to_string(x) +
             " 1500\nwait 0.5\n";
  }
  const Outcome recorded = Ballpit({"--headless", "--dump-state", "--record", film, "--script",
                                    Script("wait 2\nclick LevelBtn_1\nwait 0.3\nclick GoBtn\nwait 1\n" + drops)});
  ASSERT_EQ(recorded.code, 0) << recorded.output;
  ASSERT_NE(recorded.output.find("\"moves_left\""), std::string::npos);
  Child window({BALLPIT_BINARY, "--replay", film, "--dump-state"}, WindowEnv(env), dir / "window.txt");
  const Outcome shown = window.Wait();
  ASSERT_EQ(shown.code, 0) << shown.output;
  EXPECT_EQ(shown.output.find("running headless"), std::string::npos) << shown.output;
  EXPECT_EQ(LastDumpLine(shown.output), LastDumpLine(recorded.output));

  Child game({BALLPIT_BINARY, "--frames", "100000", "--dump-state", "--record", played, "--data-dir",
              (dir / "data").string()},
             WindowEnv(env), dir / "game.txt");
  const std::string win = GameWindow(env);
  ASSERT_FALSE(win.empty()) << "no window named Ballpit appeared";
  Shell(env + " xdotool windowfocus --sync " + win + " sleep 1.5 key Return sleep 0.6 key Return sleep 1.5 key space "
        "sleep 0.3 keydown Left sleep 0.4 keyup Left key space sleep 0.5 mousemove --window " + win +
        " 270 700 click 1 sleep 0.5");
  game.Terminate();
  const Outcome playedOut = game.Wait();
  ASSERT_EQ(playedOut.code, 0) << playedOut.output;
  std::ifstream in(played);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(" key "), std::string::npos) << text;
  Child headless({BALLPIT_BINARY, "--headless", "--dump-state", "--replay", played}, {}, dir / "again.txt");
  const Outcome again = headless.Wait();
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(LastDumpLine(again.output), LastDumpLine(playedOut.output));
}

// ballpit in a browser: the game in the page's canvas, one frame each time
// the browser's frame loop calls back (requestAnimationFrame), its store in
// the browser's storage. The page's script (platform/web/page/ballpit.js)
// holds the tab's lock and has the store's folder read in before this runs.
#include <SDL.h>
#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <vector>

#include "app/autoplay.h"
#include "app/bot.h"
#include "app/game.h"
#include "app/level_log.h"
#include "app/runner.h"
#include "app/window_runner.h"
#include "game/flow/game_state_manager.h"
#include "platform/core/log.h"
#include "platform/sdl/sdl_session.h"
#include "platform/web/web_page.h"

namespace {

// Where the page mounts the browser's storage, and the font it ships.
constexpr const char* kDataDir = "/ballpit";
constexpr const char* kFont = BALLPIT_PAGE_FONT;
// A bot run's folder: in the page's memory only, fresh at each load, never
// copied into the browser's storage, so a player's progress stays as it was.
constexpr const char* kBotDataDir = "/ballpit-bot";
// The game clock's rate of a bot run: the native headless run's, whatever
// the display's rate, so that the plays are the same.
constexpr int kBotFps = 60;
// The main thread's work a frame may take in all (the page's budget in play),
// and so the spare time that paints the sprites nobody asked for yet.
constexpr auto kFrameBudget = std::chrono::milliseconds(4);

struct WebRun {
  std::unique_ptr<app::WindowPlay> play;
  platform::WebHaptics haptics;
  platform::FetchWebRequests web;
  bool painting = true;
  bool levelSelectShown = false;
  std::unique_ptr<app::FrameBot> bot;  // a bot run from the page's address
  std::size_t playsPrinted = 0;
};
WebRun run;

// The bot's input for the next frame, its finished plays printed as the
// native run prints them; at its end the summary (or why it stopped), and
// the game goes on as the bot left it.
void BotFrame(WebRun& run) {
  const bool more = run.bot->Next();
  const std::vector<app::LevelPlay>& plays = run.bot->plays();
  for (; run.playsPrinted < plays.size(); ++run.playsPrinted)
    std::cout << app::PlayJson(plays[run.playsPrinted]) << std::endl;
  if (more) return;
  if (run.bot->error().empty())
    std::cout << app::SummaryJson(plays) << std::endl;
  else
    std::cerr << "ballpit: autoplay: " << run.bot->error() << std::endl;
  run.bot.reset();
}

void Frame(void* arg) {
  auto& run = *static_cast<WebRun*>(arg);
  const auto start = std::chrono::steady_clock::now();
  if (run.bot) BotFrame(run);
  if (!run.play->Frame()) {  // --frames have run
    run.play->End(std::cout, std::cerr);
    emscripten_cancel_main_loop();
    return;
  }
  // The first frame of the level select, for the page's load time.
  if (!run.levelSelectShown) {
    auto* flow = run.play->game().Find<game::GameStateManager>();
    if (flow && flow->GetGameState() == game::GameState::LevelSelect) {
      run.levelSelectShown = true;
      EM_ASM({ performance.mark('ballpit-level-select'); });
    }
  }
  // Without threads, the sprites the next screens need are painted here, in
  // what is left of the frame's time.
  while (run.painting && std::chrono::steady_clock::now() - start < kFrameBudget)
    run.painting = run.play->session().PaintNextSprite();
}

}  // namespace

// The game's state as a headless run's --dump-state prints it, for the page's
// tests and for anyone at the browser's console.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ballpit_state() {
  static std::string state;
  state = run.play ? app::DumpState(run.play->game()) : "null";
  return state.c_str();
}

// A hash (FNV-1a) of the red, green and blue bytes of the frame the game drew
// last, row by row from the top, for the page's tests to compare with what
// the canvas shows; 0 when it cannot be read.
extern "C" EMSCRIPTEN_KEEPALIVE std::uint32_t ballpit_frame_hash() {
  if (!run.play) return 0;
  SDL_Renderer* r = run.play->session().window().renderer();
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(r, &w, &h) != 0 || w <= 0 || h <= 0) return 0;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0) return 0;
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < rgba.size(); ++i)
    if (i % 4 != 3) hash = (hash ^ rgba[i]) * 16777619u;
  return hash;
}

int main(int argc, char** argv) {
  std::string error;
  auto cl = app::ParseCommandLine(argc, argv, error);
  if (!cl) {
    std::cerr << "ballpit: " << error << "\n";
    return app::kExitBadCommandLine;
  }
  platform::Log::SetPrintLevel(cl->verbose ? platform::LogLevel::Info : platform::LogLevel::Warning);
  // The bot run the page's address asks for (its script checks the number).
  const int autoplay = EM_ASM_INT({ return Module.ballpit.autoplay || 0; });
  cl->dataDir = kDataDir;
  if (autoplay > 0) {
    cl->dataDir = kBotDataDir;
    std::error_code ec;
    std::filesystem::create_directories(kBotDataDir, ec);
    std::cerr << "ballpit: a bot run of " << autoplay << " plays, in a folder of its own that is not kept: "
              << "the progress kept in this browser stays as it was\n";
  }
  platform::SessionOptions so = app::WindowSessionOptions(*cl);
  so.font = kFont;
  so.paced = false;  // the browser calls each frame at its time
  so.window.present = platform::WebPutFrame;  // only what changed, into the canvas
  so.rumble = false;  // the page vibrates instead
  so.haptics = &run.haptics;
  so.fullscreen = platform::WebToggleFullscreen;
  so.refreshRate = autoplay > 0 ? kBotFps : EM_ASM_INT({ return Module.ballpit.refreshRate; });
  // Each change in the store's file is copied into the browser's storage
  // (none of a bot run's).
  run.play = app::WindowPlay::Open(*cl, std::move(so), error, [autoplay](app::GameOptions& o) {
    if (autoplay == 0) o.storeWritten = platform::WebKeepStore;
  });
  if (!run.play) {
    std::cerr << "ballpit: " << error << "\n";
    return app::kExitGameFailed;
  }
  app::Game& game = run.play->game();
  platform::Engine& engine = game.engine();
  // The system's wish for less motion, the default where the player has chosen nothing.
  engine.application().SetSystemPrefersReducedMotion(
      EM_ASM_INT({ return matchMedia('(prefers-reduced-motion: reduce)').matches ? 1 : 0; }) != 0);
  engine.Provide<platform::WebRequests>(&run.web);
  engine.AddSystem(run.web);
  // A continued level's rebuild vibrates nothing either.
  if (app::LevelLog* log = game.levelLog())
    log->quiet = [window = log->quiet](bool quiet) {
      if (window) window(quiet);
      run.haptics.quiet = quiet;
    };
  run.play->session().window().Show();
  if (autoplay > 0) run.bot = std::make_unique<app::FrameBot>(game, autoplay);
  // 0: at the display's rate; the runtime stays after main returns.
  emscripten_set_main_loop_arg(Frame, &run, 0, false);
  return 0;
}

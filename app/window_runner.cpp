#include "app/window_runner.h"

#include <future>

#include "app/autoplay.h"
#include "app/bot.h"
#include "app/level_log.h"
#include "app/replay.h"
#include "app/runner.h"
#include "platform/sdl/sdl_session.h"
#include "scene/look.h"

namespace app {
namespace {

// The window's placement between runs, in the settings store.
constexpr const char* kWindowX = "pp_window_x";
constexpr const char* kWindowY = "pp_window_y";
constexpr const char* kWindowWidth = "pp_window_width";
constexpr const char* kWindowHeight = "pp_window_height";
constexpr const char* kWindowFullscreen = "pp_window_fullscreen";

/// The stored placement; none when there is none or its size is out of range.
std::optional<platform::WindowPlacement> LoadPlacement(platform::SettingsStore& store) {
  for (const char* key : {kWindowX, kWindowY, kWindowWidth, kWindowHeight, kWindowFullscreen})
    if (!store.HasKey(key)) return std::nullopt;
  platform::WindowPlacement p{store.GetInt(kWindowX), store.GetInt(kWindowY), store.GetInt(kWindowWidth),
                              store.GetInt(kWindowHeight), store.GetInt(kWindowFullscreen) != 0};
  auto sane = [](int units) { return units >= 100 && units <= 16384; };
  if (!sane(p.width) || !sane(p.height)) return std::nullopt;
  return p;
}

void SavePlacement(platform::SettingsStore& store, const platform::WindowPlacement& p) {
  store.SetInt(kWindowX, p.x);
  store.SetInt(kWindowY, p.y);
  store.SetInt(kWindowWidth, p.width);
  store.SetInt(kWindowHeight, p.height);
  store.SetInt(kWindowFullscreen, p.fullscreen ? 1 : 0);
}

/// Game options that plug `session` into the game's engine.
GameOptions SessionGameOptions(const CommandLine& cl, platform::SdlSession& session) {
  GameOptions options = OptionsFor(cl);
  options.attach = [&session](platform::Engine& e) { session.Attach(e); };
  options.detach = [&session](platform::Engine& e) { session.Detach(e); };
  return options;
}

}  // namespace

platform::SessionOptions WindowSessionOptions(const CommandLine& cl) {
  platform::SessionOptions so;
  if (cl.screenGiven) {
    so.window.width = static_cast<int>(cl.screenSize.x);
    so.window.height = static_cast<int>(cl.screenSize.y);
  }
  so.sprites = platform::SpriteBook(scene::SpritePainters());
  so.compose = scene::ComposeClip;
  return so;
}

std::unique_ptr<WindowPlay> WindowPlay::Open(const CommandLine& cl, platform::SessionOptions options,
                                             std::string& error,
                                             const std::function<void(GameOptions&)>& beforeGame) {
  std::unique_ptr<WindowPlay> play(new WindowPlay);
  play->cl_ = cl;
  play->session_ = platform::SdlSession::Open(std::move(options), error);
  if (!play->session_) return nullptr;
  platform::SdlSession& session = *play->session_;
  GameOptions gameOptions = SessionGameOptions(cl, session);
  gameOptions.fps = session.window().refreshRate();
  if (beforeGame) beforeGame(gameOptions);
  play->game_ = std::make_unique<Game>(gameOptions);
  // A continued level's rebuild runs its frames unseen and unheard.
  if (LevelLog* log = play->game_->levelLog())
    log->quiet = [&session](bool quiet) {
      if (session.renderer()) session.renderer()->SetDrawing(!quiet);
      if (session.audio()) session.audio()->SetQuiet(quiet);
      if (session.haptics()) session.haptics()->quiet = quiet;
    };
  // The window opens where the player left it, at its size unless --screen says otherwise.
  if (std::optional<platform::WindowPlacement> p = LoadPlacement(play->game_->store())) {
    if (cl.screenGiven) {
      p->width = static_cast<int>(cl.screenSize.x);
      p->height = static_cast<int>(cl.screenSize.y);
    }
    session.window().Place(*p);
  }
  return play;
}

WindowPlay::~WindowPlay() = default;

bool WindowPlay::Frame() {
  if (!session_->PumpEvents()) return false;
  if (film && !film()) return false;
  game_->Step();
  platform::Engine& engine = game_->engine();
  if (engine.clock().Frame() == 1 && !film && !fixedRate) {
    // The game asks for its frame rate when it starts; from the next frame
    // on frames take that long (what is timed keeps its length).
    const int rate = session_->FrameRate(engine.application());
    engine.clock().SetFps(rate);
    session_->pacer().SetFps(rate);
  }
  session_->FinishFrame();
  return cl_.frames < 0 || engine.clock().Frame() < static_cast<std::uint64_t>(cl_.frames);
}

int WindowPlay::End(std::ostream& out, std::ostream& err) {
  SavePlacement(game_->store(), session_->window().placement());
  if (cl_.dumpState) out << DumpState(*game_) << "\n" << std::flush;
  return game_->SaveBeforeExit(err) ? kExitOk : kExitGameFailed;
}

namespace {

/// The bot's --autoplay in the window, a frame at a time as the browser's
/// page plays it: its input fed before each frame, each play printed as it
/// ends, the summary after the last; closing the window ends the run there.
int PlayBot(WindowPlay& play, const CommandLine& cl, std::ostream& out, std::ostream& err) {
  play.fixedRate = true;
  play.session().pacer().SetFps(cl.fps);
  FrameBot bot(play.game(), cl.autoplay);
  std::size_t printed = 0;
  bool more = true, open = true;
  while (more && open) {
    more = bot.Next();
    for (; printed < bot.plays().size(); ++printed) out << PlayJson(bot.plays()[printed]) << "\n" << std::flush;
    if (more) open = play.Frame();
  }
  if (!bot.error().empty()) err << "ballpit: autoplay: " << bot.error() << "\n";
  else if (open) out << SummaryJson(bot.plays()) << "\n";
  else err << AutoplayClosedNote(bot.plays().size(), cl.autoplay);
  const int code = play.End(out, err);
  return bot.error().empty() ? code : kExitGameFailed;
}

}  // namespace

int RunWindow(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  // The icon and the sprites are painted while the game is built, once the
  // window is open, the sprites on one thread (the first screen's first) and
  // each at once if a frame needs it before: the first frame comes sooner.
  // A film opens the window at the screen it was recorded on.
  std::optional<Replay> replay;
  CommandLine windowCl = cl;
  if (!cl.replay.empty()) {
    if (!(replay = LoadReplay(cl.replay, err))) return kExitBadCommandLine;
    windowCl.screenGiven = true;
    windowCl.screenSize = replay->screen;
  }
  platform::SessionOptions so = WindowSessionOptions(windowCl);
  so.spritePainters = 1;
  so.paced = !cl.unpaced;
  // The bot plays on at its own rate whether or not the window is watched,
  // so its plays are the headless run's.
  const bool bot = cl.autoplay > 0;
  if (bot) so.pauseWhenHidden = false;
  std::string error;
  std::future<platform::Picture> icon;
  std::unique_ptr<WindowPlay> play = WindowPlay::Open(windowCl, std::move(so), error, [&](GameOptions& options) {
    icon = std::async(std::launch::async, scene::PaintAppIcon, 128);
    if (bot) options.fps = cl.fps;
    if (!replay) return;
    GameOptions film = ReplayOptions(*replay);
    film.attach = std::move(options.attach);
    film.detach = std::move(options.detach);
    options = std::move(film);
  });
  if (!play) {
    err << "ballpit: " << error << "; running headless\n";
    return RunHeadless(cl, out, err);
  }
  // The film plays the recorded input at its frames, the player's is not
  // taken meanwhile, and the run ends with it.
  std::unique_ptr<ReplayPlayer> player;
  std::unique_ptr<ReplayRecorder> recorder;
  platform::SdlSession& session = play->session();
  if (replay) {
    player = std::make_unique<ReplayPlayer>(*replay, play->game());
    session.pacer().SetFps(replay->fps);
    play->film = [&] { return player->Feed([&](int fps) { session.pacer().SetFps(fps); }, {}); };
  } else if (!cl.record.empty() && !(recorder = ReplayRecorder::Open(cl.record, play->game(), err))) {
    return kExitBadCommandLine;
  }
  platform::SdlWindow& window = session.window();
  window.SetIcon(icon.get());
  window.Show();
  if (bot) return PlayBot(*play, cl, out, err);
  while (play->Frame()) {
  }
  int code = play->End(out, err);
  if (recorder && !recorder->Finish(err)) code = kExitGameFailed;
  return code;
}

int RunScreenshot(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  std::vector<ScriptCommand> script;
  if (!LoadScript(cl, script, err)) return kExitBadCommandLine;
  platform::SessionOptions so = WindowSessionOptions(cl);  // only the pictures drawn are painted
  so.offscreen = true;
  so.width = static_cast<int>(cl.screenSize.x);
  so.height = static_cast<int>(cl.screenSize.y);
  std::string error;
  std::unique_ptr<platform::SdlSession> session = platform::SdlSession::Open(std::move(so), error);
  if (!session) {
    err << "ballpit: " << error << "\n";
    return kExitGameFailed;
  }
  Game game(SessionGameOptions(cl, *session));
  session->renderer()->SetDrawing(false);  // only the last frame is drawn, and those of shots
  auto shoot = [&](const std::string& file) {
    session->UpdateOverlay();
    session->renderer()->Draw();
    if (session->window().SavePng(file, error)) return true;
    err << "ballpit: " << error << "\n";
    return false;
  };
  if (const int code = FollowScript(game, cl, script, out, err, shoot); code != kExitOk) return code;
  session->UpdateOverlay();
  session->renderer()->Draw();
  if (!session->window().SavePng(cl.screenshot, error)) {
    err << "ballpit: " << error << "\n";
    return kExitGameFailed;
  }
  if (cl.dumpState) out << DumpState(game) << "\n" << std::flush;
  return game.SaveBeforeExit(err) ? kExitOk : kExitGameFailed;
}

}  // namespace app

extern "C" {
int ballpit_run_window(const app::CommandLine& cl, std::ostream& out, std::ostream& err) {
  return app::RunWindow(cl, out, err);
}
int ballpit_run_screenshot(const app::CommandLine& cl, std::ostream& out, std::ostream& err) {
  return app::RunScreenshot(cl, out, err);
}
}

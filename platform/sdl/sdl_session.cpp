#include "platform/sdl/sdl_session.h"

#include <SDL.h>

#include <algorithm>
#include <future>

#include "platform/core/log.h"
#include "platform/sdl/sdl_text.h"

namespace platform {

std::unique_ptr<SdlSession> SdlSession::Open(SessionOptions options, std::string& error) {
  std::unique_ptr<SdlSession> s(new SdlSession(std::move(options)));
  const SessionOptions& o = s->options_;
  // No other thread runs while SDL's video starts: its D-Bus start may fork,
  // and a child forked while another thread holds a lock (the sanitizers'
  // allocator's) never gets to its program, keeping the data folder's lock.
  s->window_ = o.offscreen ? SdlWindow::Offscreen(o.width, o.height, error) : SdlWindow::Open(o.window, error);
  if (!s->window_) return nullptr;
  // The font is looked for (fontconfig runs a program, waited for 1.5 s at
  // most) and the sprites painted while the game is built.
  if (o.font.empty()) s->font_ = std::async(std::launch::async, FindDejaVuSans);
  else s->fontPath_ = o.font;
  s->options_.sprites.PaintInBackground(o.spritePainters);
  if (o.offscreen) return s;
  // The sound output opens once the first frames are shown (see PumpEvents).
  if (o.sound) s->audio_ = std::make_unique<SdlAudio>(o.compose);
  s->gamepads_ = std::make_unique<SdlGamepads>();
  if (o.rumble) s->haptics_ = std::make_unique<SdlHaptics>(*s->gamepads_);
  return s;
}

SdlSession::~SdlSession() {
  if (engine_) Detach(*engine_);
  // Everything over SDL closes before SDL itself (and its D-Bus link) goes.
  haptics_.reset();
  gamepads_.reset();
  audio_.reset();
  window_.reset();
  SDL_Quit();
}

void SdlSession::Attach(Engine& engine) {
  engine_ = &engine;
  engine.input().SetScreenSize(window_->drawableSize());
  if (audio_) engine.Provide<AudioDevice>(audio_.get());
  if (options_.haptics) engine.Provide<Haptics>(options_.haptics);
  else if (haptics_) engine.Provide<Haptics>(haptics_.get());
  input_ = std::make_unique<SdlInput>(engine.input());
  if (options_.fullscreen) engine.application().SetFullscreenToggle(options_.fullscreen);
  if (font_.valid()) fontPath_ = font_.get();
  if (options_.font.empty() && !FontSearchNote().empty()) Log::Warning(FontSearchNote());
  renderer_ = std::make_unique<SdlRenderer>(engine, *window_, options_.sprites, fontPath_);
  if (!renderer_->fontError().empty()) Log::Warning(renderer_->fontError());
  if (auto* local = dynamic_cast<LocalAdMediation*>(engine.Service<AdMediation>()))
    ads_ = std::make_unique<AdPlaceholder>(*local);
  social_ = dynamic_cast<LocalSocialSdk*>(engine.Service<SocialSdk>());
}

void SdlSession::Detach(Engine& engine) {
  if (engine_ != &engine) return;
  ads_.reset();
  social_ = nullptr;
  renderer_.reset();
  input_.reset();
  engine_ = nullptr;
}

void SdlSession::FollowScreen() {
  if (engine_) engine_->input().SetScreenSize(window_->drawableSize());
}

bool SdlSession::PumpEvents() {
  if (window_->offscreen()) return true;
  // The sound starts (loading SDL2_mixer, making the music) once two frames
  // are shown: the loading screen and the level select it gives way to at
  // once are not held up by it.
  if (audio_ && framesShown_ >= 2 && !audio_->tried()) OpenAudio();
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: open = false; break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            minimized_ = true;
            [[fallthrough]];
          case SDL_WINDOWEVENT_FOCUS_LOST:
            if (input_) input_->CancelAll();
            SetGameShown(false);
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: SetGameShown(true); break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED:
            SetGameShown(true);
            ShowAgain();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window's pixels are new (and undrawn) at the new size.
            FollowScreen();
            if (renderer_) renderer_->Invalidate();
            break;
          case SDL_WINDOWEVENT_EXPOSED: ShowAgain(); break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) window_->ToggleFullscreen();
        break;
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        if (gamepads_) gamepads_->HandleEvent(e);
        break;
      default: break;
    }
    if (const std::optional<RawInput> in = TranslateEvent(e, *window_)) Route(*in);
  }
  FollowScreen();
  UpdateOverlay();
  if (renderer_) renderer_->SetDrawing(!window_->minimized());
  if (engine_) {
    // The game may ask that the screen never dims while it runs.
    const bool noSleep = engine_->application().sleepTimeout() == Application::kNeverSleep;
    if (noSleep != screenSaverOff_) {
      screenSaverOff_ = noSleep;
      if (noSleep) SDL_DisableScreenSaver();
      else SDL_EnableScreenSaver();
    }
  }
  return open;
}

void SdlSession::ShowAgain() {
  if (!renderer_) return;
  renderer_->Invalidate();
  if (!minimized_) return;
  // Back from minimised: the scene as it stands is shown at once, not when
  // the next changed frame comes (the window's flags may lag behind).
  minimized_ = false;
  UpdateOverlay();
  if (renderer_->Draw()) window_->Present(renderer_->changedRects());
  renderer_->Invalidate();
}

void SdlSession::Route(const RawInput& in) {
  using Kind = RawInput::Kind;
  const bool pointer = in.kind != Kind::KeyDown && in.kind != Kind::KeyUp && in.kind != Kind::PadButton &&
                       in.kind != Kind::PadStick;
  if (ads_ && ads_->covering() && pointer) {
    const bool release = (in.kind == Kind::MouseUp && in.button == SDL_BUTTON_LEFT) || in.kind == Kind::FingerUp;
    if (release && !in.synthetic) ads_->Release(in.position, window_->drawableSize());
    return;
  }
  if (input_) input_->Handle(in);
}

void SdlSession::UpdateOverlay() {
  if (!renderer_) return;
  renderer_->overlay.clear();
  if (!ads_) return;
  // An ad that comes up takes the pointer from the game: held touches end.
  if (ads_->covering() && !adCovered_ && input_) input_->CancelAll();
  adCovered_ = ads_->covering();
  ads_->Layout(window_->drawableSize(), renderer_->overlay);
}

void SdlSession::SetGameShown(bool shown) {
  if (shown == gameShown_) return;
  gameShown_ = shown;
  // A bot's run plays on.
  if (!options_.pauseWhenHidden) return;
  // Through the input, so that a recording holds it: the game's clock stops while it is covered.
  if (engine_) engine_->input().FeedShown(shown);
  else if (social_) social_->SetGameShown(shown);
}

void SdlSession::FinishFrame() {
  if (audio_ && engine_) audio_->Update(engine_->clock());
  if (haptics_) haptics_->Update();
  if (window_->offscreen()) return;
  // An unchanged frame is not shown again: the window keeps the last one.
  if (renderer_ && renderer_->frameChanged()) window_->Present(renderer_->changedRects());
  if (framesShown_ < 2) ++framesShown_;
  if (options_.paced) pacer_.Pace();
}

void SdlSession::OpenAudio() {
  std::string why, note;
  if (!audio_->Open(why, note)) Log::Warning(why + "; the game goes on silent");
  else if (!note.empty()) Log::Info(note);
}

int SdlSession::FrameRate(const Application& app) const {
  const int refresh = options_.refreshRate > 0 ? options_.refreshRate : window_->refreshRate();
  return app.targetFrameRate() > 0 ? std::min(app.targetFrameRate(), refresh) : refresh;
}

}  // namespace platform

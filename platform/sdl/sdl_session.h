#pragma once
// Everything over SDL2 for one run of the game: the window (or an offscreen
// picture), its input, the renderer, sound and rumble, and the frame pacing.
// The front end opens a session, plugs it into the engine before the scene is
// built (Attach), and then per frame: PumpEvents, engine Step, FinishFrame.
#include <future>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/local/local_social_sdk.h"
#include "platform/sdl/ad_placeholder.h"
#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_gamepads.h"
#include "platform/sdl/sdl_haptics.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_renderer.h"
#include "platform/sdl/sdl_window.h"
#include "platform/ui/picture.h"

namespace platform {

struct SessionOptions {
  /// True: an offscreen picture of `width` x `height` pixels, no display,
  /// sound or controllers; false: the window.
  bool offscreen = false;
  int width = 1080, height = 1920;
  WindowOptions window;
  /// The window plays sound (when there is an output) and rumbles controllers.
  /// Controllers play the game in a window either way.
  bool sound = true;
  bool rumble = true;
  /// The sprites by name, and the sound of each clip.
  SpriteBook sprites;
  /// Threads that paint the sprites nobody asked for yet, started once the
  /// window is open.
  int spritePainters = 0;
  ClipComposer compose;
  /// The font text is drawn with; empty: DejaVu Sans, looked for on the system.
  std::string font;
  /// True: FinishFrame waits for the next frame's time; false where another
  /// loop (a browser's) calls each frame at its time.
  bool paced = true;
  /// Provided as the engine's haptics instead of the controllers' rumble (a
  /// browser's vibration); not owned.
  Haptics* haptics = nullptr;
  /// Given where the game switches full screen itself, from its settings (a
  /// browser's full screen); the engine's application offers it.
  std::function<void()> fullscreen;
  /// The display's refresh rate where SDL does not know it (a browser's,
  /// measured by the page); 0: SDL's.
  int refreshRate = 0;
  /// The window hidden or out of focus pauses the game (through the social
  /// SDK's hide callback); false where the game plays on regardless (a bot's run).
  bool pauseWhenHidden = true;
};

class SdlSession {
 public:
  /// Opens the surface and the controllers (the sound comes after the first
  /// frame). Empty, with `error` saying why, without a surface (no display
  /// for a window). A missing sound output or font is logged once and the
  /// game goes on without sound or text.
  static std::unique_ptr<SdlSession> Open(SessionOptions options, std::string& error);
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

  /// Plugs into `engine` before its scene is built: the screen size becomes
  /// the surface's, the sound device (a window's) and rumble are provided,
  /// the renderer joins the engine's systems, and the offline ad service (if
  /// that is the engine's) gets its placeholders.
  void Attach(Engine& engine);
  /// Unplugs before the engine goes: the renderer leaves its systems. The
  /// sound device stays provided, as the scene's sources let go of it while
  /// the engine goes; the session must outlive the engine.
  void Detach(Engine& engine);

  /// Handles the window's events: input, size changes (the engine's screen
  /// size follows), F11 for fullscreen, controllers, focus; then lays out the
  /// overlay. While a full-screen ad is up, the pointer is the ad's. After
  /// the first two frames are shown, the sound output opens first. False
  /// once the player closed the window.
  bool PumpEvents();
  /// The ad placeholders for this frame, into the renderer's overlay.
  void UpdateOverlay();
  /// The window is shown or uncovered: the next frame is drawn, and coming
  /// back from minimised the scene is drawn and shown at once.
  void ShowAgain();
  /// The window lost focus or was minimised (false), or is back (true): fed
  /// to the game's input (recordings keep it), from where the offline social
  /// SDK tells the game through its hide callback (the game pauses). Only
  /// changes are passed on.
  void SetGameShown(bool shown);
  /// After a frame: sound and rumble follow the game, the frame is shown
  /// (when it differs from the last), and the pacer waits for the next one.
  /// The sound output opens once the first two frames are shown, before the
  /// next (sounds asked for before then wait for it), so the window and the
  /// level select that follows the loading screen show sooner.
  void FinishFrame();
  /// The rate the window runs at: the display's refresh rate, or the game's
  /// target frame rate when that is lower.
  int FrameRate(const Application& app) const;
  /// Paints the next sprite nobody asked for yet, here and now; false once
  /// every sprite is painted.
  bool PaintNextSprite() { return options_.sprites.PaintNext(); }

  SdlWindow& window() { return *window_; }
  /// Present while attached.
  SdlRenderer* renderer() { return renderer_.get(); }
  SdlAudio* audio() { return audio_.get(); }
  SdlHaptics* haptics() { return haptics_.get(); }
  /// The controllers (none offscreen).
  SdlGamepads* gamepads() { return gamepads_.get(); }
  /// Present while attached to an engine with the offline ad service.
  AdPlaceholder* ads() { return ads_.get(); }
  FramePacer& pacer() { return pacer_; }

 private:
  explicit SdlSession(SessionOptions options) : options_(std::move(options)) {}
  void FollowScreen();
  /// An input event to the game, or to the ad on screen.
  void Route(const RawInput& in);
  /// The sound output, once; without one the game goes on silent (logged).
  void OpenAudio();

  SessionOptions options_;
  std::future<std::string> font_;  // the font search, until the game attaches
  std::string fontPath_;
  std::unique_ptr<SdlWindow> window_;
  std::unique_ptr<SdlAudio> audio_;
  std::unique_ptr<SdlGamepads> gamepads_;
  std::unique_ptr<SdlHaptics> haptics_;  // rumbles the gamepads
  std::unique_ptr<SdlRenderer> renderer_;
  std::unique_ptr<SdlInput> input_;
  std::unique_ptr<AdPlaceholder> ads_;
  LocalSocialSdk* social_ = nullptr;
  Engine* engine_ = nullptr;
  bool minimized_ = false;  // minimised or hidden, by the window's events (its flags lag behind)
  bool gameShown_ = true;
  bool adCovered_ = false;
  FramePacer pacer_{60};
  bool screenSaverOff_ = false;
  int framesShown_ = 0;  // counted up to the sound's start
};

}  // namespace platform

#pragma once
// The page the game runs in, in a browser: what the game asks of the page's
// script (page/ballpit.js) — the store copied into the browser's storage,
// full screen, vibration — and web requests through the browser's fetch.
// Everything runs on the page's one thread, in its frame loop.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/device/haptics.h"
#include "platform/services/web_request.h"

struct SDL_Rect;
struct SDL_Surface;

namespace platform {

/// Puts the `changed` rectangles of the window's pixels into the page's
/// canvas, straight from the wasm memory (no copy of the frame, nothing for
/// the rest of it): the page's present for the software renderer (see
/// WindowOptions::present). The pixels must be bytes R, G, B and one more,
/// which is made opaque in those rectangles; false for any other format.
bool WebPutFrame(SDL_Surface& pixels, const std::vector<SDL_Rect>& changed);

/// The store's folder is copied into the browser's storage (IndexedDB) soon:
/// a copy asked for while one runs follows it.
void WebKeepStore();
/// Full screen on or off; the browser refuses it some time after the last
/// touch or key.
void WebToggleFullscreen();

/// Vibration through navigator.vibrate, where the browser has it; the presets
/// as patterns of milliseconds.
class WebHaptics final : public Haptics {
 public:
  void Play(HapticPreset preset) override;
  void SetEnabled(bool on) override { enabled_ = on; }
  bool enabled() const override { return enabled_; }
  void Stop() override;
  /// The pattern a preset plays, in milliseconds on and off.
  static const char* Pattern(HapticPreset preset);
  /// While true, nothing vibrates (frames the player does not see are run).
  bool quiet = false;

 private:
  bool enabled_ = true;
};

/// GETs through fetch, polled each frame: the browser does the waiting, and a
/// request ends as a connection error after its time-out.
class FetchWebRequests final : public WebRequests, public EngineSystem {
 public:
  explicit FetchWebRequests(int timeoutMs = 10000) : timeoutMs_(timeoutMs) {}
  std::shared_ptr<const WebResponse> Get(const std::string& url) override;
  void FrameBegin() override;

 private:
  int timeoutMs_;
  std::map<int, std::shared_ptr<WebResponse>> pending_;  // by the page's request id
};

}  // namespace platform

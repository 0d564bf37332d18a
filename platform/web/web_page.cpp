/*
 * Bridges the game to the page's script through small EM_JS functions, which receive strings and
 * pixels as addresses in the wasm memory. A web request starts in Get, which files a shared
 * response under the script's id; FrameBegin then polls each id and fills in the response, so
 * pending requests finish only while frames run. Frames go out one changed rectangle at a time,
 * after their alpha is set in place.
 */
#include "platform/web/web_page.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstdint>

namespace platform {

// The page's script defines Module.ballpit (page/ballpit.js).
EM_JS(void, ballpit_keep_store, (), { Module.ballpit.keepStore(); });
EM_JS(void, ballpit_toggle_fullscreen, (), { Module.ballpit.toggleFullscreen(); });
EM_JS(void, ballpit_put_frame, (const void* pixels, int width, int height, int x, int y, int w, int h),
      { Module.ballpit.putFrame(pixels, width, height, x, y, w, h); });
EM_JS(void, ballpit_vibrate, (const char* pattern), { Module.ballpit.vibrate(UTF8ToString(pattern)); });
EM_JS(int, ballpit_fetch, (const char* url, int timeoutMs), { return Module.ballpit.fetch(UTF8ToString(url), timeoutMs); });
// -1 while in flight; else the status (0: no answer).
EM_JS(int, ballpit_fetch_status, (int id), { return Module.ballpit.fetchStatus(id); });

bool WebPutFrame(SDL_Surface& pixels, const std::vector<SDL_Rect>& changed) {
  // SDL's window pixels in a browser are XBGR8888: R, G, B in memory, as
  // the canvas's ImageData has them, and a fourth byte SDL's blending leaves
  // anywhere, which the canvas reads as alpha.
  const Uint32 format = pixels.format->format;
  // The script gets a width but no pitch, and the row arithmetic below counts in whole pixels, so
  // padded rows are refused before anything is touched.
  if ((format != SDL_PIXELFORMAT_XBGR8888 && format != SDL_PIXELFORMAT_ABGR8888) || pixels.pitch != pixels.w * 4 ||
      SDL_MUSTLOCK(&pixels))
    return false;
  const SDL_Rect whole{0, 0, pixels.w, pixels.h};
  for (const SDL_Rect& rect : changed) {
    SDL_Rect r;
    // Clips to the surface: x = -5 with w = 20 becomes x = 0 with w = 15. A rectangle wholly
    // outside is skipped.
    if (!SDL_IntersectRect(&rect, &whole, &r)) continue;
    for (int y = r.y; y < r.y + r.h; ++y) {
      auto* row = static_cast<std::uint32_t*>(pixels.pixels) + static_cast<std::ptrdiff_t>(y) * pixels.w + r.x;
      for (int i = 0; i < r.w; ++i) row[i] |= 0xff000000u;
    }
    ballpit_put_frame(pixels.pixels, pixels.w, pixels.h, r.x, r.y, r.w, r.h);
  }
  return true;
}

void WebKeepStore() { ballpit_keep_store(); }
void WebToggleFullscreen() { ballpit_toggle_fullscreen(); }

const char* WebHaptics::Pattern(HapticPreset preset) {
  switch (preset) {
    case HapticPreset::Selection: return "8";
    case HapticPreset::Success: return "20,60,40";
    case HapticPreset::Warning: return "30,80,30";
    case HapticPreset::Failure: return "50,60,50,60,80";
    case HapticPreset::RigidImpact: return "12";
    case HapticPreset::LightImpact: return "15";
    case HapticPreset::MediumImpact: return "25";
    // Leaves the switch for the shared return below, which also serves a value outside the enum.
    case HapticPreset::HeavyImpact: break;
  }
  return "40";
}

void WebHaptics::Play(HapticPreset preset) {
  if (enabled_ && !quiet) ballpit_vibrate(Pattern(preset));
}

// Unlike Play, this ignores enabled_ and quiet.
void WebHaptics::Stop() { ballpit_vibrate("0"); }

std::shared_ptr<const WebResponse> FetchWebRequests::Get(const std::string& url) {
  auto response = std::make_shared<WebResponse>();
  const int id = ballpit_fetch(url.c_str(), timeoutMs_);
  if (id < 0) response->result = WebResult::ConnectionError;  // an address fetch refuses
  else pending_[id] = response;
  // The map shares ownership while the request is pending, so a caller may drop its pointer early.
  return response;
}

void FetchWebRequests::FrameBegin() {
  for (auto it = pending_.begin(); it != pending_.end();) {
    const int status = ballpit_fetch_status(it->first);
    if (status < 0) {
      ++it;
      continue;
    }
    WebResponse& r = *it->second;
    r.statusCode = status;
    // For example, 0 gives ConnectionError, 404 ProtocolError and 204 Success.
    r.result = status == 0 ? WebResult::ConnectionError : status >= 400 ? WebResult::ProtocolError : WebResult::Success;
    it = pending_.erase(it);
  }
}

}  // namespace platform

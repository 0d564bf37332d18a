#pragma once
// A game drawn offscreen through the real SDL renderer, for tests that look at
// its pictures: the session (which must outlive the game), the game's options
// attached to it, and keeping a picture under build/screens/.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game.h"
#include "platform/sdl/sdl_session.h"
#include "scene/look.h"

namespace offscreen {

inline std::unique_ptr<platform::SdlSession> Open(int w, int h) {
  platform::SessionOptions o;
  o.offscreen = true;
  o.width = w;
  o.height = h;
  o.sprites = platform::SpriteBook(scene::PaintSprites());
  std::string error;
  auto session = platform::SdlSession::Open(std::move(o), error);
  EXPECT_TRUE(session) << error;
  return session;
}

/// A game with an in-memory store, its screen the session's.
inline app::GameOptions GameOptions(platform::SdlSession& session, int w, int h) {
  app::GameOptions o;
  o.persistent = false;
  o.screenSize = {static_cast<float>(w), static_cast<float>(h)};
  o.attach = [&session](platform::Engine& e) { session.Attach(e); };
  o.detach = [&session](platform::Engine& e) { session.Detach(e); };
  return o;
}

/// WCAG relative luminance of an opaque colour.
inline float Luminance(platform::Color c) {
  auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

/// WCAG contrast ratio of two opaque colours, 1 to 21.
inline float Contrast(platform::Color a, platform::Color b) {
  const float la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

/// Writes the session's last drawn frame to build/screens/NAME.png.
inline void KeepPicture(platform::SdlSession& session, const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(BALLPIT_BUILD_DIR) / "screens";
  std::filesystem::create_directories(dir);
  std::string error;
  EXPECT_TRUE(session.window().SavePng((dir / (name + ".png")).string(), error)) << error;
}

/// Every pixel the renderer has drawn so far (RGB, row by row from the top).
inline std::vector<std::uint32_t> Pixels(platform::SdlWindow& window) {
  const platform::Vec2 size = window.drawableSize();
  const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
  std::vector<std::uint32_t> p(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  EXPECT_EQ(SDL_RenderReadPixels(window.renderer(), nullptr, SDL_PIXELFORMAT_RGB888, p.data(), w * 4), 0) << SDL_GetError();
  for (std::uint32_t& rgb : p) rgb &= 0xffffff;
  return p;
}

/// Compares the frame the renderer drew last (only where it changed, when
/// it could) with the same frame drawn whole, and counts how it was drawn.
class DrawnWholeCheck {
 public:
  DrawnWholeCheck(platform::SdlRenderer& renderer, platform::SdlWindow& window) : renderer_(renderer), window_(window) {}

  /// After a frame: its picture against the same frame drawn whole (which
  /// then stands as the frame drawn last).
  ::testing::AssertionResult operator()() {
    ++frames_;
    const platform::Vec2 size = window_.drawableSize();
    const std::vector<SDL_Rect>& rects = renderer_.changedRects();
    const bool whole = rects.size() == 1 && rects[0].w == static_cast<int>(size.x) && rects[0].h == static_cast<int>(size.y);
    if (renderer_.frameChanged()) ++(whole ? whole_ : partly_);
    const std::vector<std::uint32_t> drawn = Pixels(window_);
    renderer_.Invalidate();
    renderer_.Draw();
    const std::vector<std::uint32_t> full = Pixels(window_);
    for (std::size_t i = 0; i < drawn.size() && i < full.size(); ++i)
      if (drawn[i] != full[i])
        return ::testing::AssertionFailure() << "frame " << frames_ << ": pixel " << i % static_cast<std::size_t>(size.x)
                                             << ", " << i / static_cast<std::size_t>(size.x) << " (from the top) is "
                                             << std::hex << drawn[i] << " but " << full[i] << " drawn whole";
    return ::testing::AssertionSuccess();
  }
  int frames() const { return frames_; }
  /// Frames drawn in part, and frames drawn whole.
  int partly() const { return partly_; }
  int whole() const { return whole_; }

 private:
  platform::SdlRenderer& renderer_;
  platform::SdlWindow& window_;
  int frames_ = 0, partly_ = 0, whole_ = 0;
};

}  // namespace offscreen

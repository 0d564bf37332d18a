#pragma once
// A game drawn offscreen through the real SDL renderer, for tests that look at
// its pictures: the session (which must outlive the game), the game's options
// attached to it, and keeping a picture under build/screens/.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/game.h"
#include "platform/sdl/sdl_session.h"
#include "scene/look.h"

namespace offscreen {

inline std::unique_ptr<platform::SdlSession> Open(int w, int h) {
  platform::SessionOptions o;
  o.offscreen = true;
  o.width = w;
  o.height = h;
  o.sprites = scene::PaintSprites();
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

/// Writes the session's last drawn frame to build/screens/NAME.png.
inline void KeepPicture(platform::SdlSession& session, const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(BALLPIT_BUILD_DIR) / "screens";
  std::filesystem::create_directories(dir);
  std::string error;
  EXPECT_TRUE(session.window().SavePng((dir / (name + ".png")).string(), error)) << error;
}

}  // namespace offscreen

// Pictures drawn straight into a software frame's pixels must look exactly as
// SDL's own blit draws them, whatever their alpha, fade, part and place.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "platform/sdl/pixel_runs.h"

using platform::PixelRuns;

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr Argb(int w, int h) {
  return {SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), &SDL_FreeSurface};
}
std::uint32_t& At(SDL_Surface& s, int x, int y) {
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s.pixels) + y * s.pitch)[x];
}

TEST(PixelRunsTest, DrawsEveryAlphaFadePartAndPlaceAsSdlsBlitDoes) {
  // Each row runs clear, partly clear and opaque pixels of every alpha, each
  // pixel a different colour; the frame below has colours and alphas of all kinds.
  constexpr int kW = 256, kH = 64;
  SurfacePtr picture = Argb(kW, kH), frame = Argb(300, 200);
  ASSERT_TRUE(picture && frame);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t a = (x + y * 37) % 96 < 32 ? 0 : (x + y * 37) % 96 < 64 ? 255 : (x * 7 + y) & 255;
      At(*picture, x, y) = a << 24 | static_cast<std::uint32_t>(x * 5 + y) % 256 << 16 |
                           static_cast<std::uint32_t>(y * 9 + x * 3) % 256 << 8 | static_cast<std::uint32_t>(255 - x);
    }
  SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_BLEND);
  const PixelRuns runs(static_cast<const std::uint32_t*>(picture->pixels), kW, kH, picture->pitch / 4);
  EXPECT_FALSE(runs.opaque());

  const struct {
    SDL_Rect source;
    int x, y;
    std::uint8_t fade;
  } cases[] = {
      {{0, 0, kW, kH}, 10, 20, 255},      // whole, inside the frame
      {{0, 0, kW, kH}, -40, -30, 255},    // over the top left edge
      {{0, 0, kW, kH}, 100, 170, 255},    // over the bottom right edge
      {{30, 5, 100, 40}, 60, 80, 255},    // a part (a nine-sliced piece)
      {{0, 0, kW, kH}, 10, 20, 200},      // faded
      {{0, 0, kW, kH}, 70, -10, 1},       // almost clear, over an edge
      {{200, 10, 56, 54}, 280, 150, 64},  // a faded part over the corner
  };
  for (const auto& c : cases) {
    SurfacePtr want = Argb(300, 200), got = Argb(300, 200);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x)
        At(*want, x, y) = At(*got, x, y) = static_cast<std::uint32_t>((x * 3 + y) % 256) << 24 |
                                           static_cast<std::uint32_t>(x * y) % 256 << 16 |
                                           static_cast<std::uint32_t>(x + y * 2) % 256 << 8 |
                                           static_cast<std::uint32_t>(y) % 256;
    SDL_SetSurfaceAlphaMod(picture.get(), c.fade);
    SDL_Rect source = c.source, place{c.x, c.y, 0, 0};
    SDL_BlitSurface(picture.get(), &source, want.get(), &place);
    runs.Draw(*got, c.source, c.x, c.y, c.fade);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x)
        if (At(*want, x, y) != At(*got, x, y) && ++wrong == 1)
          ADD_FAILURE() << "source " << c.source.x << "," << c.source.y << " at " << c.x << "," << c.y << " faded to "
                        << int{c.fade} << ": pixel " << x << "," << y << " is " << std::hex << At(*got, x, y)
                        << ", SDL draws " << At(*want, x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PixelRunsTest, OnlyAPictureOpaqueEverywhereIsOpaque) {
  const std::uint32_t opaque[] = {0xff102030, 0xff405060, 0xff708090, 0xffa0b0c0};
  EXPECT_TRUE(PixelRuns(opaque, 2, 2, 2).opaque());
  for (const std::uint32_t odd : {0x00000000u, 0x80ffffffu}) {
    std::uint32_t pixels[] = {0xff102030, 0xff405060, 0xff708090, odd};
    EXPECT_FALSE(PixelRuns(pixels, 2, 2, 2).opaque()) << std::hex << odd;
  }
}

}  // namespace

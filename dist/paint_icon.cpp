// Paints the game's icon at one size and writes it as a PNG: run at build
// time for the icons that are installed.
#include <SDL.h>
#include <SDL_image.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "scene/look.h"

int main(int argc, char** argv) {
  int size = 0;
  const std::string_view arg = argc == 3 ? argv[1] : "";
  if (std::from_chars(arg.data(), arg.data() + arg.size(), size).ec != std::errc() || size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: paint_icon SIZE FILE.png (SIZE 16 to 1024)\n");
    return 2;
  }
  platform::Picture icon = scene::PaintAppIcon(size);
  icon.BleedEdges();
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba().data()), size, size, 32,
                                                      size * 4, SDL_PIXELFORMAT_RGBA32);
  const bool ok = s && IMG_SavePNG(s, argv[2]) == 0;
  if (!ok) std::fprintf(stderr, "paint_icon: cannot write %s (%s)\n", argv[2], SDL_GetError());
  SDL_FreeSurface(s);
  return ok ? 0 : 1;
}

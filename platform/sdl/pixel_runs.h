#pragma once
// A picture kept for drawing straight into the software renderer's pixels:
// each row cut into runs of clear, opaque and partly clear pixels, so that a
// copy skips the clear ones, copies the opaque ones and blends only the rest.
// It blends as SDL's own software blits do (the same sums, rounded the same
// way), so a picture drawn either way looks the same.
#include <SDL_rect.h>

#include <cstdint>
#include <vector>

struct SDL_Surface;

namespace platform {

class PixelRuns {
 public:
  /// `width` x `height` pixels in ARGB8888, `pitch` pixels a row.
  PixelRuns(const std::uint32_t* pixels, int width, int height, int pitch);

  int width() const { return width_; }
  int height() const { return height_; }
  /// Every pixel is opaque.
  bool opaque() const { return opaque_; }
  /// Its `source` part drawn with its top left corner at (x, y) of an ARGB8888
  /// surface, faded by `alpha`, within the surface's clip rectangle.
  void Draw(SDL_Surface& target, SDL_Rect source, int x, int y, std::uint8_t alpha) const;

 private:
  struct Run {
    int x, length;
    bool opaque;
  };
  /// Row `y`'s runs.
  const Run* RowBegin(int y) const { return runs_.data() + rowStarts_[static_cast<std::size_t>(y)]; }
  const Run* RowEnd(int y) const { return runs_.data() + rowStarts_[static_cast<std::size_t>(y) + 1]; }

  int width_, height_;
  bool opaque_ = true;
  std::vector<std::uint32_t> pixels_;
  std::vector<Run> runs_;  // row by row; clear pixels are in none
  std::vector<std::size_t> rowStarts_;  // each row's first run, then the end
};

}  // namespace platform

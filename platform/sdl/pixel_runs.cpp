/*
 * Cuts a picture into runs once, in the constructor, so that each later Draw can choose skip, copy
 * or blend per run instead of per pixel. Draw first cuts the source to the picture, then the
 * result to the surface's clip rectangle, and walks the runs of the rows that remain. The pixels
 * are copied, so the caller's buffer is not needed afterwards.
 */
#include "platform/sdl/pixel_runs.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>

namespace platform {
namespace {

std::uint32_t Alpha(std::uint32_t argb) { return argb >> 24; }
std::uint32_t Channel(std::uint32_t argb, int shift) { return argb >> shift & 255; }

/// A partly clear pixel over `d`: SDL's per-pixel alpha blend, each channel
/// (alpha too, at weight 255) the sum of two products shifted down 8 bits.
std::uint32_t Blend(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t a = Alpha(s);
  auto channel = [&](int shift, std::uint32_t weight) {
    // Source 200 at alpha 128 over 100 gives (25600 >> 8) + (12700 >> 8) = 100 + 49 = 149. The two
    // weights sum to 255, so a channel cannot overflow into its neighbour.
    return ((Channel(s, shift) * weight >> 8) + (Channel(d, shift) * (255 - a) >> 8)) << shift;
  };
  return channel(0, a) | channel(8, a) | channel(16, a) | channel(24, 255);
}

/// A pixel faded by `fade` (below 255) over `d`: SDL's blend of a faded copy,
/// premultiplied, each sum divided by 255 exactly.
std::uint32_t BlendFaded(std::uint32_t s, std::uint32_t d, std::uint32_t fade) {
  // The fade scales the pixel's own alpha first: alpha 128 at fade 128 becomes 64. If this rounds
  // down to 0, the sums below leave `d` unchanged.
  const std::uint32_t a = Alpha(s) * fade / 255;
  auto channel = [&](int shift) {
    return (Channel(s, shift) * a / 255 + (255 - a) * Channel(d, shift) / 255) << shift;
  };
  return channel(0) | channel(8) | channel(16) | (a + (255 - a) * Alpha(d) / 255) << 24;
}

}  // namespace

PixelRuns::PixelRuns(const std::uint32_t* pixels, int width, int height, int pitch)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  pixels_.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  rowStarts_.reserve(static_cast<std::size_t>(height_) + 1);
  for (int y = 0; y < height_; ++y) {
    // `pitch` counts pixels here, unlike the surface pitch in Draw, which counts bytes.
    const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    pixels_.insert(pixels_.end(), row, row + width_);
    // Recorded before the row's runs are added, so a fully clear row starts where the next one
    // does and has an empty range.
    rowStarts_.push_back(runs_.size());
    for (int x = 0; x < width_;) {
      const std::uint32_t a = Alpha(row[x]);
      int end = x + 1;
      if (a == 0) {
        while (end < width_ && Alpha(row[end]) == 0) ++end;
      } else {
        // A run ends where the kind changes, not the alpha value: alphas 255, 255, 90, 40, 0 give
        // an opaque run of 2 and a blended run of 2, and the clear pixel is left out.
        const bool opaque = a == 255;
        while (end < width_ && Alpha(row[end]) != 0 && (Alpha(row[end]) == 255) == opaque) ++end;
        runs_.push_back({x, end - x, opaque});
      }
      // A row is opaque just when one opaque run spans its whole width. A picture with no pixels
      // keeps the initial true.
      opaque_ = opaque_ && a == 255 && end - x == width_;
      x = end;
    }
  }
  // The closing entry lets RowEnd read index y + 1 for the last row too.
  rowStarts_.push_back(runs_.size());
}

void PixelRuns::Draw(SDL_Surface& target, SDL_Rect source, int x, int y, std::uint8_t alpha) const {
  const SDL_Rect whole{0, 0, width_, height_};
  SDL_Rect part;
  if (alpha == 0 || !SDL_IntersectRect(&source, &whole, &part)) return;  // a clear copy changes nothing
  // When the source starts outside the picture, the target moves by the part cut off: source x -5
  // drawn at 100 puts picture column 0 at 105.
  x += part.x - source.x;
  y += part.y - source.y;
  const int dx = x - part.x, dy = y - part.y;  // from picture to surface
  const SDL_Rect& clip = target.clip_rect;
  // SDL keeps the clip rectangle inside the surface, so these limits also keep the writes within
  // its pixels.
  const int top = std::max(y, clip.y), bottom = std::min(y + part.h, clip.y + clip.h);
  const int left = std::max(x, clip.x), right = std::min(x + part.w, clip.x + clip.w);
  for (int row = top; row < bottom; ++row) {
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target.pixels) +
                                                 static_cast<std::ptrdiff_t>(row) * target.pitch);
    const std::uint32_t* in = pixels_.data() + static_cast<std::ptrdiff_t>(row - dy) * width_;
    for (const Run* r = RowBegin(row - dy); r != RowEnd(row - dy); ++r) {
      // Runs cover the whole picture row, so each is cut to the visible columns; one outside the
      // source part comes out empty.
      const int from = std::max(dx + r->x, left), to = std::min(dx + r->x + r->length, right);
      if (from >= to) continue;
      // The fade is tested before the run's kind, because even opaque pixels must be blended once
      // faded.
      if (alpha != 255)
        for (int i = from; i < to; ++i) out[i] = BlendFaded(in[i - dx], out[i], alpha);
      else if (r->opaque)
        std::copy(in + (from - dx), in + (to - dx), out + from);
      else
        for (int i = from; i < to; ++i) out[i] = Blend(in[i - dx], out[i]);
    }
  }
}

}  // namespace platform

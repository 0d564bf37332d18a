#pragma once
// Pictures painted by code: a small RGBA raster and antialiased shape fills
// from signed distance functions. The scene paints its sprites with these at
// start-up; a drawing backend uploads them as textures.
//
// Painting coordinates are pixels with the origin at the picture's bottom-left
// corner and y up (the engine's screen convention); pixel (i, j) covers
// [i, i+1] x [j, j+1] and is sampled at its centre. Rows are stored top first,
// as image files and textures expect.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"

namespace platform {

/// Signed distance in pixels from a point to a shape's outline: negative inside.
using DistanceField = std::function<float(Vec2)>;

/// Distance fields of common shapes and their combinations (pixels).
struct Sdf {
  static DistanceField Circle(Vec2 centre, float radius);
  /// A box of half-size `half` whose corners are rounded by `radius`.
  static DistanceField Box(Vec2 centre, Vec2 half, float radius = 0);
  /// A stroke of half-width `halfWidth` from `a` to `b` with round caps.
  static DistanceField Segment(Vec2 a, Vec2 b, float halfWidth);
  /// A simple polygon (either winding).
  static DistanceField Polygon(std::vector<Vec2> points);
  /// A regular star with `points` tips, the first one straight up unless turned by `degrees`.
  static DistanceField Star(Vec2 centre, float outer, float inner, int points = 5, float degrees = 0);
  /// The band within `halfWidth` of a shape's outline.
  static DistanceField Outline(DistanceField shape, float halfWidth);
  /// The shape grown (positive) or shrunk (negative) by `by` pixels.
  static DistanceField Grow(DistanceField shape, float by);
  static DistanceField Union(DistanceField a, DistanceField b);
  static DistanceField Intersect(DistanceField a, DistanceField b);
  /// `a` with `b` cut away.
  static DistanceField Subtract(DistanceField a, DistanceField b);
  /// The shape moved by `offset`.
  static DistanceField Shift(DistanceField shape, Vec2 offset);
};

/// An RGBA picture, straight (not premultiplied) alpha, 8 bits a channel.
class Picture {
 public:
  /// Nine-slice borders in pixels: the corners keep their size and the edges
  /// stretch one way when the picture is drawn larger. All zero: it stretches whole.
  struct Border {
    int left = 0, bottom = 0, right = 0, top = 0;
    bool operator==(const Border&) const = default;
  };

  Picture() = default;
  /// A transparent picture.
  Picture(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  /// RGBA bytes, rows top first.
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }
  Border border;

  /// The colour of the pixel at column x, row y counted from the bottom.
  Color At(int x, int y) const;
  void Set(int x, int y, Color c);

  /// Paints `color` over the picture where the shape covers it (antialiased
  /// over one pixel at the outline).
  void Fill(const DistanceField& shape, Color color);
  /// The same with a colour for each point (gradients, shading).
  void Fill(const DistanceField& shape, const std::function<Color(Vec2)>& paint);
  /// Gives fully transparent pixels the colour of a covered neighbour, so that
  /// filtering at the edges does not blend in black.
  void BleedEdges();

 private:
  void Blend(int x, int y, Color c, float coverage);
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> rgba_;
};

/// Pictures by sprite name.
using Pictures = std::unordered_map<std::string, Picture>;
/// Sprite names, each with the code that paints its picture.
using SpritePainters = std::vector<std::pair<std::string, std::function<Picture()>>>;

}  // namespace platform

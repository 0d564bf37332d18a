/*
 * Builds signed distance functions for shapes and paints them into an RGBA byte raster. Shapes are
 * closures that hold copies of their inputs, so they combine freely and outlive the call that made
 * them. Filling samples the function at each pixel centre, turns the distance into coverage and
 * blends the paint over what is there. Edge bleeding belongs after the last fill, as it only
 * recolours pixels that are still clear.
 */
#include "platform/ui/picture.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

float Dot2(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// Clamps before scaling and rounds to the nearest byte, so 0.5 becomes 128 and values above 1 stay
// at 255.
std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

}  // namespace

// ---------------------------------------------------------------------- Sdf

DistanceField Sdf::Circle(Vec2 centre, float radius) {
  return [=](Vec2 p) { return (p - centre).Length() - radius; };
}

DistanceField Sdf::Box(Vec2 centre, Vec2 half, float radius) {
  // A corner radius above the smaller half-size would turn the inner box inside out.
  radius = std::min({radius, half.x, half.y});
  return [=](Vec2 p) {
    // With half (10, 5), radius 2 and a point 13 right of the centre, d is (5, -3); the outside
    // length 5 less the radius gives 3, the true gap to the edge.
    const Vec2 d{std::fabs(p.x - centre.x) - half.x + radius, std::fabs(p.y - centre.y) - half.y + radius};
    const Vec2 outside{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
    return outside.Length() + std::min(std::max(d.x, d.y), 0.0f) - radius;
  };
}

DistanceField Sdf::Segment(Vec2 a, Vec2 b, float halfWidth) {
  return [=](Vec2 p) {
    const Vec2 pa = p - a, ba = b - a;
    const float len2 = Dot2(ba, ba);
    // The nearest point's place along the segment, held within 0..1 to make the round caps. Equal
    // end points fall back to a circle.
    const float h = len2 > 0 ? Clamp01(Dot2(pa, ba) / len2) : 0;
    return (pa - ba * h).Length() - halfWidth;
  };
}

DistanceField Sdf::Polygon(std::vector<Vec2> points) {
  return [pts = std::move(points)](Vec2 p) {
    // Too few points enclose nothing: a huge distance leaves every pixel uncovered.
    if (pts.size() < 3) return 1e9f;
    float best = Dot2(p - pts[0], p - pts[0]);
    // Flips at each edge the ray crosses. A horizontal edge fails the height comparison first, so
    // the division by its zero height is not reached.
    bool inside = false;
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const Vec2 e = pts[j] - pts[i], w = p - pts[i];
      const float len2 = Dot2(e, e);
      const Vec2 b = w - e * (len2 > 0 ? Clamp01(Dot2(w, e) / len2) : 0);
      best = std::min(best, Dot2(b, b));
      // Even-odd crossing of a ray towards +x.
      if ((pts[i].y > p.y) != (pts[j].y > p.y) &&
          p.x < (pts[j].x - pts[i].x) * (p.y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
        inside = !inside;
    }
    const float d = std::sqrt(best);
    return inside ? -d : d;
  };
}

DistanceField Sdf::Star(Vec2 centre, float outer, float inner, int points, float degrees) {
  std::vector<Vec2> pts;
  const int n = std::max(points, 2) * 2;
  for (int i = 0; i < n; ++i) {
    // Even steps are tips and odd ones notches. Five points make ten vertices 36 degrees apart,
    // the first at 90 degrees, straight up.
    const float a = (90.0f + degrees) * kDegToRad + 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    const float r = i % 2 == 0 ? outer : inner;
    pts.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  return Polygon(std::move(pts));
}

DistanceField Sdf::Outline(DistanceField shape, float halfWidth) {
  return [=](Vec2 p) { return std::fabs(shape(p)) - halfWidth; };
}

DistanceField Sdf::Grow(DistanceField shape, float by) {
  return [=](Vec2 p) { return shape(p) - by; };
}

// Negative means inside, so the minimum is inside when either shape is, the maximum when both are,
// and negating a distance swaps inside and outside.
DistanceField Sdf::Union(DistanceField a, DistanceField b) {
  return [=](Vec2 p) { return std::min(a(p), b(p)); };
}

DistanceField Sdf::Intersect(DistanceField a, DistanceField b) {
  return [=](Vec2 p) { return std::max(a(p), b(p)); };
}

DistanceField Sdf::Subtract(DistanceField a, DistanceField b) {
  return [=](Vec2 p) { return std::max(a(p), -b(p)); };
}

DistanceField Sdf::Shift(DistanceField shape, Vec2 offset) {
  return [=](Vec2 p) { return shape(p - offset); };
}

// ------------------------------------------------------------------ Picture

Picture::Picture(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      rgba_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0) {}

Color Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
  // Rows are stored top first: in a picture 10 high, y = 0 reads row 9.
  const std::uint8_t* px = &rgba_[(static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4];
  return {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
}

void Picture::Set(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* px = &rgba_[(static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4];
  px[0] = ToByte(c.r);
  px[1] = ToByte(c.g);
  px[2] = ToByte(c.b);
  px[3] = ToByte(c.a);
}

void Picture::Blend(int x, int y, Color c, float coverage) {
  const float sa = Clamp01(c.a * coverage);
  if (sa <= 0) return;
  const Color d = At(x, y);
  // What remains of the old colour under the new. Half-covering white over opaque black gives sa
  // 0.5, keep 0.5 and alpha 1, hence mid grey. The alpha divided by below is above zero because sa
  // is.
  const float keep = d.a * (1 - sa);
  const float a = sa + keep;
  Set(x, y, {(c.r * sa + d.r * keep) / a, (c.g * sa + d.g * keep) / a, (c.b * sa + d.b * keep) / a, a});
}

void Picture::Fill(const DistanceField& shape, Color color) {
  Fill(shape, [color](Vec2) { return color; });
}

void Picture::Fill(const DistanceField& shape, const std::function<Color(Vec2)>& paint) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const Vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      // Coverage falls from 1 at half a pixel inside to 0 at half a pixel outside; a centre right
      // on the outline gets 0.5.
      const float coverage = Clamp01(0.5f - shape(p));
      if (coverage > 0) Blend(x, y, paint(p), coverage);
    }
}

void Picture::BleedEdges() {
  // In place: only clear texels change, and only the colours of texels that
  // are not clear are read. Rows go from the top here, as stored.
  for (int row = 0; row < height_; ++row)
    for (int x = 0; x < width_; ++x) {
      std::uint8_t* px = &rgba_[(static_cast<std::size_t>(row) * width_ + x) * 4];
      if (px[3] > 0) continue;
      float r = 0, g = 0, b = 0, n = 0;
      // Neighbours in the order of y up, then x (the sums round as they always have).
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, nrow = row - dy;
          if (nx < 0 || nrow < 0 || nx >= width_ || nrow >= height_) continue;
          const std::uint8_t* q = &rgba_[(static_cast<std::size_t>(nrow) * width_ + nx) * 4];
          if (q[3] == 0) continue;
          r += q[0] / 255.0f;
          g += q[1] / 255.0f;
          b += q[2] / 255.0f;
          n += 1;
        }
      // Alpha stays 0, so a texel coloured here is not a source for the next one and the colour
      // spreads by one pixel only.
      if (n > 0) Set(x, height_ - 1 - row, {r / n, g / n, b / n, 0});
    }
}

}  // namespace platform

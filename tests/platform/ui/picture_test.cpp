// Painted pictures before they become textures: clear texels beside painted
// ones take their colour (still clear), so linear scaling blends no black in.
#include <gtest/gtest.h>

#include "platform/ui/picture.h"

namespace {

using platform::Color;
using platform::Picture;

TEST(PictureTest, BleedingGivesClearTexelsTheAverageColourOfTheirPaintedNeighbours) {
  Picture p(5, 3);
  p.Set(1, 1, {1, 0, 0, 1});
  p.Set(3, 1, {0, 0, 1, 0.5f});
  p.BleedEdges();
  struct Case {
    int x, y;
    Color want;
  } cases[] = {
      {1, 1, {1, 0, 0, 1}},       // painted: kept
      {3, 1, {0, 0, 1, 0.5f}},    // painted: kept
      {0, 0, {1, 0, 0, 0}},       // beside the red one only
      {2, 2, {0.5f, 0, 0.5f, 0}}, // between both
      {4, 1, {0, 0, 1, 0}},       // beside the blue one only, at the edge
  };
  for (const Case& c : cases) {
    const Color got = p.At(c.x, c.y);
    EXPECT_NEAR(got.r, c.want.r, 0.01f) << c.x << ", " << c.y;
    EXPECT_NEAR(got.g, c.want.g, 0.01f) << c.x << ", " << c.y;
    EXPECT_NEAR(got.b, c.want.b, 0.01f) << c.x << ", " << c.y;
    EXPECT_NEAR(got.a, c.want.a, 0.01f) << c.x << ", " << c.y;
  }
  const Picture once = p;
  p.BleedEdges();
  EXPECT_EQ(p.rgba(), once.rgba()) << "a bled picture bleeds no further";
}

}  // namespace

// Easing, range mapping, rounding and the shuffle, on the examples the game relies on.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "game/util/utils_easing.h"
#include "game/util/utils_math.h"
#include "game/util/utils_scene.h"
#include "platform/random.h"

using namespace game;

TEST(UtilsEasingTest, EndpointsMidpointsAndNoClamping) {
  struct Case {
    const char* name;
    float (*f)(float);
    bool inOut;
  } cases[] = {
      {"InQuad", UtilsEasing::EaseInQuad, false},       {"OutQuad", UtilsEasing::EaseOutQuad, false},
      {"InOutQuad", UtilsEasing::EaseInOutQuad, true},   {"InCubic", UtilsEasing::EaseInCubic, false},
      {"OutCubic", UtilsEasing::EaseOutCubic, false},    {"InOutCubic", UtilsEasing::EaseInOutCubic, true},
      {"InQuart", UtilsEasing::EaseInQuart, false},      {"OutQuart", UtilsEasing::EaseOutQuart, false},
      {"InOutQuart", UtilsEasing::EaseInOutQuart, true}, {"InQuint", UtilsEasing::EaseInQuint, false},
      {"OutQuint", UtilsEasing::EaseOutQuint, false},    {"InOutQuint", UtilsEasing::EaseInOutQuint, true},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.f(0), 0) << c.name;
    EXPECT_FLOAT_EQ(c.f(1), 1) << c.name;
    if (c.inOut) {
      EXPECT_FLOAT_EQ(c.f(0.5f), 0.5f) << c.name;
    }
  }
  EXPECT_FLOAT_EQ(UtilsEasing::EaseOutQuad(2), 0);
  EXPECT_FLOAT_EQ(UtilsEasing::EaseInQuad(-1), 1);
  EXPECT_FLOAT_EQ(UtilsEasing::EaseOutCubic(0.5f), 0.875f);
}

TEST(UtilsMathTest, RangeMapIntCutsTowardZeroAndSaturates) {
  struct Case {
    int fs, fe, ts, te, v, want;
  } cases[] = {
      {0, 10, 0, 100, 5, 50},  {0, 3, 0, 10, 1, 3},    {0, 3, 0, -10, 1, -3}, {0, 10, 0, 100, 15, 150},
      {0, 4, 0, 10, 3, 7},     {5, 5, 7, 9, 5, 7},       // empty range, 0/0: toStart
      {5, 5, 7, 9, 6, INT_MAX},                          // empty range, x/0: saturates
      {0, 1, 0, INT_MAX, 3, INT_MAX}, {0, 1, 0, INT_MIN, 3, INT_MIN},
      {INT_MIN, INT_MAX, 0, 10, INT_MAX, 10},  // differences wider than int
  };
  for (const Case& c : cases)
    EXPECT_EQ(UtilsMath::RangeMapInt(c.fs, c.fe, c.ts, c.te, c.v), c.want)
        << c.fs << " " << c.fe << " " << c.ts << " " << c.te << " " << c.v;
  EXPECT_FLOAT_EQ(UtilsMath::RangeMapFloat(5, 0, 10, 100, 200), 150);
}

TEST(UtilsSceneTest, RoundFloatHalvesToEven) {
  struct Case {
    float v;
    int digits;
    float want;
  } cases[] = {{2.5f, 0, 2}, {3.5f, 0, 4}, {-2.5f, 0, -2}, {1.26f, 1, 1.3f}, {1234, -2, 1200}, {0.125f, 2, 0.12f},
               {-1.6f, 0, -2}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(UtilsScene::RoundFloat(c.v, c.digits), c.want) << c.v << " " << c.digits;
}

TEST(UtilsSceneTest, ShuffleDrawsOncePerPositionButTheLast) {
  platform::Random random;
  for (std::size_t n : {0u, 1u, 4u}) {
    std::vector<int> list(n);
    for (std::size_t i = 0; i < n; ++i) list[i] = static_cast<int>(i);
    const auto before = random.Draws();
    UtilsScene::Shuffle(list, random);
    EXPECT_EQ(random.Draws() - before, n > 1 ? n - 1 : 0) << n;
    std::vector<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i], static_cast<int>(i));
  }
  // The same seed gives the same order, replayed by hand from the draws.
  random.Seed(7);
  std::vector<int> list{0, 1, 2, 3};
  UtilsScene::Shuffle(list, random);
  platform::Random r(7);
  std::vector<int> want{0, 1, 2, 3};
  for (int i = 0; i < 3; ++i) std::swap(want[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(r.Int(i, 4))]);
  EXPECT_EQ(list, want);
}

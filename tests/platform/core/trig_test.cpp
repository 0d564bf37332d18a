// The engine's own trigonometry: within a unit in the last place of the C
// library's double-precision functions over a million inputs, the C
// library's special values, and the same bits on every build (pinned).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>

#include "platform/core/trig.h"

using namespace platform;

namespace {

/// Units in the last place between two finite floats.
std::int64_t UlpsApart(float a, float b) {
  // Float bits are sign and magnitude, so negatives are mirrored to make neighbouring floats
  // neighbouring integers. 0x80000001, the smallest negative, becomes -1, and -0.0 becomes 0 like
  // +0.0; the sign of zero is therefore not seen here.
  auto ordered = [](float f) {
    // Going through the unsigned 32-bit type keeps the value non-negative in 64 bits, and the
    // differences below cannot overflow.
    const auto bits = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(f));
    return bits & 0x80000000 ? 0x80000000 - bits : bits;
  };
  const std::int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

/// Floats spread over a range: uniform in [-limit, limit], or (limit 0) any
/// finite bit pattern, so every exponent is reached.
std::vector<float> Inputs(std::uint32_t seed, int count, float limit) {
  // The standard fixes this generator's sequence, so a seed gives the same inputs on every run.
  std::mt19937 gen(seed);
  std::vector<float> out;
  while (static_cast<int>(out.size()) < count) {
    const std::uint32_t bits = gen();
    // The top 24 bits fit a float exactly. Scaled they lie in [0, 2), less 1 in [-1, 1): 0x800000
    // gives 1 - 1 = 0.
    const float f = limit > 0 ? (static_cast<float>(bits >> 8) * 0x1p-23f - 1) * limit : std::bit_cast<float>(bits);
    // Infinities and NaNs among the raw patterns are skipped and not counted, so the result still
    // has count entries.
    if (std::isfinite(f)) out.push_back(f);
  }
  return out;
}

// The reference works in double, whose error is tiny beside a float's last place; rounding its
// result to float gives the value to match.
struct Exact {
  const char* name;
  std::function<float(float)> ours;
  std::function<double(double)> reference;
};

TEST(TrigTest, WithinAUnitInTheLastPlaceOfTheCLibrarysDoubles) {
  const Exact functions[] = {
      {"Sin", Sin, [](double x) { return std::sin(x); }},
      {"Cos", Cos, [](double x) { return std::cos(x); }},
  };
  struct Range {
    const char* name;
    float limit;
    int count;
  } ranges[] = {{"a turn or two", 7, 200000}, {"a long roll", 2e5f, 50000}, {"past 2^20", 1e9f, 20000},
                {"every exponent", 0, 50000}};
  for (const Exact& f : functions)
    for (const Range& r : ranges) {
      int rounded = 0, worst = 0;
      // The same seed for both functions, so sine and cosine meet the same inputs in a range.
      const std::vector<float> xs = Inputs(7, r.count, r.limit);
      for (const float x : xs) {
        const float want = static_cast<float>(f.reference(x)), got = f.ours(x);
        const auto apart = UlpsApart(got, want);
        if (apart > 1) ADD_FAILURE() << f.name << "(" << x << ") = " << got << ", not " << want;
        rounded += apart == 0;
        worst = std::max(worst, static_cast<int>(apart));
        // One bad input ends the range instead of flooding the log; the count of exact matches may
        // then fall short as well.
        if (apart > 1) break;
      }
      // Rounded like the double result nearly always: one in a thousand may differ.
      EXPECT_GE(rounded, r.count - r.count / 1000) << f.name << " over " << r.name << ", worst " << worst;
    }
}

TEST(TrigTest, InverseFunctionsWithinAUnitInTheLastPlace) {
  // The seeds differ so that y and x are independent; with one seed, y would equal x in every
  // pair.
  const std::vector<float> ys = Inputs(11, 200000, 0), xs = Inputs(13, 200000, 0), near = Inputs(17, 200000, 3);
  int rounded = 0;
  auto check = [&](const char* name, float got, float want, float y, float x) {
    const auto apart = UlpsApart(got, want);
    EXPECT_LE(apart, 1) << name << "(" << y << ", " << x << ") = " << got << ", not " << want;
    rounded += apart == 0;
  };
  for (std::size_t i = 0; i < ys.size(); ++i) {
    // Wide pairs, then pairs of like size (where the angle is far from the axes).
    check("Atan2", Atan2(ys[i], xs[i]), static_cast<float>(std::atan2(double{ys[i]}, double{xs[i]})), ys[i], xs[i]);
    // Read from both ends: the count is even, so no value is paired with itself, and each pair
    // comes up again with y and x swapped.
    const float y = near[i], x = near[near.size() - 1 - i];
    check("Atan2", Atan2(y, x), static_cast<float>(std::atan2(double{y}, double{x})), y, x);
    // Inputs within 3 of zero, divided by 3, stay in the arc sine's domain of -1 to 1.
    const float s = near[i] / 3;
    check("Asin", Asin(s), static_cast<float>(std::asin(double{s})), s, 0);
  }
  // Three checks for each of 200,000 indexes make 600,000, of which one in a thousand may differ.
  EXPECT_GE(rounded, 600000 - 600) << "rounded like the double result nearly always";
}

TEST(TrigTest, SpecialValuesAreTheCLibrarys) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // Exactly as C's atan2f: signs of zero, the axes, infinities.
  const float pairs[][2] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {0.0f, -0.0f}, {-0.0f, -0.0f}, {0.0f, -1}, {-0.0f, -1},
                            {0.0f, 1},    {1, 0.0f},     {-1, -0.0f},  {inf, inf},    {-inf, inf}, {inf, -inf},
                            {-inf, -inf}, {1, inf},      {1, -inf},    {-1, -inf},    {inf, 1},    {-inf, 0.0f}};
  for (const auto& p : pairs)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Atan2(p[0], p[1])), std::bit_cast<std::uint32_t>(::atan2f(p[0], p[1])))
        << "Atan2(" << p[0] << ", " << p[1] << ")";
  // Compared as bits, because 0.0f == -0.0f would hide a lost sign.
  for (const float z : {0.0f, -0.0f}) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Sin(z)), std::bit_cast<std::uint32_t>(z)) << "the sign of zero";
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Asin(z)), std::bit_cast<std::uint32_t>(z));
    EXPECT_EQ(Cos(z), 1.0f);
  }
  for (const float bad : {inf, -inf, nan}) {
    EXPECT_TRUE(std::isnan(Sin(bad)) && std::isnan(Cos(bad))) << bad;
  }
  // A NaN equals nothing, itself included, and has many bit patterns, so isnan is the test.
  EXPECT_TRUE(std::isnan(Atan2(nan, 1)) && std::isnan(Atan2(1, nan)) && std::isnan(Atan2(nan, nan)));
  // 1.0000001f is read as the next float above 1, the nearest input outside the domain.
  for (const float bad : {1.0000001f, -2.0f, inf, nan}) EXPECT_TRUE(std::isnan(Asin(bad))) << bad;
  EXPECT_EQ(Asin(1), static_cast<float>(M_PI / 2));
  EXPECT_EQ(Asin(-1), static_cast<float>(-M_PI / 2));
}

TEST(TrigTest, SameBitsOnEveryBuildPinned) {
  // Pinned outputs: every compiler, C library and platform must give these,
  // or the same play differs between them.
  struct Turn {
    // Nine significant digits name one float exactly. 3.14159274f lies just above pi, so its sine
    // is a tiny negative number, not zero; -1 differs from 1 only in the sine's sign bit.
    float x;
    std::uint32_t sin, cos;
  } turns[] = {
      {0.500000000f, 0x3ef57744, 0x3f60a940},
      {1.00000000f, 0x3f576aa4, 0x3f0a5140},
      {-1.00000000f, 0xbf576aa4, 0x3f0a5140},
      {2.00000000f, 0x3f68c7b7, 0xbed51133},
      {3.14159274f, 0xb3bbbd2e, 0xbf800000},
      {1.57079637f, 0x3f800000, 0xb33bbd2e},
      {0.785398185f, 0x3f3504f3, 0x3f3504f3},
      {100.000000f, 0xbf01a12e, 0x3f5cc0ee},
      {-1000.50000f, 0xbf7eca46, 0x3dc6dffc},
      {12345.6777f, 0xbf344b08, 0x3f35be20},
      {1000000.00f, 0xbeb33259, 0x3f6fcefd},
      {30000000.0f, 0x3f76d13e, 0xbe87e65d},
      {1.00000000e+10f, 0xbef99a64, 0x3f5f84c5},
      {-3.39999995e+38f, 0x3e79f163, 0x3f7841ca},
      {9.99999968e-21f, 0x1e3ce508, 0x3f800000},
      {333.299988f, 0x3e92fad1, 0x3f753991},
  };
  // Exact bits, since a change of one unit in the last place would pass the tolerance of the tests
  // above.
  for (const Turn& c : turns) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Sin(c.x)), c.sin) << "Sin(" << c.x << ")";
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Cos(c.x)), c.cos) << "Cos(" << c.x << ")";
  }
  // The pairs reach several quadrants: (1, 1) gives pi/4, and (-0.001, -3) an angle just above
  // -pi.
  struct Angle {
    float y, x;
    std::uint32_t atan2;
  } angles[] = {
      {1.00000000f, 1.00000000f, 0x3f490fdb},
      {0.300000012f, -2.00000000f, 0x403f8871},
      {-5.00000000f, 0.250000000f, 0xbfc2aad1},
      {9.99999968e-21f, 1.00000000e+10f, 0x0da24260},
      {7.00000000f, -7.50000000f, 0x401900a2},
      {-0.00100000005f, -3.00000000f, 0xc0490a65},
  };
  for (const Angle& c : angles)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Atan2(c.y, c.x)), c.atan2) << "Atan2(" << c.y << ", " << c.x << ")";
  // 0.999999940f is the last float below 1, where the curve is steepest: its result, 0x3fc9048a,
  // is 2,897 units below pi/2 at 0x3fc90fdb, so a small slip inside shows up here.
  struct Sine {
    float s;
    std::uint32_t asin;
  } sines[] = {
      {0.500000000f, 0x3f060a92},
      {-0.990000010f, 0xbfb6f1e4},
      {0.00100000005f, 0x3a831270},
      {0.707106769f, 0x3f490fda},
      {0.999999940f, 0x3fc9048a},
  };
  for (const Sine& c : sines) EXPECT_EQ(std::bit_cast<std::uint32_t>(Asin(c.s)), c.asin) << "Asin(" << c.s << ")";
}

}  // namespace

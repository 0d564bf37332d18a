#include "platform/core/trig.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// Each function works in double precision with only the operations IEEE 754
// rounds exactly (+, -, *, /, square root, conversions), so every conforming
// platform gives the same bits; the build keeps the compiler from fusing
// multiplies and adds (-ffp-contract=off). The argument is reduced by pi/2,
// then a Taylor polynomial of the reduced angle, accurate to about 2^-45,
// is rounded once to float.
namespace platform {
namespace {

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in three parts, the first two of 30 bits, so that k times either is
// exact for |k| < 2^23.
constexpr double kHalfPi1 = 0x1.921fb54p+0;
constexpr double kHalfPi2 = 0x1.10b46118p-30;
constexpr double kHalfPi3 = 0x1.313198a2e037p-61;
// Below this the three-part reduction is exact enough; above it the bits of
// 2/pi are multiplied out in integers.
constexpr float kSmallArgument = 0x1p20f;
// The first 256 bits of the fraction of 2/pi, between two zero words.
constexpr std::uint32_t kTwoOverPiBits[] = {0,          0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0,
                                            0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561, 0};

float NotANumber() { return std::numeric_limits<float>::quiet_NaN(); }

/// An angle less than pi/4 or so in size, and its quadrant: x = r + q pi/2 (mod 2 pi).
struct Reduced {
  double r;
  unsigned q;
};

/// 32 bits of 2/pi from bit `first` (1 is the first after the point; bits
/// before it are the integer part, 0).
std::uint32_t BitsFrom(int first) {
  const int at = first - 1 + 32;  // past the leading zero word
  const int word = at / 32, shift = at % 32;
  const std::uint64_t pair = std::uint64_t{kTwoOverPiBits[word]} << 32 | kTwoOverPiBits[word + 1];
  return static_cast<std::uint32_t>(pair << shift >> 32);
}

Reduced ReduceLarge(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  // |x| = m 2^e with m an integer of 24 bits.
  const std::uint64_t m = (bits & 0x7fffffu) | 0x800000u;
  const int e = static_cast<int>(bits >> 23 & 0xffu) - 150;
  // Bits of 2/pi before e - 1 add multiples of 4 to x 2/pi, which change no
  // quadrant: 96 bits from there give x 2/pi mod 4 in units of 2^-94.
  const std::uint64_t w2 = BitsFrom(e - 1), w1 = BitsFrom(e + 31), w0 = BitsFrom(e + 63);
  const std::uint64_t p0 = m * w0;
  const std::uint64_t p1 = m * w1 + (p0 >> 32);
  const std::uint64_t p2 = m * w2 + (p1 >> 32);
  const std::uint32_t top = static_cast<std::uint32_t>(p2);
  unsigned q = top >> 30;
  // The fraction, 94 bits: high 62, low 32.
  std::uint64_t high = std::uint64_t{top & 0x3fffffffu} << 32 | (p1 & 0xffffffffu);
  std::uint64_t low = p0 & 0xffffffffu;
  double sign = 1;
  if (high >> 61) {  // half a quadrant or more: the next quadrant, less the rest (in integers, no cancellation)
    ++q;
    sign = -1;
    if (low == 0) {
      high = (std::uint64_t{1} << 62) - high;
    } else {
      high = (std::uint64_t{1} << 62) - high - 1;
      low = (std::uint64_t{1} << 32) - low;
    }
  }
  const double fraction = static_cast<double>(high) * 0x1p-62 + static_cast<double>(low) * 0x1p-94;
  return {sign * fraction * kHalfPi, q & 3u};
}

Reduced Reduce(float x) {
  if (!(std::fabs(x) < kSmallArgument)) {
    const Reduced big = ReduceLarge(std::fabs(x));
    return x < 0 ? Reduced{-big.r, (4u - big.q) & 3u} : big;
  }
  const double xd = x, t = xd * kTwoOverPi;
  const auto k = static_cast<std::int64_t>(t >= 0 ? t + 0.5 : t - 0.5);
  const double kd = static_cast<double>(k);
  return {((xd - kd * kHalfPi1) - kd * kHalfPi2) - kd * kHalfPi3, static_cast<unsigned>(k & 3)};
}

/// c[0] + z c[1] + z^2 c[2] + ..., by Horner's rule.
template <std::size_t N>
double Series(const double (&c)[N], double z) {
  double sum = c[N - 1];
  for (std::size_t i = N - 1; i-- > 0;) sum = c[i] + z * sum;
  return sum;
}

// Taylor series about 0, for |r| <= pi/4 (the terms left out are below 2^-45).
constexpr double kSinTerms[] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880, -1.0 / 39916800, 1.0 / 6227020800};
constexpr double kCosTerms[] = {-1.0 / 2,       1.0 / 24,        -1.0 / 720,         1.0 / 40320,
                                -1.0 / 3628800, 1.0 / 479001600, -1.0 / 87178291200};
// atan(u) for |u| <= 1/16.
constexpr double kAtanTerms[] = {-1.0 / 3, 1.0 / 5, -1.0 / 7, 1.0 / 9, -1.0 / 11, 1.0 / 13};

double SinOf(double r) {
  const double r2 = r * r;
  return r + r * r2 * Series(kSinTerms, r2);
}

double CosOf(double r) {
  const double r2 = r * r;
  return 1.0 + r2 * Series(kCosTerms, r2);
}

// atan(k/8), k = 0..8.
constexpr double kAtanEighths[] = {0,
                                   0x1.fd5ba9aac2f6ep-4,
                                   0x1.f5b75f92c80ddp-3,
                                   0x1.6f61941e4def1p-2,
                                   0x1.dac670561bb4fp-2,
                                   0x1.1e00babdefeb4p-1,
                                   0x1.4978fa3269ee1p-1,
                                   0x1.700a7c5784634p-1,
                                   kQuarterPi};

/// atan(t) for t in [0, 1]: atan(c) + atan((t - c) / (1 + t c)) with c the
/// nearest eighth, the second by its series (|u| <= 1/16).
double AtanOfUnit(double t) {
  const int k = static_cast<int>(t * 8 + 0.5);
  const double c = k / 8.0;
  const double u = (t - c) / (1 + t * c), u2 = u * u;
  return kAtanEighths[k] + (u + u * u2 * Series(kAtanTerms, u2));
}

/// atan2 in double, the arguments not NaN.
double AngleOf(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  double a;
  if (ax == ay)
    a = ax == 0 ? 0 : kQuarterPi;  // both zero, or equal (both infinite too)
  else if (ay > ax)
    a = kHalfPi - AtanOfUnit(ax / ay);
  else
    a = AtanOfUnit(ay / ax);
  if (std::signbit(x)) a = kPi - a;
  return std::signbit(y) ? -a : a;
}

}  // namespace

float Sin(float radians) {
  if (!std::isfinite(radians)) return NotANumber();
  if (radians == 0) return radians;  // keeps the sign of zero
  const Reduced a = Reduce(radians);
  switch (a.q) {
    case 0: return static_cast<float>(SinOf(a.r));
    case 1: return static_cast<float>(CosOf(a.r));
    case 2: return static_cast<float>(-SinOf(a.r));
    default: return static_cast<float>(-CosOf(a.r));
  }
}

float Cos(float radians) {
  if (!std::isfinite(radians)) return NotANumber();
  const Reduced a = Reduce(radians);
  switch (a.q) {
    case 0: return static_cast<float>(CosOf(a.r));
    case 1: return static_cast<float>(-SinOf(a.r));
    case 2: return static_cast<float>(-CosOf(a.r));
    default: return static_cast<float>(SinOf(a.r));
  }
}

float Atan2(float y, float x) {
  if (std::isnan(y) || std::isnan(x)) return NotANumber();
  return static_cast<float>(AngleOf(y, x));
}

float Asin(float s) {
  if (!(std::fabs(s) <= 1)) return NotANumber();
  const double sd = s;
  return static_cast<float>(AngleOf(sd, std::sqrt((1 - sd) * (1 + sd))));
}

}  // namespace platform

/*
 * Maps a number linearly from one range to another, in an integer form that truncates and
 * saturates and in a plain float form.
 */
#include "game/util/utils_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace game {

int UtilsMath::RangeMapInt(int fromStart, int fromEnd, int toStart, int toEnd, int value) {
  // The differences are taken in 64 bits, so they cannot overflow, then as floats.
  const auto diff = [](int a, int b) { return static_cast<float>(static_cast<std::int64_t>(a) - b); };
  const float q = diff(toEnd, toStart) * diff(value, fromStart) / diff(fromEnd, fromStart);
  // NaN comes from 0 / 0; without this test it would compare false below and come out as the
  // smallest int.
  if (std::isnan(q)) return toStart;
  // Truncation goes toward zero: 7 mapped from 0..10 to 0..5 gives 3.5, hence 3.
  const double sum = static_cast<double>(toStart) + std::trunc(static_cast<double>(q));
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  // The limits are tested before the cast, which is undefined for a value outside the int range.
  if (!(sum > lo)) return std::numeric_limits<int>::min();
  if (!(sum < hi)) return std::numeric_limits<int>::max();
  return static_cast<int>(sum);
}

float UtilsMath::RangeMapFloat(float from, float fromMin, float fromMax, float toMin, float toMax) {
  return (from - fromMin) / (fromMax - fromMin) * (toMax - toMin) + toMin;
}

}  // namespace game

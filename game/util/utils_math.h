#pragma once
// Linear range mappings, unclamped: a value outside the source range maps
// outside the target range.
namespace game {

class UtilsMath {
 public:
  /// toStart + trunc((toEnd - toStart) * (value - fromStart) / (fromEnd - fromStart)),
  /// the quotient in single precision. A quotient that is not a finite number
  /// (an empty source range) gives toStart; one beyond the int range saturates.
  static int RangeMapInt(int fromStart, int fromEnd, int toStart, int toEnd, int value);
  /// (from - fromMin) / (fromMax - fromMin) * (toMax - toMin) + toMin.
  static float RangeMapFloat(float from, float fromMin, float fromMax, float toMin, float toMax);
};

}  // namespace game

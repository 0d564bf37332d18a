#pragma once
// Animation curves: keyframes with in and out tangents, cubic Hermite between
// keys, clamped to the first and last key's value outside their range.
#include <initializer_list>
#include "platform/core/recycle.h"

namespace platform {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   ///< slope arriving at this key
  float outTangent = 0;  ///< slope leaving this key
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  AnimationCurve(std::initializer_list<Keyframe> keys) : keys_(keys) {}
  /// A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  /// Ease in and out from (t0, v0) to (t1, v1): flat tangents at both ends.
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

  /// Value at `time`; 0 for a curve without keys. Keys must be in time order.
  float Evaluate(float time) const;
  const recycle::List<Keyframe>& Keys() const { return keys_; }
  void AddKey(Keyframe k) { keys_.push_back(k); }

 private:
  recycle::List<Keyframe> keys_;  // recycled: animated objects come and go all through play
};

}  // namespace platform

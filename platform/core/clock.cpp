#include "platform/core/clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/decimal.h"

namespace platform {

void GameClock::BeginFrame() {
  if (frame_ > 0) {
    const std::int64_t units = FrameUnits(std::llround(static_cast<double>(timeScale_) * kFrameParts));
    scaledUnits_ += units;
    unscaledUnits_ += FrameUnits(kFrameParts);
    frameDelta_ = static_cast<float>(static_cast<double>(units) / kUnitsPerSecond);
  }
  ++frame_;
}

void GameClock::SetTimeScale(float s) { timeScale_ = s > 0 ? std::min(s, kMaxTimeScale) : 0; }

std::int64_t GameClock::UnitsOf(float seconds) const {
  if (!(seconds > 0)) return 0;
  // The shortest decimal that reads back as this float is the span meant:
  // its float error alone would put a wait on a frame boundary a frame late.
  const double meant = ShortestDecimal(seconds);
  const double grains = std::round(meant * static_cast<double>(kUnitsPerSecond / kSpanGrain));
  // Far beyond any game's run; leaves room to add it to the clock.
  constexpr double kLongest = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 4 / kSpanGrain);
  return (grains >= kLongest ? static_cast<std::int64_t>(kLongest) : static_cast<std::int64_t>(grains)) * kSpanGrain;
}

}  // namespace platform

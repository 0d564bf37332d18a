/*
 * Advances the clock one frame per call, adding the rounded scaled length except on the first
 * call.
 */
#include "platform/clock.h"

#include <cmath>

namespace platform {

void GameClock::BeginFrame() {
  if (frame_ > 0) {
    const std::int64_t units = std::llround(static_cast<double>(timeScale_) * kUnits);
    scaledUnits_ += units;
    ++unscaledFrames_;
    frameDelta_ = static_cast<float>(static_cast<double>(units) / (kUnits * fps_));
  }
  ++frame_;
}

}  // namespace platform

#include "platform/ui/reveal.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace platform {
namespace {
// Authored lengths are floats, the clock is exact: within this, a phase has played.
constexpr double kTimeSlack = 1e-5;
// Eases out: fast at first, settling at the end.
float EaseOut(float t) { return 1 - (1 - t) * (1 - t); }
}  // namespace

// The frame a phase begins on is its first step: it shows a part at once,
// and a 0.2 s phase is whole on its twelfth frame at 60 fps.
double Reveal::Elapsed(double since) const {
  const GameClock& clock = engine().clock();
  return clock.UnscaledTime() - since + clock.UnscaledDeltaTime();
}

bool Reveal::Moving() const { return duration > 0 && !engine().application().reduceMotion(); }

void Reveal::Begin(Phase phase) {
  // What shows or hides with the first frame does so at once: nothing was drawn before it.
  const bool still = phase != Phase::Sliding && ((fromAlpha == 1 && fromScale == 1) || engine().clock().Frame() <= 1);
  phase_ = still ? Phase::Rest : phase;
  since_ = engine().clock().UnscaledTime();
}

void Reveal::OnEnable() {
  // Hidden and shown again within a frame, it never left the screen: it goes on as it was.
  if (phase_ == Phase::Hiding && since_ == engine().clock().UnscaledTime()) {
    phase_ = before_;
    since_ = beforeSince_;
    return;
  }
  Begin(Phase::Showing);
}

void Reveal::OnDisable() {
  before_ = phase_;
  beforeSince_ = since_;
  Begin(Phase::Hiding);
}

void Reveal::SlideIn(Vec2 offset, float alpha) {
  if (!isActiveAndEnabled()) return;
  slideFrom_ = offset;
  slideAlpha_ = alpha;
  Begin(Phase::Sliding);
}

Reveal::Phase Reveal::phase() const {
  if (phase_ == Phase::Rest || !Moving() || Elapsed(since_) + kTimeSlack >= duration) return Phase::Rest;
  return phase_;
}

float Reveal::progress() const {
  return phase() == Phase::Rest ? 1.0f : std::clamp(static_cast<float>(Elapsed(since_) / duration), 0.0f, 1.0f);
}

Reveal::Look Reveal::look() const {
  const Phase p = phase();
  if (p == Phase::Rest) return {};
  const float shown = EaseOut(p == Phase::Hiding ? 1 - progress() : progress());  // 0 away, 1 at rest
  Look l;
  if (p == Phase::Sliding) {
    l.alpha = slideAlpha_ + (1 - slideAlpha_) * shown;
    l.offset = slideFrom_ * (1 - shown);
  } else {
    l.alpha = fromAlpha + (1 - fromAlpha) * shown;
    l.scale = fromScale + (1 - fromScale) * shown;
  }
  return l;
}

}  // namespace platform

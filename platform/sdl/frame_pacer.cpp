#include "platform/sdl/frame_pacer.h"

#include <thread>

namespace platform {

FramePacer::Clock::duration FramePacer::WaitAfterFrame(Clock::time_point now) {
  if (!started_) {
    started_ = true;
    next_ = now;
  }
  next_ += period_;
  // More than a frame behind: begin the schedule again from now.
  if (now - next_ > period_) next_ = now;
  return next_ > now ? next_ - now : Clock::duration::zero();
}

void FramePacer::Pace() {
  const Clock::duration wait = WaitAfterFrame(Clock::now());
  if (wait > Clock::duration::zero()) std::this_thread::sleep_for(wait);
}

}  // namespace platform

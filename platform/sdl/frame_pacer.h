#pragma once
// Frame pacing of the window on the wall clock: frames begin 1/fps apart, and
// the time between is slept away, so a menu where nothing moves does not spin
// a core. After a stall (a slow frame, the window dragged) the schedule starts
// again from now instead of rushing frames to catch up.
#include <chrono>

namespace platform {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FramePacer(int fps) { SetFps(fps); }
  void SetFps(int fps) { period_ = std::chrono::nanoseconds(1'000'000'000LL / (fps > 0 ? fps : 60)); }
  Clock::duration period() const { return period_; }

  /// How long to wait, after a frame that ended at `now`, for the next one
  /// to begin on schedule (zero when it is due or late).
  Clock::duration WaitAfterFrame(Clock::time_point now);
  /// Waits that long.
  void Pace();

 private:
  Clock::duration period_{};
  Clock::time_point next_{};
  bool started_ = false;
};

}  // namespace platform

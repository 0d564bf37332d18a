#pragma once
// Calls made on the frame loop a little later: how the offline services answer
// their requests, the way a real SDK answers from its own thread, but on ours.
#include <cstdint>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/engine.h"
#include "platform/core/recycle.h"

namespace platform {

/// Runs posted calls in frame step 2 (FrameBegin), once their delay of
/// unscaled seconds is over and at the earliest on the next frame. Unscaled:
/// an outside service does not stand still when the game's time scale is 0.
class DeferredCalls : public EngineSystem {
 public:
  explicit DeferredCalls(const GameClock& clock) : clock_(clock) {}

  /// Runs `fn` after `delay` unscaled seconds; calls due on the same frame run
  /// in the order of their due time, then of posting.
  void Post(float delay, recycle::Callback fn);
  std::size_t Pending() const { return calls_.size(); }

  void FrameBegin() override;

 private:
  struct Call {
    double due;
    std::uint64_t postedFrame;
    std::uint64_t seq;
    recycle::Callback fn;
  };
  const GameClock& clock_;
  std::vector<Call> calls_;
  std::vector<Call> running_;  // kept to reuse its storage
  std::uint64_t seq_ = 0;
};

}  // namespace platform

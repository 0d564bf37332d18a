#include "platform/local/deferred_calls.h"

#include <algorithm>
#include <iterator>

namespace platform {

void DeferredCalls::Post(float delay, std::function<void()> fn) {
  calls_.push_back({clock_.UnscaledTime() + std::max(0.0f, delay), clock_.Frame(), ++seq_, std::move(fn)});
}

void DeferredCalls::FrameBegin() {
  if (calls_.empty()) return;
  const double now = clock_.UnscaledTime() + 1e-9;
  const std::uint64_t frame = clock_.Frame();
  auto due = [&](const Call& c) { return c.due <= now && c.postedFrame < frame; };
  if (std::none_of(calls_.begin(), calls_.end(), due)) return;  // the usual frame: no work, no allocation
  const auto split = std::stable_partition(calls_.begin(), calls_.end(), [&](const Call& c) { return !due(c); });
  running_.assign(std::make_move_iterator(split), std::make_move_iterator(calls_.end()));
  calls_.erase(split, calls_.end());
  std::sort(running_.begin(), running_.end(),
            [](const Call& a, const Call& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
  // Calls posted while these run wait for a later frame.
  for (Call& c : running_) c.fn();
  running_.clear();
}

}  // namespace platform

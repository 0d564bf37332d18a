#include "platform/local/deferred_calls.h"

#include <algorithm>
#include <iterator>

namespace platform {

void DeferredCalls::Post(float delay, recycle::Callback fn) {
  calls_.push_back({clock_.UnscaledTime() + std::max(0.0f, delay), clock_.Frame(), ++seq_, std::move(fn)});
}

void DeferredCalls::FrameBegin() {
  if (calls_.empty()) return;
  const double now = clock_.UnscaledTime() + 1e-9;
  const std::uint64_t frame = clock_.Frame();
  auto due = [&](const Call& c) { return c.due <= now && c.postedFrame < frame; };
  if (std::none_of(calls_.begin(), calls_.end(), due)) return;  // the usual frame: no work, no allocation
  // Due calls move out, the others close up in order (no scratch buffer).
  auto kept = calls_.begin();
  for (auto it = calls_.begin(); it != calls_.end(); ++it) {
    if (due(*it)) {
      running_.push_back(std::move(*it));
      continue;
    }
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  calls_.erase(kept, calls_.end());
  std::sort(running_.begin(), running_.end(),
            [](const Call& a, const Call& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
  // Calls posted while these run wait for a later frame.
  for (Call& c : running_) c.fn();
  running_.clear();
}

}  // namespace platform

#pragma once
// The haptics of headless runs: no device; counts the presets played while
// the switch is on, so tests and reports can see them.
#include <array>

#include "platform/device/haptics.h"

namespace platform {

class HeadlessHaptics : public Haptics {
 public:
  void Play(HapticPreset preset) override {
    if (!enabled_) return;
    ++counts_[static_cast<std::size_t>(preset)];
    ++total_;
  }
  void SetEnabled(bool on) override { enabled_ = on; }
  bool enabled() const override { return enabled_; }
  void Stop() override { ++stops_; }

  /// Plays of `preset` while the switch was on.
  int Count(HapticPreset preset) const { return counts_[static_cast<std::size_t>(preset)]; }
  int Total() const { return total_; }
  int Stops() const { return stops_; }

 private:
  bool enabled_ = true;
  std::array<int, kHapticPresetCount> counts_{};
  int total_ = 0;
  int stops_ = 0;
};

}  // namespace platform

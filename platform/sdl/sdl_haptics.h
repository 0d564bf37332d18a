#pragma once
// Haptic presets as game controller rumble: every attached controller that
// can rumble plays each preset as up to three pulses of its low- and
// high-frequency motors. With no controller nothing happens.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/device/haptics.h"
#include "platform/sdl/sdl_gamepads.h"

namespace platform {

struct RumblePulse {
  int delayMs = 0;  ///< after the preset starts
  float low = 0;    ///< low-frequency (heavy) motor, 0..1
  float high = 0;   ///< high-frequency (light) motor, 0..1
  int durationMs = 0;
};

struct Rumble {
  std::array<RumblePulse, 3> pulses{};
  int count = 0;
};

/// How a preset feels: light taps for selection and light impacts, a double
/// pulse for success, a long heavy one for failure.
Rumble RumbleOf(HapticPreset preset);

class SdlHaptics : public Haptics {
 public:
  /// Rumbles the controllers in `pads` (they must outlive it).
  explicit SdlHaptics(const SdlGamepads& pads) : pads_(pads) {}
  SdlHaptics(const SdlHaptics&) = delete;
  SdlHaptics& operator=(const SdlHaptics&) = delete;

  void Play(HapticPreset preset) override;
  void SetEnabled(bool on) override { enabled_ = on; }
  bool enabled() const override { return enabled_; }
  /// While true, nothing rumbles (frames the player does not see are run).
  bool quiet = false;
  void Stop() override;

  /// Once a frame: starts the pulses that are due.
  void Update();
  int controllerCount() const { return pads_.count(); }
  /// Pulses waiting to start.
  int pendingPulses() const { return static_cast<int>(pending_.size()); }

 private:
  struct Pending {
    std::uint32_t at;  // SDL ticks
    RumblePulse pulse;
  };
  void Pulse(const RumblePulse& p);
  const SdlGamepads& pads_;
  bool enabled_ = true;
  std::vector<Pending> pending_;
};

}  // namespace platform

#pragma once
// Haptic presets as game controller rumble: every attached controller that
// can rumble plays each preset as up to three pulses of its low- and
// high-frequency motors. With no controller nothing happens.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/haptics.h"
#include "platform/math.h"

union SDL_Event;
struct _SDL_GameController;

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
  /// Starts SDL's game controller support and opens the controllers attached.
  SdlHaptics();
  ~SdlHaptics() override;
  SdlHaptics(const SdlHaptics&) = delete;
  SdlHaptics& operator=(const SdlHaptics&) = delete;

  void Play(HapticPreset preset) override;
  void SetEnabled(bool on) override { enabled_ = on; }
  bool enabled() const override { return enabled_; }
  void Stop() override;

  /// Controllers plugged in or out.
  void HandleEvent(const SDL_Event& e);
  /// Once a frame: starts the pulses that are due.
  void Update();
  int controllerCount() const { return static_cast<int>(pads_.size()); }
  /// Pulses waiting to start.
  int pendingPulses() const { return static_cast<int>(pending_.size()); }

 private:
  struct Pending {
    std::uint32_t at;  // SDL ticks
    RumblePulse pulse;
  };
  void Open(int deviceIndex);
  void Pulse(const RumblePulse& p);
  bool started_ = false;
  bool enabled_ = true;
  std::vector<_SDL_GameController*> pads_;
  std::vector<Pending> pending_;
};

}  // namespace platform

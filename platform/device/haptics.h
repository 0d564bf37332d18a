#pragma once
// Haptics: named vibration presets, a global enable switch and stop. The
// backend is found through engine.Service<Haptics>().

namespace platform {

enum class HapticPreset { Selection, Success, Warning, Failure, RigidImpact, LightImpact, MediumImpact, HeavyImpact };
constexpr int kHapticPresetCount = 8;

/// The preset's name ("Selection", "Success", ...).
const char* ToString(HapticPreset p);

class Haptics {
 public:
  virtual ~Haptics() = default;
  /// Plays a preset once; nothing happens while the switch is off.
  virtual void Play(HapticPreset preset) = 0;
  virtual void SetEnabled(bool on) = 0;
  virtual bool enabled() const = 0;
  /// Ends whatever is playing.
  virtual void Stop() = 0;
};

}  // namespace platform

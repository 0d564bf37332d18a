/*
 * Maps haptic presets to fixed names in static storage, so callers never free them.
 */
#include "platform/device/haptics.h"

namespace platform {

const char* ToString(HapticPreset p) {
  switch (p) {
    case HapticPreset::Selection: return "Selection";
    case HapticPreset::Success: return "Success";
    case HapticPreset::Warning: return "Warning";
    case HapticPreset::Failure: return "Failure";
    case HapticPreset::RigidImpact: return "RigidImpact";
    case HapticPreset::LightImpact: return "LightImpact";
    case HapticPreset::MediumImpact: return "MediumImpact";
    case HapticPreset::HeavyImpact: return "HeavyImpact";
  }
  // Reached by values outside the enumerators; leaving out a default lets compilers warn about an
  // unhandled preset.
  return "Unknown";
}

}  // namespace platform

#pragma once
// The game's haptic cues: each plays one preset of the haptics library of
// the running engine. The library's switch (the vibrate setting) silences
// them; nothing here tests a setting.
#include "platform/haptics.h"

namespace game {

class HapticFeedbackManager {
 public:
  static void PlayHaptic_Selection() { Play(platform::HapticPreset::Selection); }
  static void PlayHaptic_Success() { Play(platform::HapticPreset::Success); }
  static void PlayHaptic_Warning() { Play(platform::HapticPreset::Warning); }
  static void PlayHaptic_Failure() { Play(platform::HapticPreset::Failure); }
  static void PlayHaptic_RigidImpact() { Play(platform::HapticPreset::RigidImpact); }
  static void PlayHaptic_LightImpact() { Play(platform::HapticPreset::LightImpact); }
  static void PlayHaptic_MediumImpact() { Play(platform::HapticPreset::MediumImpact); }
  static void PlayHaptic_HeavyImpact() { Play(platform::HapticPreset::HeavyImpact); }

 private:
  static void Play(platform::HapticPreset preset);
};

}  // namespace game

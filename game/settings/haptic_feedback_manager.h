#pragma once
// The game's haptic cues: each plays one preset of the haptics library of
// the given engine (the caller's own). The library's switch (the vibrate
// setting) silences them; nothing here tests a setting.
#include "platform/device/haptics.h"

namespace platform {
class Engine;
}

namespace game {

class HapticFeedbackManager {
 public:
  static void PlayHaptic_Selection(platform::Engine& e) { Play(e, platform::HapticPreset::Selection); }
  static void PlayHaptic_Success(platform::Engine& e) { Play(e, platform::HapticPreset::Success); }
  static void PlayHaptic_Warning(platform::Engine& e) { Play(e, platform::HapticPreset::Warning); }
  static void PlayHaptic_Failure(platform::Engine& e) { Play(e, platform::HapticPreset::Failure); }
  static void PlayHaptic_RigidImpact(platform::Engine& e) { Play(e, platform::HapticPreset::RigidImpact); }
  static void PlayHaptic_LightImpact(platform::Engine& e) { Play(e, platform::HapticPreset::LightImpact); }
  static void PlayHaptic_MediumImpact(platform::Engine& e) { Play(e, platform::HapticPreset::MediumImpact); }
  static void PlayHaptic_HeavyImpact(platform::Engine& e) { Play(e, platform::HapticPreset::HeavyImpact); }

 private:
  static void Play(platform::Engine& engine, platform::HapticPreset preset);
};

}  // namespace game

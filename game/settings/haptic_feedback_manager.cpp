#include "game/settings/haptic_feedback_manager.h"

#include "platform/engine.h"

namespace game {

void HapticFeedbackManager::Play(platform::HapticPreset preset) {
  if (!platform::Engine::HasCurrent()) return;
  if (platform::Haptics* haptics = platform::Engine::Current().Service<platform::Haptics>()) haptics->Play(preset);
}

}  // namespace game

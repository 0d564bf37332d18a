/*
 * Looks the haptics service up on each call; an engine without one plays nothing.
 */
#include "game/settings/haptic_feedback_manager.h"

#include "platform/core/engine.h"

namespace game {

void HapticFeedbackManager::Play(platform::Engine& engine, platform::HapticPreset preset) {
  if (platform::Haptics* haptics = engine.Service<platform::Haptics>()) haptics->Play(preset);
}

}  // namespace game

/*
 * Plays haptic presets as timed motor pulses on the attached controllers. Play looks up the
 * preset's pulses, starts those without a delay and queues the rest with their due time in SDL
 * ticks. Update must run regularly to start queued pulses, so their timing is as fine as the calls
 * to it.
 */
#include "platform/sdl/sdl_haptics.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

Uint16 Motor(float v) { return static_cast<Uint16>(std::lround(Clamp01(v) * 65535.0f)); }

}  // namespace

Rumble RumbleOf(HapticPreset preset) {
  // Each pulse reads delay, low motor, high motor, duration. Delays count from the preset's start:
  // Success runs 0 to 60 ms, rests 50 ms, then runs 110 to 200 ms.
  switch (preset) {
    case HapticPreset::Selection: return {{{{0, 0.0f, 0.35f, 25}}}, 1};
    case HapticPreset::LightImpact: return {{{{0, 0.15f, 0.45f, 35}}}, 1};
    case HapticPreset::MediumImpact: return {{{{0, 0.45f, 0.60f, 50}}}, 1};
    case HapticPreset::HeavyImpact: return {{{{0, 0.85f, 0.70f, 70}}}, 1};
    case HapticPreset::RigidImpact: return {{{{0, 0.30f, 1.00f, 30}}}, 1};
    case HapticPreset::Success: return {{{{0, 0.30f, 0.60f, 60}, {110, 0.55f, 0.90f, 90}}}, 2};
    case HapticPreset::Warning: return {{{{0, 0.60f, 0.40f, 90}, {160, 0.60f, 0.40f, 90}}}, 2};
    case HapticPreset::Failure: return {{{{0, 0.80f, 0.30f, 80}, {120, 0.80f, 0.30f, 80}, {240, 1.00f, 0.40f, 160}}}, 3};
  }
  return {};
}

void SdlHaptics::Play(HapticPreset preset) {
  if (!enabled_ || quiet || pads_.count() == 0) return;
  const Rumble r = RumbleOf(preset);
  const Uint32 now = SDL_GetTicks();
  for (int i = 0; i < r.count; ++i) {
    const RumblePulse& p = r.pulses[static_cast<std::size_t>(i)];
    if (p.delayMs <= 0) Pulse(p);
    else pending_.push_back({now + static_cast<Uint32>(p.delayMs), p});
  }
}

void SdlHaptics::Pulse(const RumblePulse& p) {
  for (SDL_GameController* pad : pads_.pads())
    SDL_GameControllerRumble(pad, Motor(p.low), Motor(p.high), static_cast<Uint32>(std::max(p.durationMs, 0)));
}

void SdlHaptics::Stop() {
  // The queue is emptied too, or a later Update would start the rumble again.
  pending_.clear();
  for (SDL_GameController* pad : pads_.pads()) SDL_GameControllerRumble(pad, 0, 0, 0);
}

void SdlHaptics::Update() {
  if (pending_.empty()) return;
  const Uint32 now = SDL_GetTicks();
  std::erase_if(pending_, [&](const Pending& p) {
    // The signed difference survives the tick counter's wrap: now 0xFFFFFFF0 and due 5 give -21,
    // so the pulse waits.
    if (static_cast<Sint32>(now - p.at) < 0) return false;
    // A pulse that falls due while haptics are off is dropped, not saved for later.
    if (enabled_) Pulse(p.pulse);
    return true;
  });
}

}  // namespace platform

#pragma once
// One named sound cue: its variants (audio sources) play strictly in turn,
// a variant is never restarted while it sounds, and an optional cool-off
// spaces two plays.
#include <vector>

#include "game/flow/ref_go_manager.h"
#include "platform/core/clock.h"
#include "platform/device/audio.h"

namespace game {

class AudioCollectionManager : public platform::Component {
 public:
  /// Least seconds between two plays; zero or less: none.
  float CoolOffTime = 0;
  /// When the last play was; -1: never played.
  platform::GameClock::Stamp LastPlayTime = -1;
  /// The variants, gathered once in the creation step: the sources on this
  /// object and its active descendants, in hierarchy order.
  std::vector<Ref<platform::AudioSource>> Audios;
  /// The variant the next play uses.
  int CurIdx = 0;

  /// Plays the cue once, or drops the request (cool-off running, or the
  /// next variant still sounding).
  void PlayAudio();

 protected:
  void Awake() override;
};

}  // namespace game

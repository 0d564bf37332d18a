/*
 * Collects the audio sources below this object and plays them in turn, one per accepted call.
 */
#include "game/settings/audio_collection_manager.h"

#include <limits>

#include "platform/core/engine.h"

namespace game {

void AudioCollectionManager::Awake() {
  std::vector<platform::AudioSource*> found;
  gameObject().GetComponentsInChildren<platform::AudioSource>(found, false);
  Audios.assign(found.begin(), found.end());
}

void AudioCollectionManager::PlayAudio() {
  if (Audios.empty()) return;  // nothing to play
  const platform::GameClock& clock = engine().clock();
  // A LastPlayTime of 0 means nothing has played yet, so the first call is never held back by the
  // cool-off.
  if (CoolOffTime > std::numeric_limits<float>::denorm_min() && LastPlayTime > 0 &&
      static_cast<float>(clock.Since(LastPlayTime)) < CoolOffTime)
    return;
  platform::AudioSource* source = Audios[static_cast<std::size_t>(CurIdx)].get();
  // While the source whose turn it is still plays, the call is dropped and the index stays.
  if (source && source->isPlaying()) return;
  if (source) source->Play();
  // Wraps round: with three sources the order is 0, 1, 2, 0. A null source is passed over silently
  // but still uses up its turn.
  CurIdx = (CurIdx + 1) % static_cast<int>(Audios.size());
  LastPlayTime = clock.Now();
}

}  // namespace game

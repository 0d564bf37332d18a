/*
 * Links sound sources to the engine's audio device, looked up anew on each call. Without a device,
 * playing and stopping do nothing.
 */
#include "platform/device/audio.h"

#include "platform/core/engine.h"

namespace platform {

AudioDevice* AudioSource::device() const { return engine().Service<AudioDevice>(); }

void AudioSource::Play() {
  if (AudioDevice* d = device(); d && clip) d->Play(*this);
}

void AudioSource::Stop() {
  if (AudioDevice* d = device()) d->Stop(*this);
}

bool AudioSource::isPlaying() const {
  const AudioDevice* d = device();
  return d && clip && d->IsPlaying(*this);
}

float AudioSource::EffectiveVolume() const {
  const AudioDevice* d = device();
  // Volume 0.5 under a listener volume of 0.5 gives 0.25; ignoring the listener gives 0.5.
  return ignoreListenerVolume || !d ? volume : volume * d->listenerVolume();
}

void AudioSource::Start() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
  if (AudioDevice* d = device()) d->Forget(*this);
}

}  // namespace platform

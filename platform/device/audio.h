#pragma once
// Module device (platform/device/): the audio and haptics devices the game
// plays through. It may use core.
//
// Audio: sources on scene objects play clips through the audio device (the
// backend: headless timing, or real sound). The device also holds the
// listener volume, the global volume that scales every source.
//
// Sources find the device through engine.Service<AudioDevice>(); without one
// they play nothing and are never playing. The device must outlive the scene.
#include <memory>
#include <string>

#include "platform/core/scene.h"

namespace platform {

class AudioSource;

/// A sound asset, shared by the sources that play it.
struct AudioClip {
  std::string name;
  float length = 0;  ///< seconds
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  /// Starts the source's clip from its beginning (a playing source restarts).
  virtual void Play(const AudioSource& source) = 0;
  virtual void Stop(const AudioSource& source) = 0;
  virtual bool IsPlaying(const AudioSource& source) const = 0;
  /// The source is being destroyed: drop everything kept for it.
  virtual void Forget(const AudioSource& source) { Stop(source); }

  /// 0..1; every source not ignoring it is heard at its volume times this.
  float listenerVolume() const { return listenerVolume_; }
  virtual void SetListenerVolume(float v) { listenerVolume_ = Clamp01(v); }

 private:
  float listenerVolume_ = 1;
};

class AudioSource : public Component {
 public:
  std::shared_ptr<const AudioClip> clip;
  float volume = 1;  ///< 0..1
  bool ignoreListenerVolume = false;
  bool loop = false;
  bool playOnAwake = false;  ///< plays when it starts

  /// Plays the clip from its beginning; without a clip nothing plays.
  void Play();
  void Stop();
  bool isPlaying() const;
  /// The volume heard: `volume`, times the listener volume unless ignored.
  float EffectiveVolume() const;

 protected:
  void Start() override;
  void OnDisable() override;  // an inactive source falls silent
  void OnDestroy() override;

 private:
  AudioDevice* device() const;
};

}  // namespace platform

#pragma once
// Sound through SDL2_mixer: each playing source has a mixer channel; a clip's
// sound is composed by the scene's code the first time it plays and kept.
// While the game clock stands still (time scale 0) every channel is paused.
// The output opens when asked (the window opens it after its first two frames):
// what plays before that waits and starts when it opens.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/clock.h"
#include "platform/device/audio.h"

struct Mix_Chunk;

namespace platform {

/// The sound of a clip: mono samples in -1..1 at `sampleRate`; empty: silence.
using ClipComposer = std::function<std::vector<float>(const AudioClip& clip, int sampleRate)>;

class SdlAudio : public AudioDevice {
 public:
  /// Silent until Open; sources played meanwhile wait for it.
  explicit SdlAudio(ClipComposer compose);
  /// Opens the sound output (loading SDL2_mixer) and starts the sources that
  /// wait. False, with `error` saying why, when there is none: the device
  /// stays silent. `note` says when the output is one that nobody hears
  /// (SDL's dummy driver). Called once.
  bool Open(std::string& error, std::string& note);
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  void Play(const AudioSource& source) override;
  void Stop(const AudioSource& source) override;
  bool IsPlaying(const AudioSource& source) const override;
  void Forget(const AudioSource& source) override;
  void SetListenerVolume(float v) override;

  /// Once a frame: channels follow their sources' volumes, and pause while
  /// `clock` stands still.
  void Update(const GameClock& clock);
  /// While true, nothing starts to sound (frames the player does not see are run).
  bool quiet = false;

  int sampleRate() const { return rate_; }
  bool paused() const { return paused_; }
  bool open() const { return mix_ != nullptr; }
  /// Open was called, whether or not the output opened.
  bool tried() const { return tried_; }
  /// Clips composed so far.
  int composedClips() const { return static_cast<int>(clips_.size()); }
  /// The mixer volume (0..128) of the channel a source plays on; -1 when it is not playing.
  int ChannelVolume(const AudioSource& source) const;

 private:
  struct Clip {
    std::vector<std::uint8_t> pcm;  // in the output's format, kept while the chunk plays it
    Mix_Chunk* chunk = nullptr;
  };
  struct Mixer;
  Clip& ClipFor(const AudioClip& clip);
  /// The channel `source` plays on, or -1.
  int ChannelOf(const AudioSource& source) const;
  void ApplyVolume(int channel);

  ClipComposer compose_;
  std::unique_ptr<Mixer> mix_;  // once the output is open
  bool tried_ = false;
  bool audioStarted_ = false;  // SDL's audio is up
  int rate_ = 0;
  int outputChannels_ = 0;
  bool paused_ = false;
  std::vector<const AudioSource*> asked_;  // played before the output opened
  std::unordered_map<std::string, Clip> clips_;
  std::vector<const AudioSource*> owners_;  // by mixer channel
  std::unordered_map<const AudioSource*, int> channels_;
};

}  // namespace platform

#pragma once
// The audio device of headless runs: no sound, only timing. A source is
// playing from its Play for its clip's length on the game clock (a looping
// one until stopped); while the clock stands still, so does the sound.
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/clock.h"
#include "platform/device/audio.h"

namespace platform {

class HeadlessAudio : public AudioDevice {
 public:
  /// `clock` must outlive the device's use.
  explicit HeadlessAudio(const GameClock& clock) : clock_(clock) {}

  void Play(const AudioSource& source) override;
  void Stop(const AudioSource& source) override;
  bool IsPlaying(const AudioSource& source) const override;
  void Forget(const AudioSource& source) override { started_.erase(&source); }

  /// Plays begun so far of clips named `clipName`.
  int PlayCount(std::string_view clipName) const;
  int TotalPlays() const { return totalPlays_; }

 private:
  const GameClock& clock_;
  std::unordered_map<const AudioSource*, double> started_;  // game clock at Play
  std::map<std::string, int, std::less<>> playsByClip_;
  int totalPlays_ = 0;
};

}  // namespace platform

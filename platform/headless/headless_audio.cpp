/*
 * Simulates playback by storing each source's start time and comparing the elapsed game time with
 * its clip's length.
 */
#include "platform/headless/headless_audio.h"

namespace platform {

void HeadlessAudio::Play(const AudioSource& source) {
  if (!source.clip) return;
  started_[&source] = clock_.TimeD();
  ++playsByClip_[source.clip->name];
  ++totalPlays_;
}

void HeadlessAudio::Stop(const AudioSource& source) { started_.erase(&source); }

bool HeadlessAudio::IsPlaying(const AudioSource& source) const {
  auto it = started_.find(&source);
  if (it == started_.end() || !source.clip) return false;
  // A 2 second clip started at 10.0 stops counting as playing at 12.0, though its entry remains.
  return source.loop || clock_.TimeD() - it->second < static_cast<double>(source.clip->length);
}

int HeadlessAudio::PlayCount(std::string_view clipName) const {
  auto it = playsByClip_.find(clipName);
  return it == playsByClip_.end() ? 0 : it->second;
}

}  // namespace platform

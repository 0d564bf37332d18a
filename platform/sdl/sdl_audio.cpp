#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {
constexpr int kRate = 44100;
constexpr int kChannels = 32;  // mixer channels at first; more when all are busy
}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(ClipComposer compose, std::string& error, std::string& note) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no sound output (") + SDL_GetError() + ")";
    return nullptr;
  }
  // Without an output SDL's audio stays up until SDL_Quit: quitting it now
  // waits for its device-watching thread (up to 0.1 s), which would hold up
  // the window's first frame.
  if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
    error = std::string("no sound output (") + Mix_GetError() + ")";
    return nullptr;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  if (format != AUDIO_S16SYS || rate <= 0 || channels <= 0) {
    error = "the sound output does not take 16-bit samples";
    Mix_CloseAudio();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver && std::strcmp(driver, "dummy") == 0) note = "sound goes to SDL's dummy audio driver: nothing is heard";
  Mix_AllocateChannels(kChannels);
  return std::unique_ptr<SdlAudio>(new SdlAudio(std::move(compose), rate, channels));
}

SdlAudio::SdlAudio(ClipComposer compose, int rate, int channels)
    : compose_(std::move(compose)), rate_(rate), outputChannels_(channels), owners_(kChannels, nullptr) {}

SdlAudio::~SdlAudio() {
  Mix_HaltChannel(-1);
  for (auto& [name, clip] : clips_)
    if (clip.chunk) Mix_FreeChunk(clip.chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SdlAudio::Clip& SdlAudio::ClipFor(const AudioClip& clip) {
  auto it = clips_.find(clip.name);
  if (it != clips_.end()) return it->second;
  Clip& c = clips_[clip.name];
  const std::vector<float> samples = compose_ ? compose_(clip, rate_) : std::vector<float>{};
  if (samples.empty()) return c;
  c.pcm.resize(samples.size() * static_cast<std::size_t>(outputChannels_) * sizeof(Sint16));
  auto* out = reinterpret_cast<Sint16*>(c.pcm.data());
  for (float s : samples) {
    const auto v = static_cast<Sint16>(std::lround(Clamp(s, -1, 1) * 32767.0f));
    for (int ch = 0; ch < outputChannels_; ++ch) *out++ = v;
  }
  c.chunk = Mix_QuickLoad_RAW(c.pcm.data(), static_cast<Uint32>(c.pcm.size()));
  return c;
}

int SdlAudio::ChannelOf(const AudioSource& source) const {
  auto it = channels_.find(&source);
  if (it == channels_.end()) return -1;
  const int ch = it->second;
  return ch >= 0 && ch < static_cast<int>(owners_.size()) && owners_[static_cast<std::size_t>(ch)] == &source ? ch : -1;
}

void SdlAudio::ApplyVolume(int channel) {
  const AudioSource* s = owners_[static_cast<std::size_t>(channel)];
  if (s) Mix_Volume(channel, static_cast<int>(std::lround(Clamp01(s->EffectiveVolume()) * MIX_MAX_VOLUME)));
}

void SdlAudio::Play(const AudioSource& source) {
  if (!source.clip) return;
  Clip& clip = ClipFor(*source.clip);
  if (const int ch = ChannelOf(source); ch >= 0) {
    Mix_HaltChannel(ch);
    owners_[static_cast<std::size_t>(ch)] = nullptr;
  }
  if (!clip.chunk) return;
  const int loops = source.loop ? -1 : 0;
  int ch = Mix_PlayChannel(-1, clip.chunk, loops);
  if (ch < 0) {  // every channel busy: make more
    Mix_AllocateChannels(static_cast<int>(owners_.size()) * 2);
    owners_.resize(owners_.size() * 2, nullptr);
    ch = Mix_PlayChannel(-1, clip.chunk, loops);
  }
  if (ch < 0 || ch >= static_cast<int>(owners_.size())) return;
  owners_[static_cast<std::size_t>(ch)] = &source;
  channels_[&source] = ch;
  ApplyVolume(ch);
  if (paused_) Mix_Pause(ch);
}

void SdlAudio::Stop(const AudioSource& source) {
  if (const int ch = ChannelOf(source); ch >= 0) {
    Mix_HaltChannel(ch);
    owners_[static_cast<std::size_t>(ch)] = nullptr;
  }
}

bool SdlAudio::IsPlaying(const AudioSource& source) const {
  const int ch = ChannelOf(source);
  return ch >= 0 && Mix_Playing(ch) != 0;  // a paused channel still counts
}

void SdlAudio::Forget(const AudioSource& source) {
  Stop(source);
  channels_.erase(&source);
}

void SdlAudio::SetListenerVolume(float v) {
  AudioDevice::SetListenerVolume(v);
  for (std::size_t ch = 0; ch < owners_.size(); ++ch) ApplyVolume(static_cast<int>(ch));
}

void SdlAudio::Update(const GameClock& clock) {
  const bool pause = clock.TimeScale() == 0;
  if (pause != paused_) {
    paused_ = pause;
    if (pause) Mix_Pause(-1);
    else Mix_Resume(-1);
  }
  for (std::size_t ch = 0; ch < owners_.size(); ++ch) ApplyVolume(static_cast<int>(ch));
}

int SdlAudio::ChannelVolume(const AudioSource& source) const {
  const int ch = ChannelOf(source);
  return ch >= 0 && Mix_Playing(ch) ? Mix_Volume(ch, -1) : -1;
}

}  // namespace platform

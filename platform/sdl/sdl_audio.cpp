/*
 * Turns play requests from audio sources into mixer channels, composing each clip's samples on
 * first use. Until Open succeeds, Play only notes the source in a waiting list, which Open replays
 * through Play once the rate, channel count and owner table are set. Two tables tie sources to
 * channels: one remembers the last channel a source was given, the other says who owns a channel
 * now, and ChannelOf trusts a pairing only when both agree. Update runs each frame to carry
 * volumes and the clock's pause over to the mixer.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/shared_library.h"

namespace platform {
namespace {
// A request only: Open reads back the rate the device really uses, and clips are composed at that
// one.
constexpr int kRate = 44100;
constexpr int kChannels = 32;  // mixer channels at first; more when all are busy
}  // namespace

// The SDL2_mixer calls the sound needs.
#define BALLPIT_MIXER_FUNCTIONS(X)                                                                              \
  X(Mix_OpenAudio) X(Mix_QuerySpec) X(Mix_CloseAudio) X(Mix_AllocateChannels) X(Mix_QuickLoad_RAW) X(Mix_FreeChunk) \
  X(Mix_PlayChannel) X(Mix_HaltChannel) X(Mix_Playing) X(Mix_Volume) X(Mix_Pause) X(Mix_Resume)
struct MixerFunctions {
  BALLPIT_LIBRARY_FUNCTIONS(BALLPIT_MIXER_FUNCTIONS)
};

/// SDL2_mixer, loaded when the output opens: the window's first frame does
/// not wait for it (nor for the codecs it brings).
struct SdlAudio::Mixer : LoadedLibrary<MixerFunctions> {
  Mixer() : LoadedLibrary("libSDL2_mixer-2.0.so.0") {}
};

SdlAudio::SdlAudio(ClipComposer compose) : compose_(std::move(compose)) {}

bool SdlAudio::Open(std::string& error, std::string& note) {
  // Set before anything can fail, so that after a failed Open, Play stops queueing sources that
  // would never start.
  tried_ = true;
  std::vector<const AudioSource*> asked;
  asked.swap(asked_);  // dropped unless the output opens
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no sound output (") + SDL_GetError() + ")";
    return false;
  }
  audioStarted_ = true;
  auto mixer = std::make_unique<Mixer>();
  if (!mixer->found()) {
    error = "no sound output (SDL2_mixer: " + mixer->error() + ")";
    return false;
  }
  // Without an output SDL's audio stays up until SDL_Quit: quitting it now
  // waits for its device-watching thread (up to 0.1 s).
  if (mixer->Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
    error = std::string("no sound output (") + Mix_GetError() + ")";
    return false;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  mixer->Mix_QuerySpec(&rate, &format, &channels);
  // ClipFor writes signed 16-bit samples, so another format would play as noise. The mixer is
  // closed here because mix_ is not set yet and the destructor would not close it.
  if (format != AUDIO_S16SYS || rate <= 0 || channels <= 0) {
    error = "the sound output does not take 16-bit samples";
    mixer->Mix_CloseAudio();
    return false;
  }
  // The driver in use, for --verbose: the dummy one plays nothing.
  const char* driver = SDL_GetCurrentAudioDriver();
  note = std::string("sound goes to SDL's ") + (driver ? driver : "unnamed") + " audio driver";
  if (driver && std::strcmp(driver, "dummy") == 0) note += ": nothing is heard";
  mixer->Mix_AllocateChannels(kChannels);
  // The replay below needs mix_, the output format and the owner table, since Play then takes its
  // normal path.
  mix_ = std::move(mixer);
  rate_ = rate;
  outputChannels_ = channels;
  owners_.assign(kChannels, nullptr);
  // What the game asked for before the output opened plays now.
  for (const AudioSource* source : asked) Play(*source);
  return true;
}

SdlAudio::~SdlAudio() {
  if (mix_) {
    // Channels halt before their chunks are freed, and the chunks go before the device closes; the
    // library itself is unloaded later, with mix_.
    mix_->Mix_HaltChannel(-1);
    for (auto& [name, clip] : clips_)
      if (clip.chunk) mix_->Mix_FreeChunk(clip.chunk);
    mix_->Mix_CloseAudio();
  }
  if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SdlAudio::Clip& SdlAudio::ClipFor(const AudioClip& clip) {
  auto it = clips_.find(clip.name);
  if (it != clips_.end()) return it->second;
  // The entry is made before composing, so a silent clip is kept with a null chunk and not
  // composed again. References into the map stay valid when it grows.
  Clip& c = clips_[clip.name];
  const std::vector<float> samples = compose_ ? compose_(clip, rate_) : std::vector<float>{};
  if (samples.empty()) return c;
  // One mono sample becomes one 16-bit value per output channel: 44100 samples in stereo take
  // 44100 * 2 * 2 = 176400 bytes.
  c.pcm.resize(samples.size() * static_cast<std::size_t>(outputChannels_) * sizeof(Sint16));
  auto* out = reinterpret_cast<Sint16*>(c.pcm.data());
  for (float s : samples) {
    // Clamping first keeps the value within 16 bits: 0.5 gives 16384, and 3.0 gives 32767.
    const auto v = static_cast<Sint16>(std::lround(Clamp(s, -1, 1) * 32767.0f));
    for (int ch = 0; ch < outputChannels_; ++ch) *out++ = v;
  }
  // The chunk points into pcm without copying it, so pcm must not be resized or freed while the
  // chunk exists.
  c.chunk = mix_->Mix_QuickLoad_RAW(c.pcm.data(), static_cast<Uint32>(c.pcm.size()));
  return c;
}

// A finished sound leaves its entry in channels_. If A ended on channel 3 and B now plays there,
// owners_[3] is B, so A gets -1 and stopping A does not cut B off.
int SdlAudio::ChannelOf(const AudioSource& source) const {
  auto it = channels_.find(&source);
  if (it == channels_.end()) return -1;
  const int ch = it->second;
  return ch >= 0 && ch < static_cast<int>(owners_.size()) && owners_[static_cast<std::size_t>(ch)] == &source ? ch : -1;
}

void SdlAudio::ApplyVolume(int channel) {
  const AudioSource* s = owners_[static_cast<std::size_t>(channel)];
  if (s) mix_->Mix_Volume(channel, static_cast<int>(std::lround(Clamp01(s->EffectiveVolume()) * MIX_MAX_VOLUME)));
}

void SdlAudio::Play(const AudioSource& source) {
  if (!source.clip || quiet) return;
  if (!mix_) {
    if (!tried_ && std::find(asked_.begin(), asked_.end(), &source) == asked_.end()) asked_.push_back(&source);
    return;
  }
  Clip& clip = ClipFor(*source.clip);
  // Playing again restarts the source: its old channel is halted first, so a source owns at most
  // one channel. This happens even if the new clip is silent.
  if (const int ch = ChannelOf(source); ch >= 0) {
    mix_->Mix_HaltChannel(ch);
    owners_[static_cast<std::size_t>(ch)] = nullptr;
  }
  if (!clip.chunk) return;
  const int loops = source.loop ? -1 : 0;
  int ch = mix_->Mix_PlayChannel(-1, clip.chunk, loops);
  if (ch < 0) {  // every channel busy: make more
    // Doubling (32 to 64) keeps owners_ the same length as the mixer's channel list, which
    // indexing by channel relies on.
    mix_->Mix_AllocateChannels(static_cast<int>(owners_.size()) * 2);
    owners_.resize(owners_.size() * 2, nullptr);
    ch = mix_->Mix_PlayChannel(-1, clip.chunk, loops);
  }
  if (ch < 0 || ch >= static_cast<int>(owners_.size())) return;
  owners_[static_cast<std::size_t>(ch)] = &source;
  channels_[&source] = ch;
  ApplyVolume(ch);
  // A sound started while the clock stands still is held at once, since Update acts only when the
  // pause state changes.
  if (paused_) mix_->Mix_Pause(ch);
}

void SdlAudio::Stop(const AudioSource& source) {
  // Also takes back a request still waiting for Open, which would otherwise dereference the
  // pointer later.
  std::erase(asked_, &source);
  if (const int ch = ChannelOf(source); ch >= 0) {
    mix_->Mix_HaltChannel(ch);
    owners_[static_cast<std::size_t>(ch)] = nullptr;
  }
}

bool SdlAudio::IsPlaying(const AudioSource& source) const {
  if (!mix_) return std::find(asked_.begin(), asked_.end(), &source) != asked_.end();
  const int ch = ChannelOf(source);
  return ch >= 0 && mix_->Mix_Playing(ch) != 0;  // a paused channel still counts
}

void SdlAudio::Forget(const AudioSource& source) {
  // Stop comes first because it finds the channel through channels_; afterwards no table holds the
  // source's address.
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
    if (mix_) (pause ? mix_->Mix_Pause : mix_->Mix_Resume)(-1);
  }
  for (std::size_t ch = 0; ch < owners_.size(); ++ch) ApplyVolume(static_cast<int>(ch));
}

int SdlAudio::ChannelVolume(const AudioSource& source) const {
  const int ch = ChannelOf(source);
  // A volume of -1 asks the mixer for the current value without changing it.
  return ch >= 0 && mix_->Mix_Playing(ch) ? mix_->Mix_Volume(ch, -1) : -1;
}

}  // namespace platform

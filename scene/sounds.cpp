// The sound cues and the music loop, synthesised from sine and noise voices.
// A cue's variants ("_1", "_2", ...) differ a little in pitch so that quick
// runs of the same cue do not sound mechanical.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/core/log.h"
#include "scene/look.h"

namespace scene {
namespace {

constexpr float kTau = 6.2831853f;

/// Noise of our own (the game's random generator is left alone).
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
  }

 private:
  std::uint32_t state_;
};

/// A buffer of samples and the voices that are added into it.
struct Track {
  Track(int rate, float seconds, bool wraps = false)
      : rate(rate), samples(static_cast<std::size_t>(std::max(1.0f, seconds * static_cast<float>(rate))), 0.0f),
        wraps(wraps) {}

  void Add(long long i, float v) {
    const long long n = static_cast<long long>(samples.size());
    if (wraps) i = ((i % n) + n) % n;  // a loop: tails continue at its start
    if (i >= 0 && i < n) samples[static_cast<std::size_t>(i)] += v;
  }
  long long At(float seconds) const { return std::llround(seconds * static_cast<float>(rate)); }

  /// A tone gliding from f0 to f1 Hz: `attack` seconds up, then an
  /// exponential fall with time constant `decay`, cut at `length`. `bright`
  /// adds the octave (0..1).
  void Tone(float start, float length, float f0, float f1, float amp, float attack, float decay, float bright = 0) {
    const long long n = At(length), first = At(start);
    const float dt = 1.0f / static_cast<float>(rate);
    // The phase turns by a rotation each sample (no sine per sample for a
    // steady pitch); the fall is a constant factor a sample.
    const float fall = std::exp(-dt / decay);
    const float turnCos = std::cos(kTau * f0 * dt), turnSin = std::sin(kTau * f0 * dt);
    float env = 1, x = 1, y = 0, phase = 0;
    for (long long k = 0; k < n; ++k) {
      const float t = static_cast<float>(k) * dt;
      float sine, cosine;
      if (f0 == f1) {
        sine = y;
        cosine = x;
        const float nx = x * turnCos - y * turnSin, ny = x * turnSin + y * turnCos;
        x = nx;
        y = ny;
        if ((k & 1023) == 1023) {  // keep it on the unit circle
          const float len = std::sqrt(x * x + y * y);
          x /= len;
          y /= len;
        }
      } else {
        phase += kTau * (f0 + (f1 - f0) * (t / length)) * dt;
        sine = std::sin(phase);
        cosine = std::cos(phase);
      }
      const float rise = attack > 0 && t < attack ? t / attack : 1;
      if (t >= attack) env *= fall;
      const float v = sine + bright * sine * cosine;  // sin 2p / 2 = sin p cos p: the octave
      Add(first + k, amp * rise * env * v);
    }
  }

  /// A burst of noise through a one-pole low-pass at `cutoff` Hz.
  void Burst(float start, float length, float amp, float decay, float cutoff, std::uint32_t seed) {
    Noise noise(seed);
    const float a = 1 - std::exp(-kTau * cutoff / static_cast<float>(rate));
    float low = 0;
    for (long long k = 0, n = At(length); k < n; ++k) {
      const float t = static_cast<float>(k) / static_cast<float>(rate);
      low += a * (noise.Next() - low);
      Add(At(start) + k, amp * std::exp(-t / decay) * low);
    }
  }

  /// Fades the first and last few milliseconds so the sound starts and ends without a click.
  std::vector<float> Finish(bool fadeEnds = true) {
    if (fadeEnds) {
      const std::size_t fade = std::min(samples.size() / 2, static_cast<std::size_t>(rate / 200));
      for (std::size_t k = 0; k < fade; ++k) {
        const float g = static_cast<float>(k) / static_cast<float>(fade);
        samples[samples.size() - 1 - k] *= g;
      }
    }
    for (float& s : samples) s = std::clamp(s, -1.0f, 1.0f);
    return std::move(samples);
  }

  int rate;
  std::vector<float> samples;
  bool wraps;
};

float Semitones(float n) { return std::pow(2.0f, n / 12.0f); }

/// Pitch of variant `v` (1-based): the first is as written, the others a little off.
float VariantPitch(int v) {
  constexpr float kSteps[] = {0, 2, 4, -2, 5, -3};
  return Semitones(kSteps[static_cast<std::size_t>(std::max(v - 1, 0)) % 6]);
}

struct Cue {
  const char* name;
  float length;  // seconds, when the clip does not say
  void (*compose)(Track&, float pitch, int variant);
};

const Cue kCues[] = {
    {"CoinCollect", 0.30f,
     [](Track& t, float p, int) {
       t.Tone(0, 0.08f, 988 * p, 988 * p, 0.35f, 0.003f, 0.05f, 0.3f);
       t.Tone(0.07f, 0.22f, 1319 * p, 1319 * p, 0.35f, 0.003f, 0.08f, 0.3f);
     }},
    {"CoinConsume", 0.30f,
     [](Track& t, float p, int) {
       t.Tone(0, 0.08f, 1319 * p, 1319 * p, 0.3f, 0.003f, 0.05f, 0.2f);
       t.Tone(0.07f, 0.22f, 880 * p, 860 * p, 0.3f, 0.003f, 0.08f, 0.2f);
     }},
    {"ConfettiPop", 0.50f,
     [](Track& t, float p, int v) {
       t.Burst(0, 0.08f, 0.6f, 0.02f, 5000, 11u + static_cast<std::uint32_t>(v));
       t.Tone(0, 0.08f, 700 * p, 180 * p, 0.45f, 0.001f, 0.03f);
       Noise sparkle(97u + static_cast<std::uint32_t>(v));
       for (int i = 0; i < 5; ++i) {
         const float at = 0.06f + 0.07f * static_cast<float>(i) + 0.02f * sparkle.Next();
         t.Tone(at, 0.12f, (2400 + 900 * sparkle.Next()) * p, (2600 + 900 * sparkle.Next()) * p, 0.08f, 0.002f, 0.04f);
       }
     }},
    {"BallDrop", 0.25f, [](Track& t, float p, int) { t.Tone(0, 0.22f, 520 * p, 240 * p, 0.3f, 0.01f, 0.09f, 0.4f); }},
    {"BallImpact", 0.20f,
     [](Track& t, float p, int) {
       t.Tone(0, 0.18f, 150 * p, 110 * p, 0.6f, 0.002f, 0.045f);
       t.Burst(0, 0.02f, 0.3f, 0.006f, 2500, 5);
     }},
    {"BallBreak", 0.25f,
     [](Track& t, float p, int v) {
       t.Tone(0, 0.10f, 320 * p, 980 * p, 0.5f, 0.002f, 0.035f, 0.3f);
       t.Burst(0, 0.05f, 0.25f, 0.012f, 6000, 31u + static_cast<std::uint32_t>(v));
       t.Tone(0.03f, 0.15f, 1500 * p, 1500 * p, 0.08f, 0.002f, 0.04f);
     }},
    {"Multiply", 0.10f, [](Track& t, float p, int) { t.Tone(0, 0.09f, 1760 * p, 1760 * p, 0.25f, 0.001f, 0.02f, 0.2f); }},
    {"Leaderboard", 0.10f, [](Track& t, float p, int) { t.Tone(0, 0.09f, 1175 * p, 1175 * p, 0.25f, 0.001f, 0.025f, 0.5f); }},
    {"RankFinalize", 0.60f,
     [](Track& t, float p, int) {
       const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
       for (int i = 0; i < 4; ++i)
         t.Tone(0.09f * static_cast<float>(i), 0.6f - 0.09f * static_cast<float>(i), notes[i] * p, notes[i] * p, 0.22f,
                0.004f, 0.16f, 0.3f);
     }},
    {"ScoreReveal", 0.40f,
     [](Track& t, float p, int) {
       t.Tone(0, 0.38f, 600 * p, 1400 * p, 0.22f, 0.02f, 0.2f, 0.3f);
       t.Tone(0.05f, 0.33f, 1200 * p, 2800 * p, 0.06f, 0.02f, 0.15f);
     }},
    {"PlayTarget", 0.50f,
     [](Track& t, float p, int) {
       // A bell: the note and a fast-fading inharmonic partial.
       for (auto [at, f] : {std::pair{0.0f, 783.99f}, std::pair{0.12f, 1046.5f}}) {
         t.Tone(at, 0.5f - at, f * p, f * p, 0.28f, 0.002f, 0.18f);
         t.Tone(at, 0.2f, f * 2.76f * p, f * 2.76f * p, 0.08f, 0.001f, 0.04f);
       }
     }},
};

/// Sixteen bars (32 seconds at 120 beats a minute) of C, A minor, F and G, two
/// bars each: a soft pad, a bass on the first and third beat, plucked eighths
/// above, a livelier pattern in the second half.
std::vector<float> Music(int rate) {
  constexpr float kBeat = 60.0f / 120;
  constexpr int kBars = 16;
  Track t(rate, kBars * 4 * kBeat, true);
  const float chords[4][3] = {{261.63f, 329.63f, 392.00f},
                              {220.00f, 261.63f, 329.63f},
                              {174.61f, 220.00f, 261.63f},
                              {196.00f, 246.94f, 293.66f}};
  for (int bar = 0; bar < kBars; ++bar) {
    const float* chord = chords[(bar / 2) % 4];
    const float start = static_cast<float>(bar) * 4 * kBeat;
    if (bar % 2 == 0)
      for (int i = 0; i < 3; ++i) t.Tone(start, 8 * kBeat + 0.6f, chord[i], chord[i], 0.07f, 0.5f, 3.0f);
    for (int beat : {0, 2})
      t.Tone(start + static_cast<float>(beat) * kBeat, kBeat * 1.5f, chord[0] / 2, chord[0] / 2, 0.22f, 0.01f, 0.35f);
    static constexpr int kPatterns[2][8] = {{0, 1, 2, 1, 0, 2, 1, 2}, {0, 2, 1, 2, 0, 1, 2, 1}};
    const int* pattern = kPatterns[bar >= kBars / 2 ? 1 : 0];
    for (int e = 0; e < 8; ++e) {
      const float f = chord[pattern[e]] * (e == 5 ? 4.0f : 2.0f);
      t.Tone(start + static_cast<float>(e) * kBeat / 2, kBeat, f, f, 0.07f, 0.004f, 0.12f, 0.2f);
    }
  }
  return t.Finish(false);  // it loops: its end runs into its start
}

/// "BallBreak_3" is the base name "BallBreak" and variant 3; a name without a number is variant 1.
std::pair<std::string_view, int> Split(std::string_view name) {
  const std::size_t us = name.rfind('_');
  if (us == std::string_view::npos || us + 1 == name.size()) return {name, 1};
  int v = 0;
  for (char c : name.substr(us + 1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return {name, 1};
    v = v * 10 + (c - '0');
  }
  return {name.substr(0, us), std::max(v, 1)};
}

bool IsMusic(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("music") != std::string::npos;
}

}  // namespace

std::vector<float> ComposeClip(const platform::AudioClip& clip, int sampleRate) {
  if (sampleRate <= 0) return {};
  if (IsMusic(clip.name)) return Music(sampleRate);
  const auto [base, variant] = Split(clip.name);
  const Cue* cue = nullptr;
  for (const Cue& c : kCues)
    if (base == c.name) cue = &c;
  Track t(sampleRate, clip.length > 0 ? clip.length : (cue ? cue->length : 0.15f));
  if (cue) {
    cue->compose(t, VariantPitch(variant), variant);
  } else {
    static std::set<std::string, std::less<>> told;
    if (told.insert(clip.name).second)
      platform::Log::Info("no sound is composed for the clip \"" + clip.name + "\"; a soft blip stands in");
    t.Tone(0, 0.12f, 880, 880, 0.2f, 0.002f, 0.03f);
  }
  return t.Finish();
}

}  // namespace scene

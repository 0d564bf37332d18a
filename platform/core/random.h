#pragma once
// The game's one shared random number generator.
//
// Algorithm (fixed; the same seed gives the same sequence on every machine):
// - state: xoshiro128** (four 32-bit words, Blackman and Vigna 2018);
// - Seed(s): the four words are the first four outputs of SplitMix32 started
//   at (uint32)s, where SplitMix32 is z += 0x9E3779B9;
//   z = (z ^ z >> 16) * 0x21F0AAAD; z = (z ^ z >> 15) * 0x735A2D97; z ^ z >> 15;
// - Int(min, max): min + floor(u * (max - min) / 2^32) for the next output u,
//   computed in 64 bits (half-open; returns min when max <= min, with no draw);
// - Float(min, max): min + (max - min) * ((u >> 8) / (2^24 - 1)), closed range;
// - InsideUnitCircle(): pairs (Float(-1, 1), Float(-1, 1)) until x*x + y*y <= 1.
// One draw is one output of the generator.
#include <cstdint>

#include "platform/core/math.h"

namespace platform {

class Random {
 public:
  explicit Random(int seed = 0) { Seed(seed); }
  void Seed(int seed);
  /// Uniform integer in [min, max).
  int Int(int min, int max);
  /// Uniform float in [min, max].
  float Float(float min, float max);
  Vec2 InsideUnitCircle();
  /// The next raw 32-bit output.
  std::uint32_t Next();
  /// Outputs drawn since the last Seed (for tests and reports).
  std::uint64_t Draws() const { return draws_; }

 private:
  std::uint32_t s_[4];
  std::uint64_t draws_ = 0;
};

}  // namespace platform

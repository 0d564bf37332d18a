/*
 * Produces a repeatable sequence from a seed: Seed fills the four state words, Next advances them,
 * and the other draws are built on Next. Any added, dropped or reordered draw shifts all later
 * results.
 */
#include "platform/core/random.h"

namespace platform {
namespace {
std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

std::uint32_t SplitMix32(std::uint32_t& z) {
  z += 0x9E3779B9u;
  std::uint32_t r = z;
  r = (r ^ (r >> 16)) * 0x21F0AAADu;
  r = (r ^ (r >> 15)) * 0x735A2D97u;
  return r ^ (r >> 15);
}
}  // namespace

void Random::Seed(int seed) {
  std::uint32_t z = static_cast<std::uint32_t>(seed);
  for (auto& w : s_) w = SplitMix32(z);
  draws_ = 0;
}

std::uint32_t Random::Next() {
  ++draws_;
  const std::uint32_t result = Rotl(s_[1] * 5, 7) * 9;
  const std::uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  return result;
}

int Random::Int(int min, int max) {
  if (max <= min) return min;
  // The widest span, 2^32 - 1, does not fit an int, hence 64 bits. For Int(10, 20) an output of
  // 2^31 gives offset 5 and result 15.
  const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
  const std::uint64_t off = (static_cast<std::uint64_t>(Next()) * range) >> 32;
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(off));
}

float Random::Float(float min, float max) {
  // A float holds 24-bit integers exactly; the largest, 16777215, gives 1.
  const float unit = static_cast<float>(Next() >> 8) / 16777215.0f;
  return min + (max - min) * unit;
}

Vec2 Random::InsideUnitCircle() {
  for (;;) {
    const float x = Float(-1, 1);
    const float y = Float(-1, 1);
    if (x * x + y * y <= 1.0f) return {x, y};
  }
}

}  // namespace platform

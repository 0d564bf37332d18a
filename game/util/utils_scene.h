#pragma once
// Scene and UI helpers.
#include <cstddef>
#include <utility>

#include "platform/engine.h"

namespace game {

class UtilsScene {
 public:
  /// Rounds to `digits` decimals (negative: tens, hundreds...), halves to even.
  static float RoundFloat(float value, int digits);

  /// In-place shuffle: for i = 0 .. n-2, swap element i with element j drawn in
  /// [i, n) from the shared generator (n - 1 draws; none for 0 or 1 elements).
  template <class List>
  static void Shuffle(List& list) {
    const int n = static_cast<int>(list.size());
    platform::Random& random = platform::Engine::Current().random();
    for (int i = 0; i < n - 1; ++i) {
      const int j = random.Int(i, n);
      auto saved = list[static_cast<std::size_t>(i)];
      list[static_cast<std::size_t>(i)] = list[static_cast<std::size_t>(j)];
      list[static_cast<std::size_t>(j)] = saved;
    }
  }
};

}  // namespace game

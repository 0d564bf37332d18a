#pragma once
// Scene and UI helpers.
#include <cstddef>
#include <string>
#include <utility>

#include "platform/random.h"

namespace platform {
class Canvas;
class Image;
class Text;
}  // namespace platform

namespace game {

class UtilsScene {
 public:
  /// A screen point in the local space of the canvas's own rectangle, through
  /// the canvas's event camera; (0, 0, 0) when it cannot be converted. z is 0.
  static platform::Vec3 GetScreenToUISpace(const platform::Canvas& canvas, platform::Vec3 screenPoint);
  /// A world point through the main camera to the screen, then as above.
  static platform::Vec3 GetWorldToUISpace(const platform::Canvas& canvas, platform::Vec3 worldPoint);
  /// Keeps the colour and takes the new alpha; nothing for a missing label or image.
  static void SetTextAlpha(platform::Text* text, float alpha);
  static void SetImageAlpha(platform::Image* image, float alpha);
  /// A star picture: the yellow sprite when earned (or in reach), else the gray one.
  static void SetStarSprite(platform::Image* star, bool yellow, const std::string& yellowSprite,
                            const std::string& graySprite);

  /// Rounds to `digits` decimals (negative: tens, hundreds...), halves to even.
  static float RoundFloat(float value, int digits);

  /// In-place shuffle: for i = 0 .. n-2, swap element i with element j drawn in
  /// [i, n) from the game's generator (n - 1 draws; none for 0 or 1 elements).
  template <class List>
  static void Shuffle(List& list, platform::Random& random) {
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n - 1; ++i) {
      const int j = random.Int(i, n);
      auto saved = list[static_cast<std::size_t>(i)];
      list[static_cast<std::size_t>(i)] = list[static_cast<std::size_t>(j)];
      list[static_cast<std::size_t>(j)] = saved;
    }
  }
};

}  // namespace game

#pragma once
// Scene and UI helpers.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/random.h"
#include "platform/core/scene.h"

namespace platform {
class Button;
class Canvas;
class Collider;
class Image;
class Renderer;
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

  /// Anchors the button over the screen area of a sprite in the world, seen
  /// through the orthographic main camera centred on the origin: centred on
  /// the sprite across, from its position up by its height times
  /// `sizeScale`, `padding` (a fraction of the width) around it.
  static void ResizeButtonWithSprite(platform::Button& button, const platform::Renderer& spriteRenderer,
                                     float sizeScale, float padding);
  /// The union of the world boxes of the active renderers on the object and
  /// below it; the empty box at the origin when there are none.
  static platform::Bounds CalculateBounds(const platform::GameObject& go);
  /// The union of the 3D colliders' boxes on the object and below it, grown
  /// from the empty box at the origin (so it holds the origin).
  static platform::Bounds CalculateBoundsWithColliders(const platform::GameObject& go);
  /// Grows `bounds` to hold each collider's box, in order.
  static void EncapsulateColliders(platform::Bounds& bounds, const std::vector<platform::Collider*>& colliders);
  /// Switches every 3D collider on the object and on its active descendants.
  static void SetCollisionDeeply(platform::GameObject& go, bool enabled);
  /// The size of a template as authored: twice the extents of its root's
  /// renderer box, or else of the union of the mesh renderers below it grown
  /// from the empty box at the origin. The template is built out of sight in
  /// `scene` to be measured, and removed at the end of the frame.
  static platform::Vec3 GetPrefabSize(const platform::Prefab& prefab, platform::Scene& scene);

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

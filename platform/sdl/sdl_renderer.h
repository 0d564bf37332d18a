#pragma once
// Draws an engine's scene with SDL2, at every frame's Render (frame step 8):
//   1. the background;
//   2. the world through the main camera: renderers by sortingOrder, then
//      farthest first (discs as shaded balls in their material's "_Color",
//      boxes, sprites as flat discs, meshes as triangle lists), then particles
//      as soft discs fading over their life, then the frame's debug lines;
//   3. every root canvas by sortingOrder (then enabling order), each in
//      hierarchy order, parents under their children: images (named sprite,
//      colour with alpha, fill amount) and text labels, placed by their
//      rectangles' screen corners, as their reveals (platform/ui/reveal.h)
//      fade, scale and move them; a hidden subtree while its reveal fades it out;
//   4. the keys' focus ring (UiSystem), its picture nine-sliced around the
//      focused control at its canvas's scale;
//   5. the overlay boxes (the window's own, in screen pixels).
// Sprites are the pictures given by name; an unknown or empty name draws a
// plain rounded rectangle. Pictures with a border are drawn nine-sliced, one
// picture pixel to a canvas unit at the corners. Filled images: horizontal
// from the left, vertical from the bottom, radial clockwise from the top.
// Text is white DejaVu Sans tinted by the label's colour, wrapped at its
// rectangle's width and aligned in it.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/render.h"
#include "platform/sdl/sprite_book.h"
#include "platform/ui/picture.h"
#include "platform/ui/ui.h"

struct SDL_Rect;

namespace platform {

class SdlWindow;
struct SdlDraw;

/// A box drawn over everything, in screen pixels (origin bottom left): what
/// the window shows of its own, such as the ad placeholders.
struct OverlayBox {
  Rect rect;
  /// The picture (a named sprite; empty: a rounded rectangle) and its colour; clear: none.
  Sprite sprite;
  Color color = Color::White();
  /// Screen pixels to a picture pixel at a nine-sliced picture's borders.
  float scale = 1;
  /// A label centred in the box, `fontSize` pixels high.
  std::string text;
  float fontSize = 0;
  Color textColor = Color::White();
};

class SdlRenderer : public EngineSystem {
 public:
  /// Adds itself to `engine`'s systems and leaves them when destroyed, so it
  /// must go while the engine lives. `fontPath` empty: no text (`fontError`
  /// says why). The window and the sprites must outlive the renderer.
  SdlRenderer(Engine& engine, SdlWindow& window, const SpriteBook& sprites, const std::string& fontPath);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  /// Draws the frame unless drawing is off; keeps the frame's debug lines
  /// for Draw and clears them.
  void Render() override;
  /// Draws the scene as it stands, with the last frame's debug lines. A
  /// frame the same as the one drawn last is not drawn again: false.
  bool Draw();
  /// The last Render drew a new picture (the window shows it then).
  bool frameChanged() const { return changed_; }
  /// Where the last frame drawn differs from the one before (pixels, y
  /// down): what the window must show again.
  const std::vector<SDL_Rect>& changedRects() const;
  /// The next frame is drawn even if it is the same (the window was uncovered).
  void Invalidate() { invalid_ = true; }
  /// Off: frames are not drawn (a screenshot run draws only its last; a
  /// minimised window none). Turning it on draws the next frame.
  void SetDrawing(bool on) {
    if (on && !drawing_) invalid_ = true;
    drawing_ = on;
  }
  bool drawing() const { return drawing_; }

  /// Why text is not drawn; empty when it is.
  const std::string& fontError() const { return fontError_; }
  /// Drawn over the canvases every frame, in this order, until changed.
  std::vector<OverlayBox> overlay;
  /// Background gradient, top and bottom of the screen: a night sky, dark
  /// enough that a ball of any colour held in front of it stands out (3:1).
  Color backgroundTop{0.10f, 0.13f, 0.22f, 1};
  Color backgroundBottom{0.06f, 0.08f, 0.15f, 1};

 private:
  Engine& engine_;
  std::string fontError_;  // before draw_, whose text cache writes it as it is made
  std::unique_ptr<SdlDraw> draw_;
  std::vector<DebugDraw::Line> lines_;
  bool drawing_ = true;
  bool changed_ = false;
  bool invalid_ = true;
};

}  // namespace platform

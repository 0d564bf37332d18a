#pragma once
// Module ui (platform/ui/): the UI toolkit, its animator, pictures, particles
// and the camera. It may use core.
//
// The UI toolkit: canvases, UI rectangles, images, text labels, buttons, the
// screen-point conversions, and the system that lays canvases out, dispatches
// pointer clicks and advances animators (platform/ui/animator.h).
//
// Layout. A UI rectangle (RectTransform) lives in its parent rectangle's local
// space, in canvas units, y up, origin at the parent's pivot. Its anchors are
// fractions of the parent rectangle; its size is the anchors' span of the
// parent plus sizeDelta; anchoredPosition is its pivot's offset from the
// anchor reference point (the anchors' box at the pivot's fraction). The pivot
// point is the object's transform local position, so the transform stays the
// truth of where an object is (the pool and SetParent keep working), and scale
// and rotation are the transform's. When a rectangle's size changes, the
// rectangles below it keep their anchored positions (they stay on their anchors).
//
// Canvases. A root canvas (one with no canvas above it) places its rectangle
// at every frame begin and when enabled:
// - ScreenSpaceOverlay: the world is the screen, one unit a pixel;
// - ScreenSpaceCamera: on a plane `planeDistance` in front of `worldCamera`,
//   filling its view, so a UI object's world position is a world point that
//   camera shows where the UI is drawn (without a camera: as the overlay);
// - WorldSpace: where and as large as the scene put it.
// In the two screen modes the canvas is the screen size divided by the scale
// factor, which follows the reference resolution (blending the width and
// height ratios, or Expand: the whole reference fits, and the canvas grows in
// the other direction). A root canvas should be a root object (its scale is
// set as a local scale). A CanvasFill keeps its rectangle over the whole root
// canvas, whatever its parent's size.
//
// Text. With TextMetrics provided (an engine service), a label is drawn at
// its font size or smaller, so that it fits its rectangle on one line.
//
// Clicks. In frame step 2 the UiSystem hit-tests the frame's pointer events
// (touches and the primary mouse button). The hit is the topmost raycast
// target under the point: an active object with a RectTransform that holds the
// point and carries an enabled Graphic with raycastTarget or an enabled
// PointerClickHandler. Topmost is drawn last: canvases by sortingOrder, then
// their enabling order; within a canvas in hierarchy order, children over their
// parent, later siblings over earlier ones. The press goes to the nearest enabled
// handler on the hit object or its ancestors; a down and then an up over the same
// handler, while it takes clicks, is a click. A raycast target without a handler
// takes the press and clicks nothing (a panel blocks what lies under it).
// A touch (or mouse press) that begins on a raycast target belongs to the UI
// until that pointer goes down again: OwnsPointer tells the game to leave it.
//
// Keys and gamepads. While a FocusScope is shown, the topmost one (drawn
// last) has the keys: the arrow keys and the d-pad move its focus to the
// nearest control in that direction, Enter or the south button clicks the
// focused control, and Escape or the east button raises its onBack. Only the
// controls a touch could reach are focused: ones that take clicks, whose
// centre a touch would bring to them (not under an open pop-up). A ring is
// drawn around the focused control; a press of the mouse or a touch hides it,
// the next arrow or d-pad press shows it again (without moving).
//
// The UiSystem is made where the engine is made (app::Game); without one,
// canvases are placed only when enabled or refreshed, and nothing is clicked
// or animated.
#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/enabled_list.h"
#include "platform/core/event.h"
#include "platform/core/scene.h"
#include "platform/ui/animator.h"
#include "platform/ui/camera.h"
#include "platform/ui/pointer.h"

namespace platform {

class Canvas;

/// An axis-aligned rectangle: lower-left corner and size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  /// Edges included.
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  bool operator==(const Rect&) const = default;
};

/// A UI rectangle: anchors, pivot, anchored position and size (see the top).
class RectTransform : public Component {
 public:
  Vec2 anchorMin() const { return anchorMin_; }
  Vec2 anchorMax() const { return anchorMax_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 sizeDelta() const { return sizeDelta_; }
  void SetAnchorMin(Vec2 a) { SetLayout(a, anchorMax_, pivot_, sizeDelta_); }
  void SetAnchorMax(Vec2 a) { SetLayout(anchorMin_, a, pivot_, sizeDelta_); }
  void SetAnchors(Vec2 min, Vec2 max) { SetLayout(min, max, pivot_, sizeDelta_); }
  void SetPivot(Vec2 p) { SetLayout(anchorMin_, anchorMax_, p, sizeDelta_); }
  void SetSizeDelta(Vec2 s) { SetLayout(anchorMin_, anchorMax_, pivot_, s); }
  /// All four at once; this rectangle and those below keep their anchored positions.
  void SetLayout(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 sizeDelta);

  /// The pivot's offset from the anchor reference point, in the parent's units.
  Vec2 anchoredPosition() const;
  void SetAnchoredPosition(Vec2 p);

  /// Width and height in its own units (before the transform's scale).
  Vec2 size() const;
  /// The size and the anchored placing within a parent rectangle already
  /// known (none: no parent rectangle), for a layout placing its children.
  Vec2 SizeIn(const Rect* parent) const;
  void SetAnchoredPositionIn(const Rect* parent, Vec2 p);
  /// The rectangle in its own local space (origin at the pivot).
  Rect rect() const;
  /// The rectangle in the parent's local space (ignoring its own scale and rotation).
  Rect rectInParent() const;
  /// World corners: bottom left, top left, top right, bottom right.
  std::array<Vec3, 4> GetWorldCorners() const;
  /// The same corners as screen points, through the canvas's event camera.
  std::array<Vec2, 4> GetScreenCorners() const;

  /// The RectTransform of the parent object, if it has one.
  RectTransform* parentRect() const;
  /// The nearest canvas on this object or above it, and the outermost one.
  Canvas* canvas() const;
  Canvas* rootCanvas() const;

 private:
  Vec2 AnchorReference() const;
  Vec2 AnchorReferenceIn(const Rect* parent) const;
  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 sizeDelta_{100, 100};
  // The parent's rectangle as last found, and the parent it was found on.
  mutable Ref<RectTransform> parentRect_;
  mutable const GameObject* parentRectOf_ = nullptr;
};

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand };

/// A component's own object's rectangle, looked for until found: components
/// stay on their object while it lives and keep the order they were added
/// in, so the first one found stays the first.
class OwnRect {
 public:
  RectTransform* Get(const Component& owner) const {
    if (!rect_) rect_ = owner.GetComponent<RectTransform>();
    assert(rect_ == owner.GetComponent<RectTransform>() && "a kept rectangle is no longer its object's first");
    return rect_;
  }

 private:
  mutable RectTransform* rect_ = nullptr;
};

/// A UI surface. Needs a RectTransform on its object (added when missing).
class Canvas : public ListedWhileEnabled<Canvas> {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  /// The camera of ScreenSpaceCamera, and of WorldSpace hit tests (none: the main camera).
  Ref<Camera> worldCamera;
  /// World units in front of the camera (ScreenSpaceCamera).
  float planeDistance = 10;
  /// The screen size the UI is authored for; a zero side: one canvas unit a pixel.
  Vec2 referenceResolution{1080, 1920};
  /// MatchWidthOrHeight: by matchWidthOrHeight; Expand: the smaller of the
  /// width and height ratios, so the whole reference resolution is in view.
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  /// 0 scales with the screen width, 1 with its height, between: a geometric blend.
  float matchWidthOrHeight = 0;
  /// Draw order among root canvases; higher is drawn later (on top).
  int sortingOrder = 0;

  /// Screen pixels per canvas unit (1 in WorldSpace).
  float scaleFactor() const;
  bool isRootCanvas() const;
  Canvas* rootCanvas() const;
  RectTransform* rectTransform() const { return rect_.Get(*this); }
  /// The camera through which screen points meet this canvas: none for the
  /// overlay (or a camera mode without camera), the world camera or main
  /// camera in WorldSpace. Of the root canvas for a nested one.
  Camera* eventCamera() const;
  /// Places a root canvas for the current screen and camera (the UiSystem
  /// does so at every frame begin). Nothing for a nested or WorldSpace canvas.
  void Refresh();

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  OwnRect rect_;
};

/// Keeps its object's rectangle over the whole root canvas (the window, in
/// the screen modes), whatever its parent's size: backdrops and the shades
/// behind pop-ups. Placed when enabled and at every frame begin.
class CanvasFill : public ListedWhileEnabled<CanvasFill> {
 public:
  void Fit();

 protected:
  void OnEnable() override;
};

/// Lays its active children out in a row: side by side at their own widths,
/// `spacing` apart, the row centred in its rectangle, each child centred
/// vertically. Placed when enabled and before each frame's clicks and drawing,
/// so a row whose shown items change stays centred.
class HorizontalLayout : public ListedWhileEnabled<HorizontalLayout> {
 public:
  float spacing = 0;
  void Arrange();

 protected:
  void OnEnable() override;

 private:
  std::vector<std::pair<RectTransform*, Vec2>> shown_;  // the shown children's rectangles and sizes; kept to avoid reallocating
  OwnRect rect_;
};

/// Widths of text as the renderer's font draws it, as an engine service, so
/// labels fit their rectangles in headless runs too.
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  /// Width of `text` on one line at `fontSize`, in the units of the size.
  virtual float Width(std::string_view text, float fontSize) const = 0;
  /// Height of a line at `fontSize`; 0 when no font is known (nothing is measured).
  virtual float LineHeight(float fontSize) const = 0;
};

/// A drawn UI element: its colour and whether it takes pointer presses.
class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
};

/// Sprites are named; backends map names to pictures.
using Sprite = std::string;

/// A picture, whole or partly filled (progress bars, radial timers).
class Image : public Graphic {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };

  Sprite sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  /// Filled images: the drawn part, 0..1.
  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float f) { fillAmount_ = Clamp01(f); }

 private:
  float fillAmount_ = 1;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

/// A text label. Labels take no presses unless asked (they often lie over buttons).
class Text : public Graphic {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  float fontSize = 36;
  TextAnchor alignment = TextAnchor::MiddleCenter;

  /// The size it is drawn at: fontSize, or less so that the text fits its
  /// rectangle on one line; fontSize without TextMetrics.
  float DrawnFontSize() const;
  /// The text is drawn on one line inside its rectangle; false when unknown
  /// (no TextMetrics).
  bool Fits() const;
  /// The part of its rectangle the text is drawn on, in fractions of the
  /// rectangle from its lower-left corner: its one line where it is aligned
  /// when it fits, else the whole rectangle.
  Rect DrawnArea() const;

 private:
  void Measure() const;
  // The last measure, redone when the text, size or rectangle change.
  mutable std::string measuredText_;
  mutable Vec2 measuredRect_{-1, -1};
  mutable float measuredSize_ = -1;
  mutable float drawnSize_ = 0;
  mutable Vec2 drawnText_;  // the line's width and height at drawnSize_
  mutable bool fits_ = false;
};

/// A button: raises onClick when clicked while interactable.
class Button : public Component, public PointerClickHandler {
 public:
  bool interactable = true;
  Event<> onClick;

  bool TakesClicks() const override { return isActiveAndEnabled() && interactable; }
  /// Centre of its rectangle on the screen; none off screen or behind the camera.
  std::optional<Vec2> ScreenCentre() const override;
  void OnPointerClick() override;
};

/// A screen or pop-up whose controls keys and gamepads move between (see the
/// top). Each time it shows, its focus starts on `firstFocus` when that can be
/// focused, else on its first control in hierarchy order.
class FocusScope : public ListedWhileEnabled<FocusScope> {
 public:
  /// The object whose control is focused first.
  Ref<GameObject> firstFocus;
  /// Escape or the east button while this scope has the keys (closing a pop-up).
  Event<> onBack;

 protected:
  void OnEnable() override;

 private:
  friend class UiSystem;
  Ref<Component> focus_;  // the focused control's click handler
};

/// Conversions between screen points and UI rectangles. `camera` is the
/// canvas's event camera; nullptr means the overlay, whose world is the screen.
struct RectTransformUtility {
  /// The point of `rect`'s plane under `screenPoint`, in `rect`'s local space
  /// (origin at its pivot). False, with (0, 0), when the plane is edge-on or
  /// behind the camera. The point need not lie inside the rectangle.
  static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screenPoint, const Camera* camera,
                                                 Vec2& localPoint);
  /// The same point in world space.
  static bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vec2 screenPoint, const Camera* camera,
                                                 Vec3& worldPoint);
  static bool RectangleContainsScreenPoint(const RectTransform& rect, Vec2 screenPoint, const Camera* camera);
  static Vec2 WorldToScreenPoint(const Camera* camera, Vec3 world);
};

/// Lays out root canvases, dispatches pointer clicks and advances animators,
/// in that order, at every frame begin. Made with its engine; it adds itself to
/// the engine's systems and services and removes itself when destroyed, so it
/// must be destroyed while the engine lives.
class UiSystem : public EngineSystem {
 public:
  explicit UiSystem(Engine& engine);
  ~UiSystem() override;
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  void FrameBegin() override;
  /// Places canvas fills and rows again for what the frame enabled.
  void Render() override;

  /// The topmost raycast target under a screen point, or nullptr (the pointer is over no UI).
  GameObject* Raycast(Vec2 screenPoint);
  /// The handler a press at `screenPoint` goes to, or nullptr; it may not take clicks.
  PointerClickHandler* HandlerAt(Vec2 screenPoint);
  /// The pointer (a finger id, or PointerEvent::kMouse) went down last on a
  /// raycast target: its presses, moves and release belong to the UI.
  bool OwnsPointer(int pointerId) const;

  /// The control the focus ring is around now; nullptr while the ring is
  /// hidden or no shown scope has a control to focus.
  Component* FocusedControl();
  /// Where the ring is drawn: the focused control's screen rectangle grown
  /// by focusRingMargin canvas units, and its canvas's pixels per unit.
  struct FocusRing {
    Rect rect;
    float pixelsPerUnit = 1;
  };
  std::optional<FocusRing> FocusRingNow();
  /// The ring's picture (nine-sliced at the canvas's scale) and how far it
  /// lies outside the control, in canvas units.
  Sprite focusRingSprite = "focus_ring";
  float focusRingMargin = 20;

 private:
  struct Focusable {
    Component* control;
    Vec2 centre;
  };
  void SortCanvases();
  void PlaceFillsAndRows();
  void DispatchPointerEvents();
  /// The handler on `hit` or its nearest ancestor that has a live one.
  static PointerClickHandler* HandlerOn(GameObject* hit);
  void Click(PointerClickHandler& handler);
  void FollowKeys();
  FocusScope* TopScope();
  void CollectFocusables(GameObject& o);
  /// The scope's focus, set to its first control when it has none that can be focused.
  Component* ResolveFocus(FocusScope& scope);
  void MoveFocus(FocusScope& scope, Vec2 direction);
  Engine& engine_;
  std::vector<Focusable> focusables_;  // of the scope resolved last; kept to avoid reallocating
  bool ringShown_ = true;
  std::vector<Canvas*> canvases_;  // root canvases of this engine, in draw order; kept to avoid reallocating
  Ref<Component> pressed_;         // the handler under the last press
  std::uint64_t ownedTouches_ = 0;  // bit i: finger i is the UI's
  bool ownedMouse_ = false;
};

}  // namespace platform

#pragma once
// Small builders for authoring UI: rectangles, pictures, labels, animated
// buttons and the pop animation, so the screens read as layouts.
#include <functional>
#include <string>

#include "game/util/widgets.h"
#include "platform/ui/ui.h"

namespace scene::ui {

using platform::Color;
using platform::GameObject;
using platform::Vec2;

/// The screens' palette. Panels are opaque, so nothing of the field crosses
/// their text; buttons are dark enough for white captions (4.5:1).
inline constexpr Color kPanel{0.12f, 0.14f, 0.22f, 1};
inline constexpr Color kBackdrop{0.16f, 0.20f, 0.33f, 1};
inline constexpr Color kAccent{1.0f, 0.78f, 0.25f, 1};
inline constexpr Color kMuted{0.75f, 0.78f, 0.86f, 1};
inline constexpr Color kInk{0.09f, 0.07f, 0.04f, 1};
inline constexpr Color kButton{0.13f, 0.40f, 0.80f, 1};
inline constexpr Color kGo{0.12f, 0.52f, 0.22f, 1};
inline constexpr Color kShade{0, 0, 0, 0.55f};

/// Anchors by name.
inline constexpr Vec2 kTop{0.5f, 1}, kTopLeft{0, 1}, kTopRight{1, 1}, kBottom{0.5f, 0}, kCentre{0.5f, 0.5f};

/// Where a rectangle sits in its parent: anchors, pivot, anchored position, size.
struct Box {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position{};
  Vec2 size{100, 100};
};

/// A fixed-size box at `position` from the parent's point `anchor` (fractions).
inline Box At(Vec2 anchor, Vec2 position, Vec2 size) { return {anchor, anchor, {0.5f, 0.5f}, position, size}; }
/// A box filling the parent, inset by `margin` canvas units.
inline Box Fill(float margin = 0) { return {{0, 0}, {1, 1}, {0.5f, 0.5f}, {}, {-2 * margin, -2 * margin}}; }

/// The top strip of a screen, `height` units tall, as wide as its parent.
inline Box TopStrip(float height) { return {{0, 1}, {1, 1}, {0.5f, 1}, {}, {0, height}}; }

/// A rectangle object under `parent`.
GameObject& Rect(GameObject& parent, const std::string& name, const Box& box);
/// A rectangle with a picture.
platform::Image& Picture(GameObject& parent, const std::string& name, const Box& box, const std::string& sprite,
                         Color color = Color::White());
/// A rectangle with a text label.
platform::Text& Label(GameObject& parent, const std::string& name, const Box& box, const std::string& text,
                      float fontSize, Color color = Color::White());
/// A picture over the whole window (whatever its parent's size) that takes presses.
platform::Image& Backdrop(GameObject& parent, const std::string& name, Color color);
/// Turns off the presses of every picture under `o` (decoration a drag may start on).
void Decoration(GameObject& o);
/// A pop-up: under `parent`, a shade over the window that closes it when
/// tapped (`close`) and blocks what lies under it, and its panel; the keys
/// move between its controls, and Escape or the east button closes it too.
/// Returns the pop-up's root (shown and hidden as one) and fills `panel`.
GameObject& PopUp(GameObject& parent, const std::string& name, const Box& box, std::function<void()> close,
                  GameObject*& panel);
/// Adds the pop animation behind the trigger `trigger` ("TriggerPop", "Pressed").
platform::Animator& AddPop(GameObject& o, const std::string& trigger = "TriggerPop", float peak = 1.3f);
/// An animated button: a face picture, an optional caption, the press pop, and
/// `action` bound to its click.
game::AnimatedButton& Button(GameObject& parent, const std::string& name, const Box& box, const std::string& sprite,
                             const std::string& caption, std::function<void()> action, Color color = Color::White());

}  // namespace scene::ui

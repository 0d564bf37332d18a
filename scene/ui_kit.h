#pragma once
// Small builders for authoring UI: rectangles, pictures, labels, animated
// buttons and the pop animation, so the screens read as layouts.
#include <functional>
#include <string>

#include "game/util/widgets.h"
#include "platform/ui.h"

namespace scene::ui {

using platform::Color;
using platform::GameObject;
using platform::Vec2;

/// The screens' palette.
inline constexpr Color kPanel{0.12f, 0.14f, 0.22f, 0.96f};
inline constexpr Color kAccent{1.0f, 0.78f, 0.25f, 1};
inline constexpr Color kMuted{0.75f, 0.78f, 0.86f, 1};
inline constexpr Color kButton{0.24f, 0.55f, 0.95f, 1};
inline constexpr Color kGo{0.30f, 0.78f, 0.40f, 1};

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

/// A rectangle object under `parent`.
GameObject& Rect(GameObject& parent, const std::string& name, const Box& box);
/// A rectangle with a picture.
platform::Image& Picture(GameObject& parent, const std::string& name, const Box& box, const std::string& sprite,
                         Color color = Color::White());
/// A rectangle with a text label.
platform::Text& Label(GameObject& parent, const std::string& name, const Box& box, const std::string& text,
                      float fontSize, Color color = Color::White());
/// Adds the pop animation behind the trigger `trigger` ("TriggerPop", "Pressed").
platform::Animator& AddPop(GameObject& o, const std::string& trigger = "TriggerPop", float peak = 1.3f);
/// An animated button: a face picture, an optional caption, the press pop, and
/// `action` bound to its click.
game::AnimatedButton& Button(GameObject& parent, const std::string& name, const Box& box, const std::string& sprite,
                             const std::string& caption, std::function<void()> action, Color color = Color::White());

}  // namespace scene::ui

/*
 * Builds the screens' UI out of small layers: Rect makes a child object with its layout, Picture
 * and Label each put one component on such a rectangle, and Backdrop, Button and PopUp start from
 * Picture. Every builder attaches its objects under the parent it is given and hands back a
 * reference, so a caller can go on changing what was built.
 */
#include "scene/ui_kit.h"

#include "platform/ui/reveal.h"

namespace scene::ui {

GameObject& Rect(GameObject& parent, const std::string& name, const Box& box) {
  GameObject& o = parent.scene().CreateObject(name, &parent);
  auto& rect = o.AddComponent<platform::RectTransform>();
  rect.SetLayout(box.anchorMin, box.anchorMax, box.pivot, box.size);
  rect.SetAnchoredPosition(box.position);
  return o;
}

platform::Image& Picture(GameObject& parent, const std::string& name, const Box& box, const std::string& sprite,
                         Color color) {
  auto& img = Rect(parent, name, box).AddComponent<platform::Image>();
  img.sprite = sprite;
  img.color = color;
  return img;
}

platform::Text& Label(GameObject& parent, const std::string& name, const Box& box, const std::string& text,
                      float fontSize, Color color) {
  auto& label = Rect(parent, name, box).AddComponent<platform::Text>();
  label.text = text;
  label.fontSize = fontSize;
  label.color = color;
  return label;
}

platform::Image& Backdrop(GameObject& parent, const std::string& name, Color color) {
  platform::Image& img = Picture(parent, name, Fill(), "fill", color);
  img.gameObject().AddComponent<platform::CanvasFill>();
  return img;
}

// Reaches only the images that exist at the time of the call, so it has to run after the
// decoration is built.
void Decoration(GameObject& o) {
  std::vector<platform::Image*> images;
  o.GetComponentsInChildren<platform::Image>(images, true);
  for (platform::Image* img : images) img->raycastTarget = false;
}

GameObject& PopUp(GameObject& parent, const std::string& name, const Box& box, std::function<void()> close,
                  GameObject*& panel) {
  GameObject& root = Rect(parent, name, Fill());
  // `close` is copied here and moved into the shade's click below; swapping the two would bind an
  // emptied function.
  root.AddComponent<platform::FocusScope>().onBack.Add(close);
  auto& shade = Backdrop(root, "Shade", kShade).gameObject().AddComponent<platform::Button>();
  shade.onClick.Add(std::move(close));
  panel = &Picture(root, "Panel", box, "panel", kPanel).gameObject();
  // The shade fades in and out, the panel grows to its size and shrinks back.
  root.AddComponent<platform::Reveal>();
  auto& grow = panel->AddComponent<platform::Reveal>();
  // Alpha starts at full, so the panel itself only scales, from 85% up.
  grow.fromAlpha = 1;
  grow.fromScale = 0.85f;
  return root;
}

platform::Animator& AddPop(GameObject& o, const std::string& trigger, float peak) {
  auto& animator = o.AddComponent<platform::Animator>();
  platform::AnimatorState idle;
  idle.name = "idle";
  animator.AddState(idle);
  platform::AnimatorState pop;
  pop.name = "pop";
  pop.length = 0.2f;
  pop.next = "idle";
  // The last key falls on `length` and returns to scale 1, so going back to idle makes no jump. A
  // peak of 0.9 dips instead of swelling.
  pop.scale = platform::AnimationCurve{{0, 1, 0, 0}, {0.1f, peak, 0, 0}, {0.2f, 1, 0, 0}};
  animator.AddState(pop);
  animator.AddTransition(trigger, "pop");
  return animator;
}

game::AnimatedButton& Button(GameObject& parent, const std::string& name, const Box& box, const std::string& sprite,
                             const std::string& caption, std::function<void()> action, Color color) {
  platform::Image& face = Picture(parent, name, box, sprite, color);
  GameObject& o = face.gameObject();
  AddPop(o, "Pressed", 0.9f);
  auto& button = o.AddComponent<game::AnimatedButton>();
  button.ButtonImg = face;
  // An empty action is left out, since calling an empty std::function throws.
  if (action) button.onClick().Add(std::move(action));
  // The caption is 40% of the box's height, so a box 100 high gets size 40. This needs a
  // fixed-height box: in a stretched one size.y is an inset, and Fill() would give 0.
  if (!caption.empty()) Label(o, name + "Caption", Fill(), caption, box.size.y * 0.4f, Color::White());
  return button;
}

}  // namespace scene::ui

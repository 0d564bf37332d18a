#pragma once
// Small scene behaviours: the animated button and four helpers placed on
// scene objects by the authored screens.
#include <optional>
#include <vector>

#include "game/flow/ref_go_manager.h"
#include "platform/core/event.h"
#include "platform/ui/pointer.h"

namespace platform {
class Camera;
class Image;
class MeshFilter;
}  // namespace platform

namespace game {

/// Shows every object (none skipped) at once and hides them again, so that
/// the engine's lists of shown things have room for all of them before play.
void ShowAndHideAll(const std::vector<platform::GameObject*>& objects);

/// A button that plays its press, fires its action 0.1 s later and ignores
/// clicks for 0.5 s after one.
class AnimatedButton : public platform::Component, public platform::PointerClickHandler {
 public:
  using ButtonClickedEvent = platform::Event<>;

  Ref<platform::Image> ButtonImg;
  bool interactable = true;
  ButtonClickedEvent m_onClick;
  Ref<platform::Animator> animator;
  bool blockInput = false;

  ButtonClickedEvent& onClick() { return m_onClick; }
  /// Plays the press and fires the action, without the click checks.
  void Press();
  void SetAlpha(float alpha);
  /// Takes clicks and the keys' focus, or not; a button that does not is
  /// drawn dimmed, so that it does not look like one that works.
  void SetInteractable(bool on);
  static constexpr float DisabledAlpha = 0.3f;

  bool TakesClicks() const override { return isActiveAndEnabled() && interactable; }
  std::optional<platform::Vec2> ScreenCentre() const override;
  void OnPointerClick() override;

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  platform::Task ClickAfterDelay();
  platform::Task UnblockAfterDelay();
};

/// Removes its object a fixed time after it starts.
class DestroySelfAfterDelay : public platform::Component {
 public:
  float DelayTillDestroy = 2.0f;

 protected:
  void Start() override;
};

/// Hides every mesh under its object when it starts.
class HideAllMeshes : public platform::Component {
 protected:
  void Start() override;
};

/// Keeps a world-space canvas turned towards the main camera.
class LookAtMainCamera : public platform::Component {
 public:
  Ref<platform::Camera> MainCamera;
  Ref<platform::Canvas> MainCanvas;

 protected:
  void Start() override;
  void Update() override;
};

/// Debugging aid: draws the mesh's normals as lines on every physics step.
class NormalsVisualizer : public platform::Component {
 public:
  Ref<platform::MeshFilter> CurMeshFilter;

 protected:
  void Start() override;
  void FixedUpdate() override;
};

}  // namespace game

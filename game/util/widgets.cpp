/*
 * Runs a button's press through two separate timers and gives a few scene objects their start-up
 * or repeated behaviour. An accepted click blocks further clicks, then starts the press; the
 * action is raised 0.1 s later and clicks are taken again after 0.5 s. References looked up in
 * Start are checked for null before later use.
 */
#include "game/util/widgets.h"

#include "platform/core/render.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"

namespace game {

void ShowAndHideAll(const std::vector<platform::GameObject*>& objects) {
  for (platform::GameObject* o : objects)
    if (o) o->SetActive(true);
  // A second pass, since hiding within the first loop would never have all the objects shown
  // together.
  for (platform::GameObject* o : objects)
    if (o) o->SetActive(false);
}

// ------------------------------------------------------------ animated button

void AnimatedButton::Start() { animator = GetComponent<platform::Animator>(); }

void AnimatedButton::OnEnable() {
  // Clears a block left by a click made before the button was disabled.
  blockInput = false;
  SetAlpha(interactable ? 1 : DisabledAlpha);
}

void AnimatedButton::OnDisable() { SetAlpha(0.5f); }

std::optional<platform::Vec2> AnimatedButton::ScreenCentre() const {
  const auto* rect = GetComponent<platform::RectTransform>();
  if (!rect) return std::nullopt;
  const auto corners = rect->GetScreenCorners();
  // The midpoint of opposite corners: (10, 20) and (110, 60) give (60, 40).
  return (corners[0] + corners[2]) * 0.5f;
}

void AnimatedButton::OnPointerClick() {
  // The dispatch delivers only primary-button presses and touches.
  if (!interactable || blockInput) return;
  // Set before Press, which doesn't look at this flag itself.
  blockInput = true;
  Press();
  StartTask(UnblockAfterDelay());
}

void AnimatedButton::Press() {
  if (!isActiveAndEnabled()) return;
  if (animator) animator->SetTrigger("Pressed");
  StartTask(ClickAfterDelay());
}

platform::Task AnimatedButton::ClickAfterDelay() {
  co_await platform::WaitForSeconds{0.1f};
  m_onClick.Raise();
}

platform::Task AnimatedButton::UnblockAfterDelay() {
  co_await platform::WaitForSeconds{0.5f};
  blockInput = false;
}

void AnimatedButton::SetAlpha(float alpha) {
  if (ButtonImg) ButtonImg->color.a = alpha;
}

void AnimatedButton::SetInteractable(bool on) {
  interactable = on;
  // A disabled button keeps the alpha from OnDisable; OnEnable later picks the one that matches
  // `interactable`.
  if (isActiveAndEnabled()) SetAlpha(on ? 1 : DisabledAlpha);
}

// ------------------------------------------------------------ small behaviours

void DestroySelfAfterDelay::Start() {
  Invoke([this] { scene().Destroy(gameObject()); }, DelayTillDestroy);
}

void HideAllMeshes::Start() {
  std::vector<platform::Renderer*> renderers;
  gameObject().GetComponentsInChildren<platform::Renderer>(renderers);
  for (platform::Renderer* r : renderers)
    if (r->shape == platform::Shape::Mesh) r->SetEnabled(false);
}

void LookAtMainCamera::Start() {
  MainCamera = platform::Camera::main(engine());
  MainCanvas = GetComponent<platform::Canvas>();
  if (MainCanvas) MainCanvas->worldCamera = MainCamera;
}

void LookAtMainCamera::Update() {
  if (!MainCamera || !MainCanvas) return;
  // Points from camera to canvas: a camera at z = -10 and a canvas at z = 0 give (0, 0, 10).
  const platform::Vec3 dir = transform().position() - MainCamera->transform().position();
  MainCanvas->transform().SetRotation(platform::Quat::LookRotation(dir, {0, 1, 0}));
}

void NormalsVisualizer::Start() { CurMeshFilter = GetComponent<platform::MeshFilter>(); }

void NormalsVisualizer::FixedUpdate() {
  if (!CurMeshFilter) return;
  const auto& v = CurMeshFilter->vertices;
  const auto& n = CurMeshFilter->normals;
  // The shorter list ends the loop, so a mesh without normals draws nothing.
  for (std::size_t i = 0; i < v.size() && i < n.size(); ++i) platform::DebugDraw::DrawLine(engine(), v[i], v[i] + n[i]);
}

}  // namespace game

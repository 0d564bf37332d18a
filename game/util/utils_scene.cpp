/*
 * Collects stateless helpers for rounding, coordinate conversion, transparency, button placement,
 * colliders and bounds. World points pass through the main camera to the screen and from there
 * into the canvas. The bounds methods gather components into a list and merge their boxes; they
 * differ in whether the merge starts from a real box or from the empty one at the origin.
 * GetPrefabSize also adds a temporary object to the scene and destroys it again.
 */
#include "game/util/utils_scene.h"

#include <cmath>

#include "platform/core/render.h"
#include "platform/physics/physics3d.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"

namespace game {
namespace {

// Reads the object's component list directly, so its colliders are found whether or not the object
// is active, and disabled ones are included.
void AppendOwnColliders(const platform::GameObject& go, std::vector<platform::Collider*>& out) {
  for (const auto& c : go.components())
    if (auto* collider = dynamic_cast<platform::Collider*>(c.get())) out.push_back(collider);
}

}  // namespace

// Scales by a power of ten, rounds to a whole number and scales back: 1234 with -2 digits becomes
// 12.34, then 12, then 1200.
float UtilsScene::RoundFloat(float value, int digits) {
  const float m = std::pow(10.0f, static_cast<float>(digits));
  const float x = value * m;
  const double wide = x;
  const double fraction = wide - std::trunc(wide);
  float r;
  // An exact half goes to the even neighbour: 2.5 has the even floor 2 and stays there, 3.5 has
  // the odd floor 3 and moves to 4, and -2.5 has the floor -3 and moves to -2.
  if (fraction == 0.5 || fraction == -0.5) {
    const double lower = std::floor(wide);
    r = static_cast<float>(std::fmod(lower, 2.0) == 0 ? lower : lower + 1);
  } else {
    r = x >= 0 ? std::floor(x + 0.5f) : std::ceil(x - 0.5f);
  }
  return r / m;
}

platform::Vec3 UtilsScene::GetScreenToUISpace(const platform::Canvas& canvas, platform::Vec3 screenPoint) {
  platform::Vec2 local{};
  // A canvas without a rectangle leaves local at its zero start value.
  if (const platform::RectTransform* rect = canvas.rectTransform())
    platform::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screenPoint.xy(), canvas.eventCamera(), local);
  return {local.x, local.y, 0};
}

platform::Vec3 UtilsScene::GetWorldToUISpace(const platform::Canvas& canvas, platform::Vec3 worldPoint) {
  const platform::Camera* camera = platform::Camera::main(canvas.engine());
  if (!camera) return {};
  return GetScreenToUISpace(canvas, camera->WorldToScreenPoint(worldPoint));
}

void UtilsScene::SetTextAlpha(platform::Text* text, float alpha) {
  if (text) text->color.a = alpha;
}

void UtilsScene::SetImageAlpha(platform::Image* image, float alpha) {
  if (image) image->color.a = alpha;
}

void UtilsScene::ResizeButtonWithSprite(platform::Button& button, const platform::Renderer& spriteRenderer,
                                        float sizeScale, float padding) {
  const platform::Camera* camera = platform::Camera::main(button.engine());
  auto* rect = button.GetComponent<platform::RectTransform>();
  if (!camera || !rect) return;
  // orthographicSize is half the visible height, so h and w are the full view in world units.
  const float h = 2 * camera->orthographicSize;
  const float aspect = camera->aspect();
  const float w = h * aspect;
  const platform::Vec3 p = spriteRenderer.transform().position();
  const platform::Vec2 e = spriteRenderer.halfExtents;
  // Dividing by the view size and adding 0.5 turns a world position into a 0..1 anchor: with w =
  // 5, x = 1 gives 0.7.
  const float cx = p.x / w + 0.5f;
  const float cy = p.y / h + 0.5f;
  const float hw = e.x * sizeScale / w;
  const float fh = 2 * e.y * sizeScale / h;
  // Padding is a fraction of the width, so the vertical part is multiplied by the aspect to cover
  // the same distance: at aspect 0.5, 0.02 across is 0.01 up.
  rect->SetAnchors({cx - hw - padding, cy - aspect * padding}, {cx + hw + padding, cy + fh + aspect * padding});
}

platform::Bounds UtilsScene::CalculateBounds(const platform::GameObject& go) {
  std::vector<platform::Renderer*> renderers;
  go.GetComponentsInChildren<platform::Renderer>(renderers);
  std::erase_if(renderers, [](const platform::Renderer* r) { return !r->enabled(); });
  if (renderers.empty()) return {};
  // Starting from a real box keeps the origin out of the union unless a renderer covers it.
  platform::Bounds bounds = renderers.front()->bounds();
  for (const platform::Renderer* r : renderers) bounds.Encapsulate(r->bounds());
  return bounds;
}

platform::Bounds UtilsScene::CalculateBoundsWithColliders(const platform::GameObject& go) {
  platform::Bounds bounds;
  std::vector<platform::Collider*> colliders;
  AppendOwnColliders(go, colliders);
  EncapsulateColliders(bounds, colliders);
  // The second gathering may meet the object's own colliders again, which is harmless because
  // merging a box twice leaves the union unchanged.
  colliders.clear();
  go.GetComponentsInChildren<platform::Collider>(colliders);
  EncapsulateColliders(bounds, colliders);
  return bounds;
}

void UtilsScene::EncapsulateColliders(platform::Bounds& bounds, const std::vector<platform::Collider*>& colliders) {
  for (const platform::Collider* c : colliders) bounds.Encapsulate(c->bounds());
}

void UtilsScene::SetCollisionDeeply(platform::GameObject& go, bool enabled) {
  std::vector<platform::Collider*> colliders;
  AppendOwnColliders(go, colliders);
  // Searching from each child, not from the object, avoids listing the object's own colliders a
  // second time.
  for (std::size_t i = 0; i < go.childCount(); ++i) go.child(i).GetComponentsInChildren<platform::Collider>(colliders);
  for (platform::Collider* c : colliders) c->SetEnabled(enabled);
}

platform::Vec3 UtilsScene::GetPrefabSize(const platform::Prefab& prefab, platform::Scene& scene) {
  platform::GameObject& holder = scene.CreateObject("PrefabSize");
  // The holder is switched off before the template is built under it, so the copy is never active
  // in the scene.
  holder.SetActive(false);
  platform::GameObject* root = nullptr;
  {
    platform::Scene::BuildScope scope(scene);
    root = &scene.CreateObject(prefab.name, &holder);
    if (prefab.build) prefab.build(*root);
  }
  platform::Bounds bounds;
  if (const auto* own = root->GetComponent<platform::Renderer>()) {
    bounds = own->bounds();
  } else {
    std::vector<platform::Renderer*> renderers;
    // The true flag takes in inactive objects, which is needed because the holder above them is
    // switched off.
    root->GetComponentsInChildren<platform::Renderer>(renderers, true);
    for (const platform::Renderer* r : renderers)
      if (r->shape == platform::Shape::Mesh) bounds.Encapsulate(r->bounds());
  }
  // The bounds are held by value, so the size can still be read after the holder is given up for
  // destruction.
  scene.Destroy(holder);
  return bounds.size();
}

void UtilsScene::SetStarSprite(platform::Image* star, bool yellow, const std::string& yellowSprite,
                               const std::string& graySprite) {
  if (star) star->sprite = yellow ? yellowSprite : graySprite;
}

}  // namespace game

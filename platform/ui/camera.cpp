/*
 * Converts points between world, viewport and screen space, with the viewport as the middle step:
 * the screen side scales by pixel size, the world side uses the camera's position, rotation and
 * half extents. Nothing is cached, so a moved camera or resized screen counts from the next call.
 */
#include "platform/ui/camera.h"

#include <cmath>

#include "platform/core/enabled_list.h"
#include "platform/core/engine.h"

namespace platform {
namespace {
// Depths closer than this to the camera plane are taken as this far, so a point
// at the camera's own position projects somewhere finite.
constexpr float kMinDepth = 1e-6f;
}  // namespace

Camera* Camera::main(Engine& engine) {
  for (Camera* c : EnabledList<Camera>::All(engine))
    if (c->taggedMain && c->isActiveAndEnabled() && !c->gameObject().IsDestroying())
      return c;
  return nullptr;
}

Vec2 Camera::pixelSize() const { return engine().input().screenSize(); }

float Camera::aspect() const {
  if (aspect_ > 0) return aspect_;
  const Vec2 s = pixelSize();
  return s.x > 0 && s.y > 0 ? s.x / s.y : 1.0f;
}

// Perspective extents are per unit of depth and callers multiply them: 90 degrees gives a half
// height of 1, so 10 at depth 10.
Vec2 Camera::HalfExtents() const {
  const float halfHeight = orthographic ? orthographicSize : std::tan(fieldOfView * 0.5f * kDegToRad);
  return {halfHeight * aspect(), halfHeight};
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
  const Vec3 v = transform().rotation().Inverse().Rotate(world - transform().position());
  Vec2 half = HalfExtents();
  if (!orthographic) {
    const float depth = std::fabs(v.z) < kMinDepth ? (v.z < 0 ? -kMinDepth : kMinDepth) : v.z;
    half = half * depth;
  }
  // z is the unclamped depth, which ViewportToWorldPoint needs to reverse the projection.
  return {0.5f + 0.5f * v.x / half.x, 0.5f + 0.5f * v.y / half.y, v.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
  Vec2 half = HalfExtents();
  // In perspective, z = 0 shrinks the extents to nothing, so every x and y gives the camera's
  // position.
  if (!orthographic) half = half * viewport.z;
  const Vec3 v{(viewport.x * 2 - 1) * half.x, (viewport.y * 2 - 1) * half.y, viewport.z};
  return transform().position() + transform().rotation().Rotate(v);
}

Vec3 Camera::ScreenToViewportPoint(Vec3 screen) const {
  const Vec2 s = pixelSize();
  return {s.x > 0 ? screen.x / s.x : 0, s.y > 0 ? screen.y / s.y : 0, screen.z};
}

Vec3 Camera::ViewportToScreenPoint(Vec3 viewport) const {
  const Vec2 s = pixelSize();
  return {viewport.x * s.x, viewport.y * s.y, viewport.z};
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
  const Vec3 vp = ScreenToViewportPoint(screen);
  if (orthographic) return {ViewportToWorldPoint({vp.x, vp.y, nearClipPlane}), forward()};
  // The offset to depth 1 scales linearly with depth.
  const Vec3 pos = transform().position();
  const Vec3 toDepth1 = ViewportToWorldPoint({vp.x, vp.y, 1}) - pos;
  // Off the view axis toDepth1 is longer than 1: unnormalized it reaches the near plane, but the
  // direction must be a unit vector.
  return {pos + toDepth1 * nearClipPlane, toDepth1 / toDepth1.Length()};
}

}  // namespace platform

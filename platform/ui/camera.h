#pragma once
// Cameras: what part of the world the screen shows, and the conversions
// between world, viewport and screen points.
//
// A camera looks along the +z axis of its transform, with +y up: one at
// (0, 0, -10) without rotation looks at the origin. Rotation comes from the
// transform; its scale is ignored. Screen points are pixels of the engine's
// screen size (origin bottom left, y up); viewport points are fractions of
// it (0..1). In both, z is the distance in world units in front of the camera
// along its view axis (negative: behind it).
#include "platform/core/math.h"
#include "platform/core/enabled_list.h"
#include "platform/core/scene.h"

namespace platform {

/// A half-line from `origin` along the unit vector `direction`.
struct Ray {
  Vec3 origin;
  Vec3 direction{0, 0, 1};
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public ListedWhileEnabled<Camera> {
 public:

  /// False: perspective with `fieldOfView`; true: parallel with `orthographicSize`.
  bool orthographic = false;
  /// Vertical field of view in degrees (perspective).
  float fieldOfView = 60;
  /// Half the visible height in world units (orthographic).
  float orthographicSize = 5;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  /// Marks the scene's main camera (see main()).
  bool taggedMain = false;

  /// Width / height of the view: the value set, or else the screen's.
  float aspect() const;
  void SetAspect(float aspect) { aspect_ = aspect; }
  /// Back to following the screen.
  void ResetAspect() { aspect_ = 0; }
  /// The screen size in pixels that screen points refer to.
  Vec2 pixelSize() const;
  Vec3 forward() const { return transform().rotation().Rotate({0, 0, 1}); }

  /// The first camera, in the order they were enabled, that is tagged main and
  /// active and enabled, in `engine`; nullptr if none.
  static Camera* main(Engine& engine);

  Vec3 WorldToViewportPoint(Vec3 world) const;
  Vec3 ViewportToWorldPoint(Vec3 viewport) const;
  Vec3 WorldToScreenPoint(Vec3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
  Vec3 ScreenToWorldPoint(Vec3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }
  Vec3 ScreenToViewportPoint(Vec3 screen) const;
  Vec3 ViewportToScreenPoint(Vec3 viewport) const;
  /// The ray from the near plane through a screen point.
  Ray ScreenPointToRay(Vec2 screen) const;

 private:
  /// Half the view's width and height at distance 1 (perspective) or in all (orthographic).
  Vec2 HalfExtents() const;
  float aspect_ = 0;
};

}  // namespace platform

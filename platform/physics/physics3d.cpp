#include "platform/physics/physics3d.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace platform {

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  const float invMass = mass > 0 ? 1.0f / mass : 0.0f;
  switch (mode) {
    case ForceMode::Force: pendingAcceleration_ += force * invMass; break;
    case ForceMode::Acceleration: pendingAcceleration_ += force; break;
    case ForceMode::Impulse: velocity += force * invMass; break;
    case ForceMode::VelocityChange: velocity += force; break;
  }
}

void Rigidbody::FixedUpdate() {
  if (isKinematic) {
    pendingAcceleration_ = {};
    return;
  }
  const float dt = engine().fixedDeltaTime();
  Vec3 a = pendingAcceleration_;
  if (useGravity) a += kGravity;
  pendingAcceleration_ = {};
  velocity += a * dt;
  if (drag > 0) velocity = velocity * Clamp01(1.0f - drag * dt);
  // Its own last position stands while neither it nor an ancestor has moved
  // since: no walk up the parent chain, and no drift from a round trip through it.
  Transform& t = transform();
  const Vec3 from = t.chainStamp() == placedStamp_ ? worldPosition_ : t.position();
  worldPosition_ = from + velocity * dt;
  t.SetPosition(worldPosition_);
  placedStamp_ = t.changeStamp();  // the latest of its chain: it was just written
}

Bounds BoxCollider::bounds() const { return transform().TransformBounds({center, size * 0.5f}); }

Bounds SphereCollider::bounds() const {
  const Vec3 s = transform().lossyScale();
  const float r = radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  return {transform().TransformPoint(center), {r, r, r}};
}

}  // namespace platform

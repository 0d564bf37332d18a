#include "platform/physics/physics3d.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace platform {

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  // A mass of zero or less gives an inverse of 0, so Force and Impulse then do nothing instead of
  // dividing by zero.
  const float invMass = mass > 0 ? 1.0f / mass : 0.0f;
  switch (mode) {
    case ForceMode::Force: pendingAcceleration_ += force * invMass; break;
    case ForceMode::Acceleration: pendingAcceleration_ += force; break;
    case ForceMode::Impulse: velocity += force * invMass; break;
    case ForceMode::VelocityChange: velocity += force; break;
  }
}

namespace {

/// Every ancestor of `t` above its parent stands at the origin, unturned and
/// unscaled.
bool IdentityAboveParent(const Transform& t) {
  const GameObject* p = t.parent();
  for (const GameObject* a = p ? p->parent() : nullptr; a; a = a->parent()) {
    const Transform& at = a->transform();
    if (!(at.localPosition() == Vec3{}) || !(at.localRotation() == Quat::Identity()) || !(at.localScale() == Vec3::One()))
      return false;
  }
  return true;
}

/// Such an ancestor gives back a point as it is, exactly, when each of its
/// coordinates is finite and not zero (a zero may come back with the other sign).
bool PassesIdentityExactly(Vec3 v) {
  auto plain = [](float f) { return std::isfinite(f) && f != 0; };
  return plain(v.x) && plain(v.y) && plain(v.z);
}

}  // namespace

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
  const bool unmoved = t.chainStamp() == placedStamp_;
  const Vec3 from = unmoved ? worldPosition_ : t.position();
  worldPosition_ = from + velocity * dt;
  const GameObject* parent = t.parent();
  if (unmoved && parent && underIdentity_ && (!parent->parent() || PassesIdentityExactly(worldPosition_))) {
    // Under a chain that is the identity above the parent (a burst's pieces
    // under the play area), the parent's own step of InverseTransformPoint is
    // all of it: the same operations, so the same local position to the bit.
    const Transform& p = parent->transform();
    const Vec3 r = p.localRotation().Inverse().Rotate(worldPosition_ - p.localPosition());
    const Vec3 s = p.localScale();
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    t.SetLocalPosition({div(r.x, s.x), div(r.y, s.y), div(r.z, s.z)});
  } else {
    t.SetPosition(worldPosition_);
    underIdentity_ = IdentityAboveParent(t);
  }
  placedStamp_ = t.changeStamp();  // the latest of its chain: it was just written
}

Bounds BoxCollider::bounds() const { return transform().TransformBounds({center, size * 0.5f}); }

Bounds SphereCollider::bounds() const {
  const Vec3 s = transform().lossyScale();
  const float r = radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  return {transform().TransformPoint(center), {r, r, r}};
}

}  // namespace platform

/*
 * Builds and combines rotations held as quaternions, and grows axis-aligned boxes. The rotation
 * formulas count on unit inputs and do not normalize what they return, except that LookRotation
 * scales its directions to unit length itself. Box growth turns both boxes into corners, merges
 * those, and stores the result as centre and half-extents again.
 */
#include "platform/core/math.h"

#include <algorithm>

namespace platform {

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
  const float half = degrees * kDegToRad * 0.5f;
  const float s = Sin(half);
  return {axis.x * s, axis.y * s, axis.z * s, Cos(half)};
}

// Applies o first and this rotation second: (a * b).Rotate(v) turns v by b, then by a.
Quat Quat::operator*(Quat o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y,
          w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w,
          w * o.w - x * o.x - y * o.y - z * o.z};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  const float len = forward.Length();
  if (len < 1e-6f) return Identity();
  const Vec3 f = forward / len;
  Vec3 r = Cross(up, f);
  float rl = r.Length();
  if (rl < 1e-6f) {  // forward parallel to up: pick any perpendicular right
    r = Cross(Vec3{1, 0, 0}, f);
    rl = r.Length();
  }
  r = r / rl;
  const Vec3 u = Cross(f, r);
  // Rotation matrix columns (r, u, f) to quaternion.
  const float m00 = r.x, m11 = u.y, m22 = f.z;
  const float trace = m00 + m11 + m22;
  Quat q;
  // Each branch divides by four times a component that is not near zero. For the identity the
  // trace is 3, so s is 4 and w is 1.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(u.z - f.y) / s, (f.x - r.z) / s, (r.y - u.x) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (u.x + r.y) / s, (f.x + r.z) / s, (u.z - f.y) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(u.x + r.y) / s, 0.25f * s, (f.y + u.z) / s, (f.x - r.z) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(f.x + r.z) / s, (f.y + u.z) / s, 0.25f * s, (r.y - u.x) / s};
  }
  return q;
}

Bounds Bounds::FromMinMax(Vec3 min, Vec3 max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }

// A point is a box with zero half-extents.
void Bounds::Encapsulate(Vec3 point) { Encapsulate(Bounds{point, {}}); }

void Bounds::Encapsulate(const Bounds& box) {
  const Vec3 lo = min(), hi = max(), blo = box.min(), bhi = box.max();
  *this = FromMinMax({std::min(lo.x, blo.x), std::min(lo.y, blo.y), std::min(lo.z, blo.z)},
                     {std::max(hi.x, bhi.x), std::max(hi.y, bhi.y), std::max(hi.z, bhi.z)});
}

}  // namespace platform

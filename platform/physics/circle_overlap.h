#pragma once
// Two circles' overlap as Box2D's b2TestOverlap answers it, without its
// general search: for two shapes of one point each, b2Distance ends at once
// with the distance between the centres (each placed by its transform), less
// both radii, and the test asks whether that is under 10 epsilon. The same
// operations in the same order, so the same answer to the bit, the touching
// boundary included (the tests compare the two over many cases).
#include <box2d/box2d.h>

namespace platform {

inline bool CirclesOverlap(const b2CircleShape& a, const b2Transform& xfA, const b2CircleShape& b,
                           const b2Transform& xfB) {
  const b2Vec2 between = b2Mul(xfA, a.m_p) - b2Mul(xfB, b.m_p);
  float distance = between.Length();
  const float radii = a.m_radius + b.m_radius;
  // Box2D takes the radii off only when the centres stand apart by more than
  // both radii and epsilon; else it calls the two touching, at distance 0.
  if (distance > radii && distance > b2_epsilon)
    distance -= radii;
  else
    distance = 0.0f;
  return distance < 10.0f * b2_epsilon;
}

/// The world frame as a transform, as b2Rot(0) makes it (sine 0, cosine 1)
/// without a sine and cosine.
inline b2Transform WorldFrame() {
  b2Transform xf;
  xf.SetIdentity();
  return xf;
}

/// b2TestOverlap of a circle given in world coordinates (`world` is
/// WorldFrame()) against any shape, the circle-against-circle case answered
/// by CirclesOverlap.
inline bool OverlapsCircle(const b2CircleShape& circle, const b2Transform& world, const b2Shape& shape, int child,
                           const b2Transform& xf) {
  if (shape.GetType() == b2Shape::e_circle)
    return CirclesOverlap(circle, world, static_cast<const b2CircleShape&>(shape), xf);
  return b2TestOverlap(&circle, 0, &shape, child, world, xf);
}

}  // namespace platform

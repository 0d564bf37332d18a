/*
 * Computes a renderer's world box from its mesh vertices or, without any, from its half-extents.
 */
#include "platform/core/render.h"

namespace platform {

Bounds Renderer::bounds() const {
  Bounds local{{}, {halfExtents.x, halfExtents.y, 0}};
  const MeshFilter* mesh = shape == Shape::Mesh ? GetComponent<MeshFilter>() : nullptr;
  if (mesh && !mesh->vertices.empty()) {
    // Starts at a real vertex so the origin is not drawn in.
    local = {mesh->vertices.front(), {}};
    for (Vec3 v : mesh->vertices) local.Encapsulate(v);
  }
  return transform().TransformBounds(local);
}

}  // namespace platform

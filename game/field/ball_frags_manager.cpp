/*
 * Dresses the fragments of a burst ball: meshes take its material, particle systems start in its
 * colour, and each rigid body gets one small push along negative z.
 */
#include "game/field/ball_frags_manager.h"

#include "platform/physics/physics3d.h"
#include "platform/ui/particles.h"

namespace game {

void BallFragsManager::Init(std::shared_ptr<platform::Material> mat, platform::Color col) {
  platform::recycle::List<platform::Renderer*> renderers;
  gameObject().GetComponentsInChildren<platform::Renderer>(renderers, true);
  // Renderers of other shapes keep their own material. The material is shared, so changing it
  // later would show on everything that uses it.
  for (platform::Renderer* r : renderers)
    if (r->shape == platform::Shape::Mesh) r->SetSharedMaterial(mat);

  platform::recycle::List<platform::Rigidbody*> bodies;
  gameObject().GetComponentsInChildren<platform::Rigidbody>(bodies, true);
  for (platform::Rigidbody* b : bodies) b->AddForce({0, 0, -0.1f});

  // Per particle, between the colour and the colour 10 % towards opaque black.
  const platform::MinMaxColor start(col, col.Lerp(platform::Color::Black(), 0.1f));
  platform::recycle::List<platform::ParticleSystem*> systems;
  gameObject().GetComponentsInChildren<platform::ParticleSystem>(systems, true);
  for (platform::ParticleSystem* ps : systems) ps->startColor = start;
}

}  // namespace game

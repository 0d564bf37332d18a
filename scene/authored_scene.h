#pragma once
// The authored scene: every object, template, reference, material, curve and
// list the game reads. Build() plays the part of loading a scene file.
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/render.h"

namespace scene {

/// Assets the scene references: templates and shared materials. Must outlive
/// the engine's scene (objects hold plain pointers to the templates).
struct Content {
  std::vector<std::unique_ptr<platform::Prefab>> prefabs;
  std::vector<std::shared_ptr<platform::Material>> materials;

  platform::Prefab& AddPrefab(std::string name, std::function<void(platform::GameObject&)> build) {
    prefabs.push_back(std::make_unique<platform::Prefab>(platform::Prefab{std::move(name), std::move(build)}));
    return *prefabs.back();
  }
};

/// Builds the authored scene into `engine`'s scene: every reference is set
/// first, then every creation step runs (inside one build scope).
std::unique_ptr<Content> Build(platform::Engine& engine);

}  // namespace scene

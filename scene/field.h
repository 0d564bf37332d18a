#pragma once
// Authoring of the ball field and the sound cues.
#include "game/flow/ref_go_manager.h"
#include "scene/authored_scene.h"

namespace scene {

/// A renderer of `shape` drawn with `mat`, for authoring world objects.
platform::Renderer& AddRenderer(platform::GameObject& o, platform::Shape shape, platform::Vec2 halfExtents,
                                std::shared_ptr<platform::Material> mat, int sortingOrder);

/// The container (walls, floor, base), the four ball templates with their
/// materials, the fragments template, and the field manager at the origin;
/// all set in `rgom`.
void BuildField(platform::Scene& s, Content& content, game::RefGOManager& rgom);

/// The audio manager with its eleven cue collections, set in `rgom`.
void BuildCues(platform::Scene& s, game::RefGOManager& rgom);

}  // namespace scene

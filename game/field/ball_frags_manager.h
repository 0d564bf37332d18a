#pragma once
// The fragments a burst ball leaves behind: gives them the ball's material
// and colour and a small push. The template removes itself once its effect
// has played (its particle system's stop action).
#include <memory>

#include "platform/core/render.h"
#include "platform/core/scene.h"

namespace game {

class BallFragsManager : public platform::Component {
 public:
  /// Called once, right after the fragments object is made.
  void Init(std::shared_ptr<platform::Material> mat, platform::Color col);
};

}  // namespace game

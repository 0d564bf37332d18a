#pragma once
// The aim help: while a ball is held, an outline around each ball of its
// colour that it would join where it would land now, found by the game's
// own aim ray and group search (read only: no drop changes). Shown on the
// first levels, and after them when the setting asks for it.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/field/ball_manager.h"

namespace platform {
class Material;
class Renderer;
}  // namespace platform

namespace game {

class PlayerCtrlManager;

class AimHelpManager : public platform::Component {
 public:
  /// The outline pieces, one per ball, hidden while unused.
  std::vector<Ref<platform::Renderer>> Rings;
  /// Rings of a drop that would burst its group, and of one that would only touch.
  std::shared_ptr<platform::Material> BurstMat, TouchMat;

  /// The balls outlined now; empty while nothing shows.
  const std::vector<BallManager*>& Marked() const { return marked_; }
  /// Where the held ball would meet the pile if dropped now (valid while Marked is not empty).
  platform::Vec3 LandingPos() const { return landing_; }
  /// Finds and outlines the balls anew; the controller calls it on each
  /// frame of play, right after its aim ray.
  void Refresh(const PlayerCtrlManager& ctrl);

 protected:
  void Awake() override;
  void Start() override;
  /// Hides the outline once the controller has stopped refreshing it (the level is over).
  void Update() override;

 private:
  bool Shows(const PlayerCtrlManager& ctrl) const;
  void Outline();
  std::vector<BallManager*> marked_;
  std::vector<platform::Vec2> path_;  // the drop's centres, one a fixed step
  platform::Vec3 landing_{};
  std::size_t lit_ = 0;  // rings at the front that may be showing
  std::uint64_t refreshedAt_ = 0;
};

}  // namespace game

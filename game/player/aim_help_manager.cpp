#include "game/player/aim_help_manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "game/field/all_balls_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "game/flow/in_game_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/settings/settings_manager.h"
#include "game/util/widgets.h"
#include "platform/core/render.h"

namespace game {

void AimHelpManager::Awake() {
  marked_.reserve(AllBallsManager::MostBalls);
  path_.reserve(512);  // a fall of the aim ray's whole length is some 110 steps
}

void AimHelpManager::Start() {
  std::vector<platform::GameObject*> rings;
  for (const auto& r : Rings) rings.push_back(r ? &r->gameObject() : nullptr);
  ShowAndHideAll(rings);
}

bool AimHelpManager::Shows(const PlayerCtrlManager& ctrl) const {
  const RefGOManager* r = ctrl.RGOM.get();
  if (!r || !r->InGameMgr || !r->InGameMgr->IsPlaying() || !ctrl.PlayerBallMgr) return false;
  const int lvl = r->AllLevelsMgr ? r->AllLevelsMgr->CurLevelIdx : 0;
  return r->SettingsMgr ? r->SettingsMgr->ShowsAimHelp(lvl) : lvl < SettingsManager::AimHelpAlwaysLevels;
}

void AimHelpManager::Update() {
  if (refreshedAt_ + 1 >= engine().clock().Frame() || marked_.empty()) return;
  marked_.clear();
  Outline();
}

void AimHelpManager::Refresh(const PlayerCtrlManager& ctrl) {
  // Called right after the controller's aim ray, which has just brought the
  // world up to date: these queries find it as that ray did and change nothing.
  refreshedAt_ = engine().clock().Frame();
  marked_.clear();
  auto* world = engine().Service<platform::Physics2D>();
  if (world && Shows(ctrl)) {
    const BallManager& held = *ctrl.PlayerBallMgr;
    const platform::Vec3 p = ctrl.transform().position();
    // The drop followed step by step as the physics world will move it
    // (from rest, under its gravity, one fixed step at a time): its group
    // search runs where it first overlaps a ball, which may lie beside its
    // path. Nothing below it: no ball to join.
    const platform::RaycastHit2D& hit = ctrl.AimHit();
    if (hit) {
      const float r = Constants::BallRadius * held.BallScale;
      const float dt = engine().fixedDeltaTime();
      const float g = world->gravity().y * Constants::PlayerBallGravityScale;
      const float floor = hit.point.y - r;  // it meets the ball the ray found by here at the latest
      path_.clear();
      for (float y = p.y, v = 0; y > floor;) {
        v += dt * g;
        y += dt * v;
        path_.push_back({p.x, y});
      }
      const int met = world->FirstOverlapAlong(path_, r, Constants::BallLayerMask);
      if (met >= 0) {
        landing_ = {p.x, path_[static_cast<std::size_t>(met)].y, 0};
        BallManager::CalcConnectedBallsAt(*ctrl.RGOM, world, landing_, held.BallScale, held.CurBallType, marked_);
      }
    }
  }
  Outline();
}

void AimHelpManager::Outline() {
  const bool bursts = static_cast<int>(marked_.size()) + 1 >= Constants::MinBallsCtForLink;
  // Past the rings lit the last time, every ring is out already.
  const std::size_t rings = std::min(Rings.size(), std::max(marked_.size(), lit_));
  lit_ = std::min(Rings.size(), marked_.size());
  for (std::size_t i = 0; i < rings; ++i) {
    platform::Renderer* ring = Rings[i].get();
    if (!ring) continue;
    const bool on = i < marked_.size();
    if (on) {
      const BallManager& b = *marked_[i];
      const platform::Vec3 at = b.transform().position();
      ring->transform().SetPosition({at.x, at.y, at.z - 0.02f});
      ring->transform().SetLocalScale(b.BallScale);
      ring->SetSharedMaterial(bursts ? BurstMat : TouchMat);
    }
    if (ring->gameObject().activeSelf() != on) ring->gameObject().SetActive(on);
  }
}

}  // namespace game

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
  beside_.reserve(AllBallsManager::MostBalls);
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
    const platform::RaycastHit2D hit = world->Raycast({p.x, p.y}, {0, -1}, Constants::AimRayLength, Constants::BallLayerMask);
    if (hit) {
      const float r = Constants::BallRadius * held.BallScale;
      const float dt = engine().fixedDeltaTime();
      const float g = world->gravity().y * Constants::PlayerBallGravityScale;
      const float floor = hit.point.y - r;  // it meets the ball the ray found by here at the latest
      float y = p.y, v = 0;
      bool met = false;
      while (!met && y > floor) {
        v += dt * g;
        y += dt * v;
        met = world->OverlapCircleAll({p.x, y}, r, Constants::BallLayerMask, beside_) > 0;
      }
      if (met) {
        landing_ = {p.x, y, 0};
        BallManager::CalcConnectedBallsAt(*ctrl.RGOM, world, landing_, held.BallScale, held.CurBallType, marked_);
      }
    }
  }
  Outline();
}

void AimHelpManager::Outline() {
  const bool bursts = static_cast<int>(marked_.size()) + 1 >= Constants::MinBallsCtForLink;
  for (std::size_t i = 0; i < Rings.size(); ++i) {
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

#include "game/player/aim_help_manager.h"

#include <algorithm>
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

void AimHelpManager::Awake() { marked_.reserve(AllBallsManager::MostBalls); }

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
    const platform::RaycastHit2D hit = world->Raycast({p.x, p.y}, {0, -1}, Constants::AimRayLength, Constants::BallLayerMask);
    if (const BallManager* below = hit ? hit.collider->GetComponent<BallManager>() : nullptr) {
      // Falling straight down, the ball meets the one under it where their edges touch.
      const platform::Vec3 c = below->transform().position();
      const float reach = Constants::BallRadius * (held.BallScale + below->BallScale);
      const float dx = p.x - c.x;
      landing_ = {p.x, c.y + std::sqrt(std::max(0.0f, reach * reach - dx * dx)), 0};
      BallManager::CalcConnectedBallsAt(*ctrl.RGOM, world, landing_, held.BallScale, held.CurBallType, marked_);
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

/*
 * Lays out the aim line by reusing a growing list of dots: each call spawns what is missing,
 * places and colours the dots the distance needs, and deactivates the rest. Each dot caches its
 * animator's state indices, so a trigger is set only when the dot is not yet in the wanted state.
 */
#include "game/player/project_indicator_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/ui/ui.h"

namespace game {

void ProjectDotManager::FindRenderer() { CurRenderer = gameObject().GetComponentInChildren<platform::Renderer>(true); }

void ProjectDotManager::SwitchPulsing(bool pulsing) {
  if (!isActiveAndEnabled()) return;
  platform::Animator* animator = CurAnimator.get();
  if (!animator) {
    CurAnimator = animator = GetComponent<platform::Animator>();
    // A new animator could sit at the old one's address, so the pointer comparison below needs
    // this reset.
    statesOf_ = nullptr;  // found anew: its states too
  }
  if (!animator) return;
  if (animator != statesOf_) {
    statesOf_ = animator;
    idleState_ = animator->StateIndex("project_dot_anim_idle");
    pulsingState_ = animator->StateIndex("project_dot_anim_pulsing");
  }
  if (animator->IsInStateAt(pulsing ? pulsingState_ : idleState_)) return;
  animator->SetTrigger(pulsing ? "TriggerPulsing" : "TriggerIdle");
  IsPulsing = pulsing;
}

void ProjectIndicatorManager::ShowIndicator(bool show, float dist, platform::Color col) {
  if (ContainerGO) ContainerGO->SetActive(show);
  if (!show) return;
  const float up = std::ceil(dist);
  // Casting a non-finite or too large float to int is undefined; INT_MIN falls to the three-dot
  // case instead.
  const int n = std::isfinite(up) && up < static_cast<float>(INT_MAX) ? static_cast<int>(up) : INT_MIN;
  const int count = n > 2 ? n : 3;
  // A distance of 4.3 gives five dots at 1, 2, 3, 4 and 4.3; 1.5 gives three at 0.75, 1.5 and 1.5.
  const float step = n > 2 ? 1.0f : dist * 0.5f;
  while (static_cast<int>(ProjectDotMgrs.size()) < count && ProjectDotPrefab && ContainerGO) SpawnProjectDot();
  int k = 0;
  for (const auto& ref : ProjectDotMgrs) {
    // Counted before the null test, so a destroyed dot leaves a gap and the others keep their
    // places.
    ++k;
    ProjectDotManager* dot = ref.get();
    if (!dot) continue;
    if (k <= count) {
      dot->transform().SetLocalPosition({0, -std::min(step * static_cast<float>(k), dist), 0});
      dot->SetColor(col);
      dot->SetPulsingEffect(k == count);
    }
    dot->gameObject().SetActive(k <= count);
  }
}

void ProjectIndicatorManager::SpawnProjectDot() {
  platform::GameObject& dot = scene().Instantiate(*ProjectDotPrefab, ContainerGO->transform().position(),
                                                  ContainerGO->transform().rotation(), ContainerGO.get());
  if (auto* mgr = dot.GetComponent<ProjectDotManager>()) ProjectDotMgrs.emplace_back(mgr);
}

}  // namespace game

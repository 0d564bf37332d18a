#pragma once
// The aim indicator: a vertical line of dots under the held player ball, one
// per world unit down to what it will land on; the last dot pulses.
#include <vector>

#include "game/flow/constants.h"
#include "game/flow/ref_go_manager.h"
#include "platform/ui/animator.h"

namespace game {

/// One dot: switches its animation between idle and pulsing.
class ProjectDotManager : public platform::Component {
 public:
  Ref<platform::Renderer> CurRenderer;
  Ref<platform::Animator> CurAnimator;
  bool IsPulsing = false;

  /// The dots keep the template's look; the colour only makes the renderer known.
  void SetColor(platform::Color) {
    if (!CurRenderer) FindRenderer();
  }
  void SetPulsingEffect(bool pulsing) {
    // Every frame of aim asks each dot: inline, the answer "as it is" when its
    // animator and states are known and it is in the state asked for.
    const platform::Animator* animator = CurAnimator.get();
    if (animator && animator == statesOf_ && isActiveAndEnabled() &&
        animator->IsInStateAt(pulsing ? pulsingState_ : idleState_))
      return;
    SwitchPulsing(pulsing);
  }

 private:
  void FindRenderer();
  void SwitchPulsing(bool pulsing);
  // The two states of CurAnimator, looked up once for the animator they belong to.
  const platform::Animator* statesOf_ = nullptr;
  int idleState_ = -1, pulsingState_ = -1;
};

class ProjectIndicatorManager : public platform::Component {
 public:
  /// The most dots a line has: no fall is longer than PlatformHeight.
  static constexpr int MostDots = static_cast<int>(Constants::PlatformHeight) +
                                  (Constants::PlatformHeight > static_cast<int>(Constants::PlatformHeight));

  Ref<platform::GameObject> ContainerGO;
  const platform::Prefab* ProjectDotPrefab = nullptr;
  platform::recycle::List<Ref<ProjectDotManager>> ProjectDotMgrs;

  /// Lays out the dots for a fall of `dist` world units, or hides them.
  void ShowIndicator(bool show, float dist, platform::Color col);
  void SpawnProjectDot();

 protected:
  void Awake() override { ProjectDotMgrs.reserve(MostDots); }
  void OnWarmUp() override { ProjectDotMgrs.reserve(MostDots); }
};

}  // namespace game

#pragma once
// The aim indicator: a vertical line of dots under the held player ball, one
// per world unit down to what it will land on; the last dot pulses.
#include <vector>

#include "game/flow/ref_go_manager.h"

namespace game {

/// One dot: switches its animation between idle and pulsing.
class ProjectDotManager : public platform::Component {
 public:
  Ref<platform::Renderer> CurRenderer;
  Ref<platform::Animator> CurAnimator;
  bool IsPulsing = false;

  void SetColor(platform::Color col);
  void SetPulsingEffect(bool pulsing);
};

class ProjectIndicatorManager : public platform::Component {
 public:
  Ref<platform::GameObject> ContainerGO;
  const platform::Prefab* ProjectDotPrefab = nullptr;
  std::vector<Ref<ProjectDotManager>> ProjectDotMgrs;

  /// Lays out the dots for a fall of `dist` world units, or hides them.
  void ShowIndicator(bool show, float dist, platform::Color col);
  void SpawnProjectDot();
};

}  // namespace game

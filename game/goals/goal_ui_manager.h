#pragma once
// The goal display: four slots, one per colour, each showing the balls of its
// colour still to burst; a slot turns into a tick with a glow at zero.
#include <climits>

#include "game/flow/ref_go_manager.h"
#include "game/goals/goal.h"

namespace platform {
class Image;
}

namespace game {

/// One slot of the goal display.
class GoalUIEntryManager : public platform::Component {
 public:
  Ref<RefGOManager> RGOM;
  Ref<platform::Text> TargetText;
  Ref<platform::Animator> TargetTextAnimator;
  Ref<platform::Image> GlowImg;
  Ref<platform::GameObject> TickImgGO;
  int CurTarget = -1;  // no count equals it, so the first one always shows

  /// Shows a count: pops on every change; at 0 the tick, the glow and the cleared sound.
  void SetTarget(int target);
};

class GoalUIManager : public platform::Component {
 public:
  Ref<GoalUIEntryManager> Player1Entry;  // BallBlue
  Ref<GoalUIEntryManager> Player2Entry;  // BallGreen
  Ref<GoalUIEntryManager> Player3Entry;  // BallOrange
  Ref<GoalUIEntryManager> Player4Entry;  // BallPurple

  /// Shows only the slots of the goal's colours, with their counts.
  void StartNewGame(const Goal& goal);
  /// Shows the goal's current counts.
  void UpdateUI(const Goal& goal);
  /// The slot of the entry's colour, or none.
  GoalUIEntryManager* GetGoalEntryUIManager(const GoalEntry& entry) const;
};

}  // namespace game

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
  /// Pops the tick as it appears; may be left empty.
  Ref<platform::Animator> TickAnimator;
  int CurTarget = -1;  // no count equals it, so the first one always shows
  /// The count on screen: CurTarget and the balls still flying to the slot,
  /// so the number goes down as each picture arrives. -1 before the first.
  int ShownTarget = -1;
  /// Pictures flying to the slot, and the round they belong to (a new goal
  /// starts a new one: pictures of an earlier one land unnoticed).
  int InFlightCt = 0;
  int FlightRound = 0;

  /// Takes a count: the cleared sound when it reaches 0, and the display
  /// (a pop on every change; at 0 the tick, with a pop, and the glow).
  void SetTarget(int target);
  /// A picture of a counted ball sets off towards the slot, or lands there.
  void FlightStarted() { ++InFlightCt; }
  void FlightArrived(int round);
  /// Forgets the pictures in flight (a new goal).
  void StartRound() {
    ++FlightRound;
    InFlightCt = 0;
  }

 private:
  void ShowCount();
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

#pragma once
// Holds the goal of the level being played: generates it from the level index,
// counts it down as balls burst, and reports it cleared.
#include <optional>

#include "game/flow/ref_go_manager.h"
#include "game/goals/goal.h"

namespace game {

class GoalUIManager;

class GoalManager : public platform::Component {
 public:
  static constexpr int GoalMaxOutLvl = 20;
  static constexpr float GoalMinDifficulty = 0.5f;
  /// Lowest base count drawn for a goal of n entries (index n, 1 to 4); the
  /// draw adds 0 to 3.
  static constexpr int BaseMinForEntryCt[] = {0, 6, 5, 4, 2};
  /// The largest target one entry can ask for: the largest base at full difficulty, doubled.
  static constexpr int MostPerEntry = 2 * (BaseMinForEntryCt[1] + 3);

  Ref<RefGOManager> RGOM;
  Ref<GoalUIManager> GoalUIMgr;
  std::optional<Goal> CurGoal;
  bool IsGoalCleared = false;

  /// The goal of a level, from its index alone: reseeds the game's generator
  /// with the index, then makes 3 + 1 + entries draws.
  static Goal CalcGoalEntryForLvlIdx(int lvlIdx, platform::Random& random);
  /// The difficulty of a level index, 0.5 to 1.
  static float DifficultyForLvlIdx(int lvlIdx);
  /// The most entries a goal of this difficulty may have, 1 to 4.
  static int LargestEntryCt(float difficulty);

  void StartNewGame();
  bool GetIsGoalCleared() const { return IsGoalCleared; }
  /// One burst of `ct` balls of a colour at `fromPos`.
  void CollectedBalls(BallType ballType, platform::Vec3 fromPos, int ct);
  int GetTargetForType(BallType pType) const;
  bool HasTargetForType(BallType pType) const;
  int GetTargetCt() const { return CurGoal ? static_cast<int>(CurGoal->Entries.size()) : 0; }

 protected:
  void Update() override;
};

}  // namespace game

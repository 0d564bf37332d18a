#pragma once
// Which level is being played and the highest one unlocked; the latter
// persists under "pp_levels_cleared" and never goes down, in memory or in the
// file. Both stay within 0..MaxLevelIdx.
#include "game/flow/nimbus_singleton.h"

namespace game {

class AllLevelsManager : public NimbusSingleton<AllLevelsManager> {
 public:
  static constexpr const char* kTypeName = "AllLevelsManager";
  /// The last level the game plays (level number 9,999,999): every level,
  /// page, score and rank calculation stays within the int range up to it.
  /// Stored progress beyond it reads as it, and winning it unlocks nothing more.
  static constexpr int MaxLevelIdx = 9'999'998;

  int CurLevelIdx = -1;
  int MaxUnlockedLevelIdx = -1;

  int GetCurLevelIdx() const { return CurLevelIdx; }
  int GetMaxUnlockedLevelIdx() const { return MaxUnlockedLevelIdx; }
  /// Selects a level to play (unlocking it in memory); nothing is stored.
  void SetCurLevelIdx(int lvlIdx);
  /// Unlocks the level after the current one and stores it.
  void OnLevelComplete();
  /// Makes the next level current and stores the highest unlocked.
  void GotoNextLevel();

 protected:
  /// Loads the progress. Replaces the singleton registration: Instance finds
  /// this component by searching the scene.
  void Awake() override;

 private:
  void SaveMaxUnlocked();
};

}  // namespace game

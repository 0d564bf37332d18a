#pragma once
// Which level is being played and the highest one unlocked; the latter
// persists under "pp_levels_cleared" and never goes down.
#include "game/flow/nimbus_singleton.h"

namespace game {

class AllLevelsManager : public NimbusSingleton<AllLevelsManager> {
 public:
  static constexpr const char* kTypeName = "AllLevelsManager";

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

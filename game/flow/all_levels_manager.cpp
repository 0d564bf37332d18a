#include "game/flow/all_levels_manager.h"

#include <algorithm>

#include "game/flow/constants.h"
#include "platform/settings_store.h"

namespace game {

void AllLevelsManager::Awake() {
  const int cleared = engine().settings().GetInt(Constants::PPLevelClearedKey, 0);
  MaxUnlockedLevelIdx = cleared;
  CurLevelIdx = cleared;
}

void AllLevelsManager::SetCurLevelIdx(int lvlIdx) {
  if (lvlIdx == CurLevelIdx) return;
  CurLevelIdx = lvlIdx;
  MaxUnlockedLevelIdx = std::max(MaxUnlockedLevelIdx, lvlIdx);
}

void AllLevelsManager::OnLevelComplete() {
  MaxUnlockedLevelIdx = std::max(MaxUnlockedLevelIdx, CurLevelIdx + 1);
  SaveMaxUnlocked();
}

void AllLevelsManager::GotoNextLevel() {
  ++CurLevelIdx;
  MaxUnlockedLevelIdx = std::max(MaxUnlockedLevelIdx, CurLevelIdx);
  SaveMaxUnlocked();
}

void AllLevelsManager::SaveMaxUnlocked() { engine().settings().SetInt(Constants::PPLevelClearedKey, MaxUnlockedLevelIdx); }

}  // namespace game

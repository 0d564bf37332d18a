/*
 * Moves progress in two steps: a win unlocks and stores the next level while the current index
 * still names the one just won, and GotoNextLevel later makes that next level current.
 */
#include "game/flow/all_levels_manager.h"

#include <algorithm>

#include "game/flow/constants.h"
#include "platform/store/settings_store.h"

namespace game {

namespace {
// The last level is its own successor: from 9,999,998 the result is 9,999,998 again, so neither
// index can pass MaxLevelIdx.
int NextLevelIdx(int lvlIdx) { return std::min(lvlIdx + 1, AllLevelsManager::MaxLevelIdx); }
}  // namespace

void AllLevelsManager::Awake() {
  const int cleared = engine().settings().GetIntIn(Constants::PPLevelClearedKey, 0, MaxLevelIdx, 0);
  MaxUnlockedLevelIdx = cleared;
  CurLevelIdx = cleared;
}

void AllLevelsManager::SetCurLevelIdx(int lvlIdx) {
  lvlIdx = std::clamp(lvlIdx, 0, MaxLevelIdx);
  if (lvlIdx == CurLevelIdx) return;
  CurLevelIdx = lvlIdx;
  MaxUnlockedLevelIdx = std::max(MaxUnlockedLevelIdx, lvlIdx);
}

void AllLevelsManager::OnLevelComplete() {
  MaxUnlockedLevelIdx = std::max(MaxUnlockedLevelIdx, NextLevelIdx(CurLevelIdx));
  SaveMaxUnlocked();
}

void AllLevelsManager::GotoNextLevel() {
  CurLevelIdx = NextLevelIdx(CurLevelIdx);
  MaxUnlockedLevelIdx = std::max(MaxUnlockedLevelIdx, CurLevelIdx);
  SaveMaxUnlocked();
}

void AllLevelsManager::SaveMaxUnlocked() {
  engine().settings().RaiseInt(Constants::PPLevelClearedKey, MaxUnlockedLevelIdx);
}

}  // namespace game

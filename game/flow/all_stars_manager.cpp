/*
 * Keeps best star counts behind a per-level cache, so the settings store is read once per level,
 * even when it held nothing for it.
 */
#include "game/flow/all_stars_manager.h"

#include "game/util/number_format.h"
#include "platform/core/engine.h"
#include "platform/store/settings_store.h"

namespace game {

std::string AllStarsManager::GetKeyForLvlIdx(int lvlIdx) {
  // The sign goes before the six digits: -5 gives pp_stars_-000005.
  return std::string(StarsKeyPrefix) + FormatPadded(lvlIdx, 6);
}

int AllStarsManager::GetStarCtForLvlIdx(int lvlIdx) {
  if (const auto it = LvlIdxToStarsCacheDict.find(lvlIdx); it != LvlIdxToStarsCacheDict.end()) return it->second;
  const int stars = engine().settings().GetIntIn(GetKeyForLvlIdx(lvlIdx), 0, 3, 0);
  LvlIdxToStarsCacheDict[lvlIdx] = stars;
  return stars;
}

void AllStarsManager::SetStarCtForLvlIdx(int lvlIdx, int starCt) {
  // The lookup also pulls the stored best into the cache: with 2 stored, a result of 2 stops here,
  // while 3 goes on to both writes.
  if (GetStarCtForLvlIdx(lvlIdx) >= starCt) return;
  engine().settings().RaiseInt(GetKeyForLvlIdx(lvlIdx), starCt);
  LvlIdxToStarsCacheDict[lvlIdx] = starCt;
}

}  // namespace game

#pragma once
// The best star count (0..3) of each level, stored under "pp_stars_" and the
// level index, read lazily into a cache that every write goes through.
#include <map>
#include <string>

#include "platform/core/scene.h"

namespace game {

class AllStarsManager : public platform::Component {
 public:
  static constexpr const char* StarsKeyPrefix = "pp_stars_";

  std::map<int, int> LvlIdxToStarsCacheDict;

  /// Best stars of the level; 0 when none were stored.
  int GetStarCtForLvlIdx(int lvlIdx);
  /// Records a result; a worse or equal one is neither stored nor cached again.
  void SetStarCtForLvlIdx(int lvlIdx, int starCt);
  /// "pp_stars_" and the index in at least six digits (pp_stars_000123).
  static std::string GetKeyForLvlIdx(int lvlIdx);
};

}  // namespace game

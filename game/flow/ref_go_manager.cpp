/*
 * Looks up what belongs to a ball colour: its template by array index, its material and colour
 * through two maps that are filled together on the first request for either.
 */
#include "game/flow/ref_go_manager.h"

#include <string>

#include "platform/core/log.h"

namespace game {

const platform::Prefab* RefGOManager::GetPrefabForType(BallType ballType) const {
  const int i = static_cast<int>(ballType);
  return i >= 0 && i < static_cast<int>(BallPrefabs.size()) ? BallPrefabs[static_cast<std::size_t>(i)] : nullptr;
}

void RefGOManager::InitPlayerMatsAndCols() {
  // A filled material map marks the work as done, so entries added to BallMatMetas afterwards are
  // not picked up.
  if (!BallMatsDict.empty()) return;
  for (const BallMaterialMeta& meta : BallMatMetas) {
    if (BallMatsDict.count(meta.CurType)) {
      platform::Log::Error(std::string("Found duplicate for ") + ToString(meta.CurType));
      continue;
    }
    BallMatsDict[meta.CurType] = meta.Mat;
    BallColsDict[meta.CurType] = meta.Mat ? meta.Mat->GetColor("_Color") : platform::Color::White();
  }
}

std::shared_ptr<platform::Material> RefGOManager::GetMaterialForType(BallType pType) {
  InitPlayerMatsAndCols();
  auto it = BallMatsDict.find(pType);
  return it == BallMatsDict.end() ? nullptr : it->second;
}

platform::Color RefGOManager::GetColorForType(BallType pType) {
  InitPlayerMatsAndCols();
  // Both maps receive the same keys, so this test also keeps the operator[] below from inserting a
  // new entry.
  if (!BallMatsDict.count(pType)) return platform::Color::White();
  return BallColsDict[pType];
}

}  // namespace game

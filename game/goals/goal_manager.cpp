/*
 * Builds each level's goal by seeding the generator with the level index, then counts it down as
 * balls burst. The count falls at once, while the display is told of each flying picture and
 * lowers its number on arrival. Update looks for the point where no entry has balls left and
 * latches the cleared flag until the next game starts.
 */
#include "game/goals/goal_manager.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/flow/all_levels_manager.h"
#include "game/goals/goal_collect_efx.h"
#include "game/goals/goal_ui_manager.h"
#include "game/util/utils_scene.h"

namespace game {

// Rises in a straight line from 0.5 at index 0 to 1 at index 19 and stays there; index 10 gives
// about 0.76.
float GoalManager::DifficultyForLvlIdx(int lvlIdx) {
  const float t = std::clamp(static_cast<float>(lvlIdx) / static_cast<float>(GoalMaxOutLvl - 1), 0.0f, 1.0f);
  return std::clamp(GoalMinDifficulty + (1 - GoalMinDifficulty) * t, 0.0f, 1.0f);
}

int GoalManager::LargestEntryCt(float difficulty) {
  // Ties go to even (the default rounding mode), on the float product widened.
  const float product = difficulty * 4.0f;
  // Indices 0 to 4 give 2, 5 to 14 give 3, and 15 and up give 4.
  return std::clamp(static_cast<int>(std::nearbyint(static_cast<double>(product))), 1, 4);
}

Goal GoalManager::CalcGoalEntryForLvlIdx(int lvlIdx, platform::Random& random) {
  // The seed and the order of the draws below decide the goal: shuffle, entry count, then one base
  // per entry. Reordering them changes every level.
  random.Seed(lvlIdx);
  std::array<BallType, 4> colours{BallType::BallBlue, BallType::BallGreen, BallType::BallOrange, BallType::BallPurple};
  UtilsScene::Shuffle(colours, random);

  const float difficulty = DifficultyForLvlIdx(lvlIdx);
  // The upper bound is exclusive, hence the + 1.
  const int count = random.Int(1, LargestEntryCt(difficulty) + 1);

  platform::recycle::List<GoalEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int base = random.Int(BaseMinForEntryCt[count], BaseMinForEntryCt[count] + 4);
    // The colours are distinct, so no two entries share one; the look-ups by colour rely on that.
    const BallType colour = colours[static_cast<std::size_t>(i)];  // the shuffled colours in turn
    // Targets are even and at least 2. At index 0 a single entry with base 9 gives ceil(4.5) = 5,
    // so 10; at full difficulty it gives 18, which is MostPerEntry.
    const int target = 2 * std::max(1, static_cast<int>(std::ceil(difficulty * static_cast<float>(base))));
    entries.emplace_back(colour, target);
  }
  return Goal(std::move(entries));
}

void GoalManager::StartNewGame() {
  IsGoalCleared = false;
  const int lvl = RGOM && RGOM->AllLevelsMgr ? RGOM->AllLevelsMgr->CurLevelIdx : 0;
  CurGoal = CalcGoalEntryForLvlIdx(lvl, engine().random());
  if (GoalUIMgr) GoalUIMgr->StartNewGame(*CurGoal);
}

// Tests the targets, not the display, so the goal can be cleared while the last pictures are still
// flying.
void GoalManager::Update() {
  if (!CurGoal || IsGoalCleared) return;
  IsGoalCleared = std::none_of(CurGoal->Entries.begin(), CurGoal->Entries.end(),
                               [](const GoalEntry& e) { return e.Target > 0; });
}

void GoalManager::CollectedBalls(BallType ballType, platform::Vec3 fromPos, int ct) {
  if (!CurGoal) return;
  auto it = std::find_if(CurGoal->Entries.begin(), CurGoal->Entries.end(),
                         [&](const GoalEntry& e) { return e.CurBallType == ballType; });
  // A colour outside the goal, or one already at 0, changes nothing and sends no picture.
  if (it != CurGoal->Entries.end() && it->Target >= 1) {
    it->Target = std::max(0, it->Target - ct);
    GoalCollectImgManager* picture =
        RGOM && RGOM->AllGoalCollectEfxMgr ? RGOM->AllGoalCollectEfxMgr->TriggerCollectEfx(ballType, fromPos) : nullptr;
    // The slot counts the ball down when its picture lands there.
    if (GoalUIEntryManager* slot = picture && GoalUIMgr ? GoalUIMgr->GetGoalEntryUIManager(*it) : nullptr) {
      // The flight must be registered before UpdateUI below. For one ball, a target going from 7
      // to 6 with one picture in flight still shows 7; in the other order the number would drop
      // before the picture arrived.
      picture->ArrivalSlot = slot;
      picture->ArrivalRound = slot->FlightRound;
      slot->FlightStarted();
    }
  }
  if (GoalUIMgr) GoalUIMgr->UpdateUI(*CurGoal);
}

// Returns 0 both for a finished colour and for one not in the goal; HasTargetForType tells them
// apart, as it stays true at 0.
int GoalManager::GetTargetForType(BallType pType) const {
  if (!CurGoal) return 0;
  for (const GoalEntry& e : CurGoal->Entries)
    if (e.CurBallType == pType) return e.Target;
  return 0;
}

bool GoalManager::HasTargetForType(BallType pType) const {
  return CurGoal && std::any_of(CurGoal->Entries.begin(), CurGoal->Entries.end(),
                                [&](const GoalEntry& e) { return e.CurBallType == pType; });
}

}  // namespace game

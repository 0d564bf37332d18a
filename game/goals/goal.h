#pragma once
// A level's goal: one to four entries, each a colour and the balls of it still to burst.
#include "game/flow/types.h"
#include "platform/core/recycle.h"

namespace game {

struct GoalEntry {
  GoalEntry(BallType type, int target) : CurBallType(type), Target(target), CollectEfxRemainingCt(target) {}
  BallType CurBallType;
  int Target;                 // counted down by bursts, never below 0
  int CollectEfxRemainingCt;  // the initial target
};

struct Goal {
  explicit Goal(platform::recycle::List<GoalEntry> entries) : Entries(std::move(entries)) {}
  platform::recycle::List<GoalEntry> Entries;
};

}  // namespace game

/*
 * Shows how many balls of each colour remain, holding the number back until their pictures land.
 * Each slot keeps the real count and the number of pictures in flight and displays their sum, so a
 * burst raises one as it lowers the other. A new goal starts a new round in each slot, and
 * arrivals from older rounds are ignored.
 */
#include "game/goals/goal_ui_manager.h"

#include <string>

#include "game/settings/audio_manager.h"
#include "platform/core/application.h"
#include "platform/ui/ui.h"

namespace game {

void GoalUIEntryManager::SetTarget(int target) {
  // UpdateUI passes every entry after each burst, so this keeps the cleared sound from repeating
  // for a finished colour.
  if (target == CurTarget) return;
  // The sound follows the real count, so it can play before the last picture lands and the tick
  // appears.
  if (target == 0 && RGOM && RGOM->AudioMgr) RGOM->AudioMgr->PlayTargetCleared();
  CurTarget = target;
  ShowCount();
}

void GoalUIEntryManager::FlightArrived(int round) {
  // A late picture from an earlier goal must not lower the new goal's flight count, nor may the
  // count go below zero.
  if (round != FlightRound || InFlightCt <= 0) return;
  --InFlightCt;
  ShowCount();
}

void GoalUIEntryManager::ShowCount() {
 
  // With a count of 3 and two pictures in flight the slot shows 5, then 4 and 3 as they land. A
  // negative count means none has been set, so flights are not added.
  const int shown = CurTarget < 0 ? CurTarget : CurTarget + InFlightCt;
  if (shown == ShownTarget) return;
  const bool cleared = shown == 0;
  if (GlowImg) GlowImg->gameObject().SetActive(cleared);
  if (TickImgGO) TickImgGO->SetActive(cleared);
  // Reduced motion drops only the tick's pop; the tick itself still appears.
  if (cleared && TickAnimator && !engine().application().reduceMotion()) TickAnimator->SetTrigger("TriggerPop");
  if (TargetTextAnimator) TargetTextAnimator->SetTrigger("TriggerPop");
  if (TargetText) {
    TargetText->gameObject().SetActive(!cleared);
    TargetText->text = std::to_string(shown);
  }
  ShownTarget = shown;
}

GoalUIEntryManager* GoalUIManager::GetGoalEntryUIManager(const GoalEntry& entry) const {
  switch (entry.CurBallType) {
    case BallType::BallBlue: return Player1Entry.get();
    case BallType::BallGreen: return Player2Entry.get();
    case BallType::BallOrange: return Player3Entry.get();
    case BallType::BallPurple: return Player4Entry.get();
    default: return nullptr;
  }
}

void GoalUIManager::StartNewGame(const Goal& goal) {
  // All slots are hidden and their flights forgotten first, so a new count is not raised by
  // pictures from the last goal.
  for (const auto* slot : {&Player1Entry, &Player2Entry, &Player3Entry, &Player4Entry})
    if (*slot) {
      (*slot)->gameObject().SetActive(false);
      (*slot)->StartRound();
    }
  for (const GoalEntry& entry : goal.Entries)
    if (GoalUIEntryManager* slot = GetGoalEntryUIManager(entry)) {
      slot->gameObject().SetActive(true);
      slot->SetTarget(entry.Target);
    }
}

void GoalUIManager::UpdateUI(const Goal& goal) {
  for (const GoalEntry& entry : goal.Entries)
    if (GoalUIEntryManager* slot = GetGoalEntryUIManager(entry)) slot->SetTarget(entry.Target);
}

}  // namespace game

/*
 * Polls the game state each frame and turns it into cues: the win banner, the low-moves warning
 * and the stars along the moves bar. Each cue is compared with what was last applied, so its pop
 * or entrance starts on a change and not on every frame. On being enabled, the score explanation
 * takes a snapshot of the shown and full scores, then counts the difference up in a sentence.
 */
#include "game/flow/play_feedback.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/level_complete_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "platform/core/application.h"
#include "platform/ui/ui.h"

namespace game {

// Gives the fill amount at which star k (0 to 2) reaches its threshold, using the same mapping as
// UpdateMovesProgressUI. For 20 moves and k = 2, used is 1 - 6/20 = 0.7, so the place is 0.15 +
// 0.7 * 0.65 = 0.605. Star 0 sits at the range's end.
float PlayFeedbackManager::StarFraction(int k, int maxMoves) {
  // The stars' thresholds: one star always, two from 3 moves left, three from 6.
  const int keeps[] = {0, Constants::Stars2RemainingMovesTarget, Constants::Stars3RemainingMovesTarget};
  const float used = maxMoves > 0 ? std::clamp(1 - static_cast<float>(keeps[k]) / static_cast<float>(maxMoves), 0.0f, 1.0f) : 1;
  const platform::Vec2 range = MovesProgressBarManager::ProgressRange;
  return range.x + used * (range.y - range.x);
}

void PlayFeedbackManager::Update() {
  UpdateMovesWarning();
  UpdateBarStars();
  if (BannerGO) {
    // The level state changes as soon as the goal clears, but the result screen waits two delays
    // of 1.5 seconds; the banner fills that wait.
    const bool won = RGOM && RGOM->InGameMgr && RGOM->GameStateMgr &&
                     RGOM->GameStateMgr->CurGameState == GameState::InGame &&
                     RGOM->InGameMgr->CurInGameState == InGameState::LevelComplete;
    if (BannerGO->activeSelf() != won) {
      BannerGO->SetActive(won);  // its animator plays its entrance from the start
      if (auto* a = BannerGO->GetComponent<platform::Animator>(); won && a && engine().application().reduceMotion()) a->Play("still");
    }
  }
}

void PlayFeedbackManager::UpdateMovesWarning() {
  const platform::Text* moves = RGOM ? RGOM->MovesText.get() : nullptr;
  if (!moves) return;
  // The warning follows the count on screen, not the one still to be shown.
  int shown = 0;
  const std::string& t = moves->text;
  // Text without a leading number leaves shown at 0, which would look like no moves left, so the
  // parse result has to gate the warning.
  const bool number = std::from_chars(t.data(), t.data() + t.size(), shown).ec == std::errc{};
  const bool warn = number && moves->gameObject().activeInHierarchy() && shown <= MovesWarningCt;
  // Leaving here while nothing changes keeps the pop to one per warning.
  if (warn == IsMovesWarning) return;
  IsMovesWarning = warn;
  RGOM->MovesText->color = warn ? MovesWarningColor : MovesColor;
  if (MovesCaptionText) MovesCaptionText->text = warn ? MovesWarningCaption : MovesCaption;
  if (MovesWarningGO) MovesWarningGO->SetActive(warn);
  if (warn && RGOM->MovesTextAnimator && !engine().application().reduceMotion()) RGOM->MovesTextAnimator->SetTrigger("TriggerPop");
}

void PlayFeedbackManager::UpdateBarStars() {
  const PlayerCtrlManager* ctrl = RGOM && RGOM->InGameMgr ? RGOM->InGameMgr->GetPlayerCtrlMgr() : nullptr;
  const auto* fill = BarFillImg ? BarFillImg->GetComponent<platform::RectTransform>() : nullptr;
  if (ctrl && fill && ctrl->MaxMoveCt != placedFor_) {
    placedFor_ = ctrl->MaxMoveCt;
    // The stars share the fill's anchors: their places are measured as its own.
    const platform::Vec2 size = fill->size();
    // The anchored position is that of the pivot: a fill 400 wide with pivot 0.5 at x = 0 has its
    // left edge at -200.
    const float left = fill->anchoredPosition().x - size.x * fill->pivot().x;
    const float y = fill->anchoredPosition().y;
    // Stars closer than their size (a long budget) shrink to stay apart.
    const float gap = (StarFraction(0, placedFor_) - StarFraction(1, placedFor_)) * size.x;
    // The side is 95% of the gap, but never above BarStarSize or below half of it.
    const float side = std::min(BarStarSize, std::max(gap * 0.95f, BarStarSize * 0.5f));
    for (int k = 0; k < 3; ++k)
      if (platform::Image* star = BarStarImgs[static_cast<std::size_t>(k)].get())
        if (auto* rect = star->GetComponent<platform::RectTransform>()) {
          rect->SetSizeDelta({side, side});
          rect->SetAnchoredPosition({left + StarFraction(k, placedFor_) * size.x, y});
        }
  }
  // A star that goes grey as the fill passes it pops, and stays dimmed.
  for (std::size_t k = 0; k < 3; ++k) {
    platform::Image* star = BarStarImgs[k].get();
    if (!star || star->sprite == starSprites_[k]) continue;
    // An empty remembered sprite means none was seen yet, so the first one sets the look without a
    // pop. Grey is recognised by "gray" in the sprite's name, which a renamed sprite must keep.
    const bool lost = !starSprites_[k].empty() && star->sprite != starSprites_[k] && star->sprite.find("gray") != std::string::npos;
    starSprites_[k] = star->sprite;
    star->color.a = star->sprite.find("gray") != std::string::npos ? 0.6f : 1;
    if (lost && BarStarPops[k] && !engine().application().reduceMotion()) BarStarPops[k]->SetTrigger("TriggerPop");
  }
}

// The HUD count stops when play does, so CurScore can lag behind TargetScore at the end; that
// remainder is what the sentence explains.
void ScoreExplanationManager::OnEnable() {
  const InGameManager* inGame = RGOM ? RGOM->InGameMgr.get() : nullptr;
  ShownScore = inGame ? inGame->CurScore : 0;
  FinalScore = inGame ? inGame->TargetScore : 0;
  CountedCt = 0;
  since_ = engine().clock().Now();
  Write();
}

void ScoreExplanationManager::Update() {
  if (CountedCt >= FinalScore - ShownScore) return;
  const float t = (static_cast<float>(engine().clock().Since(since_)) - CountDelay) / CountDuration;
  const int added = FinalScore - ShownScore;
  // Adding 0.999 rounds up, so the first point shows almost at once: for 20 points, t = 0.51 gives
  // 11. During the delay t is negative and the clamp holds 0.
  const int now = std::clamp(static_cast<int>(static_cast<float>(added) * t + 0.999f), 0, added);
  if (now == CountedCt) return;
  CountedCt = now;
  Write();
}

void ScoreExplanationManager::Write() {
  if (!ExplanationText) return;
  const bool differs = FinalScore != ShownScore;
  ExplanationText->gameObject().SetActive(differs);
  if (!differs) return;
  char line[96];
  std::snprintf(line, sizeof line, "%d + %d from the last bursts = %d", ShownScore, CountedCt, ShownScore + CountedCt);
  ExplanationText->text = line;
}

}  // namespace game

/*
 * Stores what a win earned and draws it, from the confetti to the star images.
 * PrepareForLevelComplete records the result and then shows it, while a win left early calls
 * RecordResult alone, so both paths store the high score and stars by the same rules. Confetti
 * runs as one delayed task per effect object, and each task carries the round it began in. The
 * moves bar tests the same thresholds as the final star count.
 */
#include "game/flow/level_complete_manager.h"

#include <algorithm>
#include <limits>

#include "game/flow/all_levels_manager.h"
#include "game/flow/all_stars_manager.h"
#include "game/flow/constants.h"
#include "game/flow/in_game_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/settings/audio_manager.h"
#include "game/settings/haptic_feedback_manager.h"
#include "game/util/utils_scene.h"
#include "platform/store/settings_store.h"
#include "platform/ui/ui.h"

namespace game {

// The higher threshold goes first, since a count that meets it also meets the lower. With
// thresholds 3 and 6, 6 moves left give 3 stars, 5 give 2, and 0 still gives 1.
int StarsForMovesLeft(int movesLeft) {
  if (movesLeft >= Constants::Stars3RemainingMovesTarget) return 3;
  if (movesLeft >= Constants::Stars2RemainingMovesTarget) return 2;
  return 1;
}

// ------------------------------------------------------------ result screen

void LevelCompleteManager::Awake() {
  HighScore = engine().settings().GetIntIn(PPHighScoreStr, 0, std::numeric_limits<int>::max(), HighScore);
}

void LevelCompleteManager::PrepareForLevelComplete() {
  if (!RGOM || !RGOM->InGameMgr) return;
  const int stars = RecordResult();
  UpdateStarImgUI(Star1Img.get(), true);
  UpdateStarImgUI(Star2Img.get(), stars >= 2);
  UpdateStarImgUI(Star3Img.get(), stars == 3);
}

int LevelCompleteManager::RecordResult() {
  if (!RGOM || !RGOM->InGameMgr) return 0;
  InGameManager& inGame = *RGOM->InGameMgr;
  // TargetScore is the full score; CurScore may still be counting up to it. An equal score writes
  // nothing.
  if (HighScore < inGame.TargetScore) {
    HighScore = inGame.TargetScore;
    engine().settings().RaiseInt(PPHighScoreStr, HighScore);
  }
  const int movesLeft = inGame.PlayerCtrlMgr ? inGame.PlayerCtrlMgr->CurRemainingMovesCt : 0;
  const int stars = StarsForMovesLeft(movesLeft);
  if (RGOM->AllStarsMgr && RGOM->AllLevelsMgr) RGOM->AllStarsMgr->SetStarCtForLvlIdx(RGOM->AllLevelsMgr->CurLevelIdx, stars);
  return stars;
}

void LevelCompleteManager::UpdateStarImgUI(platform::Image* starImg, bool achieved) const {
  UtilsScene::SetStarSprite(starImg, achieved, StarYellow, StarGray);
}

// ------------------------------------------------------------ confetti

void LevelCompleteEfxManager::StopAllEfxs() {
  // Hiding alone would not do: a task still in its delay would show its object again.
  ++round_;
  for (const auto& efx : EfxGOs)
    if (efx) efx->SetActive(false);
}

void LevelCompleteEfxManager::PlayAllEfxs() {
  for (const auto& efx : EfxGOs) {
    if (!efx) continue;
    // One win plays the set twice, 1.5 seconds apart, so an object may still be showing; hiding it
    // makes the later activation a fresh one.
    efx->SetActive(false);
    StartTask(PlayEfx(efx, round_));
  }
}

platform::Task LevelCompleteEfxManager::PlayEfx(Ref<platform::GameObject> efx, unsigned round) {
  platform::Random& random = engine().random();
  co_await platform::WaitForSeconds{random.Float(0, 1)};
  // A pop of a win already left neither shows nor draws from the random
  // sequence of the level that followed.
  if (!efx || round != round_) co_return;
  const float dx = random.Float(-1, 1);
  const float dy = random.Float(-1, 1);
  efx->transform().SetPosition(efx->transform().position() + platform::Vec3{dx, dy, 0});
  efx->SetActive(true);
  if (RGOM && RGOM->AudioMgr) RGOM->AudioMgr->PlayConfettiPopAudio();
  HapticFeedbackManager::PlayHaptic_HeavyImpact(engine());
}

// ------------------------------------------------------------ moves bar

void MovesProgressBarManager::UpdateMovesProgressUI(int maxMovesCt, int remainingMovesCt) {
  // With 20 moves and 5 left, f is 0.75 and the fill 0.15 + 0.75 * 0.65 = 0.6375. More moves left
  // than the maximum clamp to an unfilled bar.
  const float f = platform::Clamp01(1 - static_cast<float>(remainingMovesCt) / static_cast<float>(maxMovesCt));
  if (ProgressFillerImg) ProgressFillerImg->SetFillAmount(ProgressRange.x + f * (ProgressRange.y - ProgressRange.x));
  UpdateStarImgUI(Star3Img.get(), remainingMovesCt >= Constants::Stars3RemainingMovesTarget);
  UpdateStarImgUI(Star2Img.get(), remainingMovesCt >= Constants::Stars2RemainingMovesTarget);
  UpdateStarImgUI(Star1Img.get(), true);
}

void MovesProgressBarManager::UpdateStarImgUI(platform::Image* starImg, bool available) const {
  UtilsScene::SetStarSprite(starImg, available, StarYellow, StarGray);
}

}  // namespace game

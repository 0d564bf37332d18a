/*
 * Fills leaderboard rows, draws nicknames from a comma-separated list and animates a staggered
 * burst of balls. TriggerCollectEfx gives the balls the same two canvas points and a delay that
 * grows with their index; after that each ball runs on its own in Update, from Waiting through
 * Collecting to Collected. The balls are created once and reused by later bursts.
 */
#include "game/leaderboard/leaderboard_entry_manager.h"

#include "game/util/number_format.h"
#include "game/util/utils_scene.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"

namespace game {

// ------------------------------------------------------------ row

void LeaderboardEntryManager::SetRank(int rank) {
  // Kept even when there is no text to fill, because the rank scroll derives the next row's rank
  // from it.
  CurRank = rank;
  if (RankText) RankText->text = "#" + FormatGrouped(rank);
}

void LeaderboardEntryManager::SetName(const std::string& name) {
  if (PlayerNameText) PlayerNameText->text = name;
}

void LeaderboardEntryManager::SetFlagImg(const std::string& flagSprite) {
  if (FlagImg) FlagImg->sprite = flagSprite;
}

platform::RectTransform* LeaderboardEntryManager::GetCurRectTransform() {
  if (!CurRectTransform) CurRectTransform = GetComponent<platform::RectTransform>();
  return CurRectTransform.get();
}

// ------------------------------------------------------------ nicknames

std::string NamesManager::GetRandomName() {
  if (Names.empty()) {
    // Split at every comma, keeping empty and blank pieces.
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = NamesList.find(',', start);
      // On the last piece comma is npos, and the oversized length simply makes substr take the
      // rest. "a,,b" yields "a", "" and "b"; a list with no text yields one empty piece, so Names
      // has an entry for the draw below.
      Names.push_back(NamesList.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return Names[static_cast<std::size_t>(engine().random().Int(0, static_cast<int>(Names.size())))];
}

// ------------------------------------------------------------ one flying ball

void BallCollectEfxManager::TriggerEfx(float delay, float duration, platform::Vec2 startPos, platform::Vec2 endPos) {
  EfxDelay = delay;
  EfxDuration = duration;
  EfxStartPos = startPos;
  EfxEndPos = endPos;
  CurRectTransform = GetComponent<platform::RectTransform>();
  if (BallImg) {
    const float angle = engine().random().Float(0, 360);
    BallImg->transform().SetLocalRotation(platform::Quat::AngleAxis(angle, {0, 0, 1}));
  }
  // A finished ball is in Collected, so this is a real change and restarts its clock. A ball that
  // is still Waiting keeps its earlier start time but uses the new delay and points.
  SetCurBallCollectEfxState(BallCollectEfxState::Waiting);
}

void BallCollectEfxManager::SetCurBallCollectEfxState(BallCollectEfxState newState) {
  if (newState == CurBallCollectEfxState) return;
  // The image shows only in flight; a ball that waits its turn or has landed is hidden.
  if (BallImg) BallImg->gameObject().SetActive(newState == BallCollectEfxState::Collecting);
  StateStartTime = engine().clock().Now();
  CurBallCollectEfxState = newState;
}

void BallCollectEfxManager::Update() {
  const float elapsed = static_cast<float>(engine().clock().Since(StateStartTime));
  switch (CurBallCollectEfxState) {
    case BallCollectEfxState::Waiting:
      if (elapsed >= EfxDelay) SetCurBallCollectEfxState(BallCollectEfxState::Collecting);
      break;
    case BallCollectEfxState::Collecting:
      if (!CurRectTransform) break;
      // A zero duration fails this test and goes straight to the landing branch, so the division
      // below never sees zero.
      if (elapsed < EfxDuration) {
        const float t = elapsed / EfxDuration;
        const float c = platform::Clamp01(t);
        // A straight line plus a sideways bow of 50 units times the curve; y has no bow. From x
        // 100 to 300 at half time, a curve value of 0.4 gives 200 + 20 = 220.
        CurRectTransform->SetAnchoredPosition({EfxStartPos.x + (EfxEndPos.x - EfxStartPos.x) * c + 50 * XPosCurve.Evaluate(t),
                                               EfxStartPos.y + (EfxEndPos.y - EfxStartPos.y) * c});
        CurRectTransform->transform().SetLocalScale(ScaleCurve.Evaluate(t));
      } else {
        // Frames rarely fall exactly on the end time, so the final place and scale are set
        // outright.
        CurRectTransform->SetAnchoredPosition(EfxEndPos);
        CurRectTransform->transform().SetLocalScale(1.0f);
        SetCurBallCollectEfxState(BallCollectEfxState::Collected);
      }
      break;
    case BallCollectEfxState::Unknown:
    case BallCollectEfxState::Collected:
      break;
  }
}

// ------------------------------------------------------------ the burst

void LeaderboardCollectionEfxManager::TriggerCollectEfx() {
  // Clones become children of this object and are made only while the list is empty; a clone
  // without the ball component is not listed.
  if (BallCollectEfxMgrs.empty() && BallCollectEfxPrefab)
    for (int i = 0; i < BallCollectEfxsCt; ++i) {
      platform::GameObject& clone = scene().Instantiate(*BallCollectEfxPrefab, transform().position(), platform::Quat(), &gameObject());
      if (auto* ball = clone.GetComponent<BallCollectEfxManager>()) BallCollectEfxMgrs.emplace_back(ball);
    }
  platform::Camera* camera = platform::Camera::main(engine());
  if (!camera || !LevelCompleteCanvas || !BallStartGO || !BallEndGO) return;
  // The balls move by anchored position, so both world positions are taken through the screen into
  // the canvas's space.
  auto toCanvas = [&](const platform::GameObject& o) {
    return UtilsScene::GetScreenToUISpace(*LevelCompleteCanvas, camera->WorldToScreenPoint(o.transform().position())).xy();
  };
  const platform::Vec2 start = toCanvas(*BallStartGO);
  const platform::Vec2 end = toCanvas(*BallEndGO);
  // Ball i waits i * 0.05 s: the first starts at once, the tenth after 0.45 s, landing at about
  // 0.6 s.
  for (std::size_t i = 0; i < BallCollectEfxMgrs.size(); ++i)
    if (BallCollectEfxMgrs[i])
      BallCollectEfxMgrs[i]->TriggerEfx(CollectionEfxDelay * static_cast<float>(i), CollectionEfxDuration, start, end);
}

}  // namespace game

#include "game/flow/in_game_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/field/all_balls_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/level_complete_manager.h"
#include "game/goals/goal_collect_efx.h"
#include "game/goals/goal_manager.h"
#include "game/leaderboard/leaderboard_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/player/project_indicator_manager.h"
#include "game/util/utils_scene.h"
#include "platform/ui/camera.h"
#include "platform/store/settings_store.h"
#include "platform/ui/ui.h"

namespace game {

const char* ToString(InGameState s) {
  switch (s) {
    case InGameState::Loading: return "Loading";
    case InGameState::PreGame: return "PreGame";
    case InGameState::InGame: return "InGame";
    case InGameState::LevelFailed: return "LevelFailed";
    case InGameState::LevelComplete: return "LevelComplete";
    case InGameState::Unknown: break;
  }
  return "Unknown";
}

void InGameManager::Awake() {
  FrameCamera();
  // Every new window shape is framed again, before the next frame places the UI.
  screenEvents_.Add(engine().input().screenResized, [this] { FrameCamera(); });
}

void InGameManager::FrameCamera() {
  if (VideoFingerContainerGO) VideoFingerContainerGO->SetActive(false);
  MainCamera = platform::Camera::main(engine());
  if (!MainCamera) return;
  platform::Transform& cam = MainCamera->transform();
  if (!cameraTaken_) {
    authoredCameraPos_ = cam.position();
    cameraTaken_ = true;
  }
  const platform::Vec3 p = authoredCameraPos_;
  const float dist = std::sqrt(platform::Dot(p, p));
  const platform::Vec3 dir = dist > 1e-5f ? p / dist : platform::Vec3{};
  const float t = std::tan(MainCamera->fieldOfView * 0.5f * platform::kDegToRad);
  // The design column sees at least the minimum frustum; a window of another
  // shape shows that column whole: as tall in a wider window, as wide in a
  // narrower one (so it sees more height).
  const float columnHeight =
      std::max(Constants::CameraMinFrustrumWidth / DesignAspect, Constants::CameraMinFrustrumHeight);
  const float aspect = MainCamera->aspect();
  const float need = aspect > 0 ? std::max(columnHeight, columnHeight * DesignAspect / aspect) : columnHeight;
  const float h = 2 * dist * t;
  cam.SetPosition(h < need ? dir * (need * 0.5f / t) : p);
}

bool InGameManager::IsPlaying() const {
  return RGOM && RGOM->GameStateMgr && RGOM->GameStateMgr->CurGameState == GameState::InGame &&
         CurInGameState == InGameState::InGame;
}

void InGameManager::StartNewGame(int retryCt) {
  EndGame();
  HideSettingsScreen();
  if (!RGOM) return;
  RefGOManager& r = *RGOM;
  const int level = r.AllLevelsMgr ? r.AllLevelsMgr->CurLevelIdx : 0;
  if (r.LevelText) r.LevelText->text = "lvl:" + std::to_string(level + 1);
  TargetScore = 0;
  CurScore = 0;
  LastScoreUpdateTime = engine().clock().Now();
  if (r.ScoreText) r.ScoreText->text = "0";
  if (r.BoardBaseRenderer && r.BoardBaseRenderer->sharedMaterial() && !r.BaseColors.empty()) {
    const int n = static_cast<int>(r.BaseColors.size());
    r.BoardBaseRenderer->sharedMaterial()->SetColor("_Color", r.BaseColors[static_cast<std::size_t>(((level % n) + n) % n)]);
  }
  if (r.GoalMgr) r.GoalMgr->StartNewGame();
  platform::ObjectPool& pool = engine().pool();
  if (PlayerCtrlMgr) pool.Give(PlayerCtrlMgr->gameObject());
  PlayerCtrlMgr = nullptr;
  // The level owes nothing to what ran before it: the last pile goes first,
  // so the first player ball is chosen on an empty field as in a new launch,
  // and then fresh objects from the pool and a fresh physics world.
  if (r.AllBallsMgr) r.AllBallsMgr->StartNewGame();
  engine().StartAfresh();
  if (r.PlayerCtrlPrefab) {
    platform::GameObject& ctrl = pool.Take(*r.PlayerCtrlPrefab, {0, Constants::PlayerSpawnYPos, 0}, platform::Quat(), &gameObject());
    ctrl.transform().SetPosition({0, Constants::PlayerSpawnYPos, 0});
    PlayerCtrlMgr = ctrl.GetComponent<PlayerCtrlManager>();
  }
  if (PlayerCtrlMgr) PlayerCtrlMgr->Init(r, retryCt);
  WarmUp();
  if (r.LevelCompleteEfxMgr) r.LevelCompleteEfxMgr->StopAllEfxs();
  CurInGameState = InGameState::InGame;
  UpdateHint();
  StartFrame = engine().clock().Frame();
  StartTime = engine().clock().Now();
  LevelStarted.Raise(retryCt);
}

void InGameManager::WarmUp() {
  // Once: what a level makes on the way, as much of it as one level can hold
  // at once, is built and let go, so steady play finds its memory ready:
  // the next level's player controller (made while this one's is still
  // there), every field ball and the fragments of each, a goal's pictures
  // of every colour, a full line of aim dots.
  if (warmedUp_) return;
  warmedUp_ = true;
  const RefGOManager& r = *RGOM;
  constexpr int fieldBalls = AllBallsManager::MostBalls;
  auto pictures = [](const Ref<GoalCollectEfxManager>& pool) -> platform::Scene::Clones {
    return {pool ? pool->GoalCollectEfxPrefab : nullptr, GoalManager::MostPerEntry};
  };
  const AllGoalCollectEfxManager* flights = r.AllGoalCollectEfxMgr.get();
  const ProjectIndicatorManager* aim = PlayerCtrlMgr ? PlayerCtrlMgr->ProjectIndicatorMgr.get() : nullptr;
  scene().WarmUp({{r.PlayerCtrlPrefab, 1},
                  {r.BallPrefab, fieldBalls},
                  {r.BallFragsPrefabs, fieldBalls},
                  pictures(flights ? flights->Ball1GoalCollectEfxMgr : nullptr),
                  pictures(flights ? flights->Ball2GoalCollectEfxMgr : nullptr),
                  pictures(flights ? flights->Ball3GoalCollectEfxMgr : nullptr),
                  pictures(flights ? flights->Ball4GoalCollectEfxMgr : nullptr),
                  {aim ? aim->ProjectDotPrefab : nullptr, ProjectIndicatorManager::MostDots}});
  // A level start gives the controller and the whole field back to the pool,
  // perhaps all of one colour.
  platform::ObjectPool& pool = engine().pool();
  if (r.PlayerCtrlPrefab) pool.Reserve(*r.PlayerCtrlPrefab, 1);
  for (const platform::Prefab* ball : r.BallPrefabs)
    if (ball) pool.Reserve(*ball, fieldBalls);
  // Besides the tasks waiting now: a burst for every field ball and the removal of its fragments.
  platform::TaskScheduler& tasks = engine().tasks();
  tasks.Reserve(tasks.Count() + 2 * fieldBalls);
}

void InGameManager::StopPlay() {
  EndGame();
  HideSettingsScreen();
  LevelEnded.Raise();
}

void InGameManager::EndGame() {
  ++gameNumber_;  // the ended game's result tasks now do nothing
  if (!winPending_) return;
  RecordWinWithoutScreen();
  if (RGOM && RGOM->LevelCompleteEfxMgr) RGOM->LevelCompleteEfxMgr->StopAllEfxs();
}

// A level is won the moment its goal clears: leaving it before the result
// screen stores all the screen would (the complete event, the next level, the
// stars, the high and total score) and skips only the screen and its
// leaderboard sequence.
void InGameManager::RecordWinWithoutScreen() {
  winPending_ = false;
  if (!RGOM) return;
  RefGOManager& r = *RGOM;
  platform::SettingsStore::Batch batch = engine().settings().BeginBatch();
  if (r.GameStateMgr) r.GameStateMgr->LogLevelCompleteEvent();
  if (r.AllLevelsMgr) r.AllLevelsMgr->OnLevelComplete();
  if (r.LevelCompleteMgr) r.LevelCompleteMgr->RecordResult();
  if (r.LeaderboardMgr) r.LeaderboardMgr->AddToTotalScore(TargetScore);
  LevelEnded.Raise();
}

void InGameManager::UpdateHint() {
  if (!HintGO) return;
  const bool firstLevel = RGOM && RGOM->AllLevelsMgr && RGOM->AllLevelsMgr->CurLevelIdx == 0;
  const bool dropped = !PlayerCtrlMgr || PlayerCtrlMgr->TargetRemainingMovesCt < PlayerCtrlMgr->MaxMoveCt;
  HintGO->SetActive(firstLevel && !dropped && IsPlaying());
  if (HintGO->activeSelf()) PlaceHint();
}

// The hint stands clear of the held ball at every window shape: between the
// HUD and the ball where there is room for it, else just under the ball.
void InGameManager::PlaceHint() {
  auto* rect = HintGO->GetComponent<platform::RectTransform>();
  const platform::RectTransform* column = rect ? rect->parentRect() : nullptr;
  BallManager* ball = PlayerCtrlMgr ? PlayerCtrlMgr->PlayerBallMgr.get() : nullptr;
  if (!column || !ball || !RGOM || !RGOM->MainCanvas) return;
  const platform::Canvas& canvas = *RGOM->MainCanvas;
  const platform::Vec3 centre = ball->transform().position();
  const platform::Vec3 reach{0, Constants::BallRadius * ball->GetBallScale(), 0};
  const float ballTop = UtilsScene::GetWorldToUISpace(canvas, centre + reach).y;
  const float ballBottom = UtilsScene::GetWorldToUISpace(canvas, centre - reach).y;
  const float hudBottom = column->size().y / 2 - HudHeight, height = rect->size().y, gap = 12;
  const float y = hudBottom - ballTop >= height + 2 * gap ? (hudBottom + ballTop) / 2 : ballBottom - gap - height / 2;
  rect->SetAnchoredPosition({0, y});
}

void InGameManager::Update() {
  UpdateHint();
  if (!IsPlaying()) return;
  // Escape or the gamepad's east button opens the settings panel (the panel's
  // own keys close it again).
  if (engine().input().GetButtonDown(platform::InputButton::Cancel)) ShowSettingsScreen();
  ProcessInput();
  CheckIfLevelComplete();
  TryUpdateScoreHUD();
}

void InGameManager::ProcessInput() {
  platform::Input& input = engine().input();
  int phase = -1;
  platform::Vec3 pos;
  if (engine().application().isEditor()) {
    if (input.GetMouseButtonDown(0)) phase = 0;
    else if (input.GetMouseButton(0)) phase = 1;
    else if (input.GetMouseButtonUp(0)) phase = 3;
    pos = {input.mousePosition().x, input.mousePosition().y, 0};
  } else if (input.touchCount() > 0) {
    const platform::Touch& t = input.GetTouch(0);
    phase = static_cast<int>(t.phase);
    pos = {t.position.x, t.position.y, 0};
  }
  if (phase < 0) return;
  if (Constants::EnableTakingVideos) UpdateVideoFingerPointer(phase < 3, pos);
}

void InGameManager::UpdateVideoFingerPointer(bool down, platform::Vec3 screenPos) {
  if (!VideoFingerContainerGO) return;
  VideoFingerContainerGO->SetActive(down);
  if (!down) return;
  auto* canvas = VideoFingerContainerGO->GetComponentInParent<platform::Canvas>();
  auto* rect = VideoFingerContainerGO->GetComponent<platform::RectTransform>();
  if (canvas && rect) rect->SetAnchoredPosition(UtilsScene::GetScreenToUISpace(*canvas, screenPos).xy());
}

void InGameManager::CheckIfLevelComplete() {
  if (RGOM->GoalMgr && RGOM->GoalMgr->IsGoalCleared)
    GotoLevelComplete();
  else if (PlayerCtrlMgr && PlayerCtrlMgr->CurPlayerCtrlState == PlayerCtrlState::OutOfMoves)
    GotoLevelFailed();
}

void InGameManager::GotoLevelComplete() {
  if (CurInGameState != InGameState::InGame) return;
  if (RGOM->LevelCompleteEfxMgr) RGOM->LevelCompleteEfxMgr->PlayAllEfxs();
  CurInGameState = InGameState::LevelComplete;
  winPending_ = true;
  StartTask(LevelCompleteTask(gameNumber_));
}

platform::Task InGameManager::LevelCompleteTask(std::uint64_t game) {
  co_await platform::WaitForSeconds{1.5f};
  if (game != gameNumber_) co_return;  // a restart ended this game
  if (RGOM->LevelCompleteEfxMgr) RGOM->LevelCompleteEfxMgr->PlayAllEfxs();
  co_await platform::WaitForSeconds{1.5f};
  if (game != gameNumber_) co_return;
  const int level = RGOM->AllLevelsMgr ? RGOM->AllLevelsMgr->CurLevelIdx : 0;
  const float value = platform::Clamp01(RGOM->RankCurve.Evaluate(static_cast<float>(level) / 10000.0f));
  const int base = static_cast<int>(99900.0f + value * -93900.0f);
  platform::Random& random = engine().random();
  const int r1 = random.Int(0, 6);
  const int bonus = static_cast<int>(20.0f + 20.0f * platform::Clamp01(static_cast<float>(TargetScore) / 900.0f));
  const int r2 = random.Int(0, 6);
  LastRankFrom = base + r1 + r2 + bonus;
  LastRankTo = base + r1;
  winPending_ = false;  // the result screen records it from here
  platform::SettingsStore::Batch batch = engine().settings().BeginBatch();
  if (RGOM->GameStateMgr) RGOM->GameStateMgr->GotoLevelComplete();
  if (RGOM->LeaderboardMgr) RGOM->LeaderboardMgr->PrepareForLevelComplete(TargetScore, LastRankFrom, LastRankTo);
  LevelEnded.Raise();
}

void InGameManager::GotoLevelFailed() {
  if (CurInGameState != InGameState::InGame) return;
  CurInGameState = InGameState::LevelFailed;
  StartTask(LevelFailedTask(gameNumber_));
}

platform::Task InGameManager::LevelFailedTask(std::uint64_t game) {
  co_await platform::WaitForSeconds{0.1f};
  if (game != gameNumber_) co_return;
  platform::SettingsStore::Batch batch = engine().settings().BeginBatch();
  if (RGOM->GameStateMgr) RGOM->GameStateMgr->GotoLevelFailed();
  LevelEnded.Raise();
}

void InGameManager::TryUpdateScoreHUD() {
  if (CurScore >= TargetScore) return;
  const platform::GameClock& clock = engine().clock();
  if (static_cast<float>(clock.Since(LastScoreUpdateTime)) < 0.1f) return;
  LastScoreUpdateTime = clock.Now();
  CurScore += std::max(1, static_cast<int>(static_cast<float>(TargetScore - CurScore) * 0.25f));
  StartTask(ScoreHUDTask());
}

platform::Task InGameManager::ScoreHUDTask() {
  if (RGOM->ScoreTextAnimator) RGOM->ScoreTextAnimator->SetTrigger("TriggerPop");
  co_await platform::WaitForSeconds{0.08f};
  if (RGOM->ScoreText) RGOM->ScoreText->text = std::to_string(CurScore);
}

void InGameManager::ShowSettingsScreen() {
  IsSettingsOpen = true;
  if (SettingsPanelGO) SettingsPanelGO->SetActive(true);
}

void InGameManager::HideSettingsScreen() {
  IsSettingsOpen = false;
  if (SettingsPanelGO) SettingsPanelGO->SetActive(false);
}

}  // namespace game

/*
 * Moves the game between its screens: a change runs the entry actions of the new state, then shows
 * that state's screen and hides the others, then records the state. Button handlers and the
 * level-end calls prepare the level and retry count first, because entering play hands that count
 * to the in-game manager at once. Start-up counts the launch and then waits for the ads service or
 * a timeout.
 */
#include "game/flow/game_state_manager.h"

#include <limits>

#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/level_complete_manager.h"
#include "game/goals/goal_manager.h"
#include "game/goals/goal_ui_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/services/ads_manager.h"
#include "game/settings/haptic_feedback_manager.h"
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/store/settings_store.h"

namespace game {

const char* ToString(GameState s) {
  switch (s) {
    case GameState::Loading: return "Loading";
    case GameState::LevelSelect: return "LevelSelect";
    case GameState::InGame: return "InGame";
    case GameState::LevelFailed: return "LevelFailed";
    case GameState::LevelComplete: return "LevelComplete";
    case GameState::Unknown: break;
  }
  return "Unknown";
}

void GameStateManager::Awake() {
  platform::SettingsStore& store = engine().settings();
  const int stored = store.GetIntIn(Constants::PPLaunchCount, 0, std::numeric_limits<int>::max(), LaunchCount);
  // Saturating, so a stored count already at the int maximum stays there instead of wrapping
  // negative.
  LaunchCount = platform::AddSaturated(stored, 1);
  store.RaiseInt(Constants::PPLaunchCount, LaunchCount);
}

void GameStateManager::Start() {
  platform::Application& app = engine().application();
  app.SetTargetFrameRate(300);
  app.SetSleepTimeout(platform::Application::kNeverSleep);
  // Subscribed before SetUp, so a report raised during SetUp itself is still heard.
  adsEvents_.Add(AdsManager::OnSdkInitializedEvent(engine()), [this] { InitSDKs(); });
  AdsManager::Instance(engine()).SetUp();
  StartTask(StartWithoutAdsAfterWait());
}

void GameStateManager::SetGameState(GameState newState) {
  if (newState == CurGameState) return;
  switch (newState) {
    case GameState::InGame:
      if (!continuing_) LogLevelStartEvent();  // a continued level started in the run it was left by
      // Must come before StartNewGame, which is given RetryCt.
      KeepRetriesToTheirLevel();
      if (RGOM && RGOM->InGameMgr) RGOM->InGameMgr->StartNewGame(RetryCt);
      break;
    case GameState::LevelSelect:
      if (RGOM && RGOM->LevelSelectMgr) RGOM->LevelSelectMgr->RefreshLevelSelectScreen();
      break;
    case GameState::LevelFailed:
      LogLevelFailEvent();
      HapticFeedbackManager::PlayHaptic_Failure(engine());
      break;
    case GameState::LevelComplete:
      LogLevelCompleteEvent();  // first: it names the level just won
      if (RGOM && RGOM->AllLevelsMgr) RGOM->AllLevelsMgr->OnLevelComplete();
      HapticFeedbackManager::PlayHaptic_Success(engine());
      break;
    default:
      break;
  }
  ShowScreenOf(newState);
  CurGameState = newState;  // last: entry actions still see the previous state
}

// Retries survive leaving and re-entering the same level. With RetryCt 2 on level 4, starting
// level 4 again keeps 2, while starting level 7 drops it to 0.
void GameStateManager::KeepRetriesToTheirLevel() {
  const int level = RGOM && RGOM->AllLevelsMgr ? RGOM->AllLevelsMgr->CurLevelIdx : 0;
  if (level != retriedLevelIdx_) RetryCt = 0;
  retriedLevelIdx_ = level;
}

// A state without a screen of its own, such as Unknown, hides all five.
void GameStateManager::ShowScreenOf(GameState state) {
  auto show = [](const Ref<platform::GameObject>& root, bool active) {
    if (root) root->SetActive(active);
  };
  show(LoadingUI, state == GameState::Loading);
  show(LevelSelectUI, state == GameState::LevelSelect);
  show(InGameUI, state == GameState::InGame);
  show(LevelCompleteUI, state == GameState::LevelComplete);
  show(LevelFailedUI, state == GameState::LevelFailed);
}

void GameStateManager::GotoLevelComplete() {
  SetGameState(GameState::LevelComplete);
  // After the state change, so the win is already recorded when the screen is prepared.
  if (RGOM && RGOM->LevelCompleteMgr) RGOM->LevelCompleteMgr->PrepareForLevelComplete();
  TryTriggerRating();
}

void GameStateManager::GotoLevelFailed() {
  SetGameState(GameState::LevelFailed);
  if (LevelFailedGoalUIMgr && RGOM && RGOM->GoalMgr && RGOM->GoalMgr->CurGoal)
    LevelFailedGoalUIMgr->StartNewGame(*RGOM->GoalMgr->CurGoal);
  StartTask(ShowInterstitialAfterDelay());
}

void GameStateManager::ContinueLevel(int lvlIdx, int retryCt) {
  if (RGOM && RGOM->AllLevelsMgr) RGOM->AllLevelsMgr->SetCurLevelIdx(lvlIdx);
  // Read back from the manager, not taken from lvlIdx, so it equals what KeepRetriesToTheirLevel
  // compares; a mismatch there would zero the retryCt set below.
  retriedLevelIdx_ = RGOM && RGOM->AllLevelsMgr ? RGOM->AllLevelsMgr->CurLevelIdx : 0;
  RetryCt = retryCt;
  continuing_ = true;
  SetGameState(GameState::InGame);
  continuing_ = false;
}

void GameStateManager::OnLevelSelectPlayPressed() { SetGameState(GameState::InGame); }

void GameStateManager::OnNextLevelButtonPressed() {
  StartTask(ShowInterstitialAfterDelay());
  RetryCt = 0;
  // Advances before the switch, whose entry action refreshes the level select from the new
  // progress.
  if (RGOM && RGOM->AllLevelsMgr) RGOM->AllLevelsMgr->GotoNextLevel();
  SetGameState(GameState::LevelSelect);
}

void GameStateManager::OnRetryButtonPressed() {
  // Restarts directly, since SetGameState ignores a request for InGame during play. RetryCt is
  // unchanged, so this grants no extra moves.
  if (RGOM && RGOM->InGameMgr) RGOM->InGameMgr->StartNewGame(RetryCt);
}

void GameStateManager::OnLevelsButtonPressed() {
  if (RGOM && RGOM->InGameMgr) RGOM->InGameMgr->StopPlay();
  SetGameState(GameState::LevelSelect);
}

void GameStateManager::OnLCRetryButtonPressed() {
  // Raised before the switch: a first retry goes from 0 to 1, and StartNewGame receives 1.
  ++RetryCt;
  SetGameState(GameState::InGame);
}

}  // namespace game

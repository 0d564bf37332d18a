#pragma once
// The app's screens and the transitions between them; counts launches and
// holds the retry count that grants extra moves.
#include <cstdint>
#include <functional>
#include <string>

#include "game/flow/ref_go_manager.h"
#include "platform/core/event.h"

namespace game {

enum class GameState : std::int32_t { Unknown = 0, Loading = 1, LevelSelect = 2, InGame = 3, LevelFailed = 4, LevelComplete = 5 };
const char* ToString(GameState s);

class GoalUIManager;

class GameStateManager : public platform::Component {
 public:
  Ref<RefGOManager> RGOM;
  Ref<platform::GameObject> LoadingUI;
  Ref<platform::GameObject> LevelSelectUI;
  Ref<platform::GameObject> InGameUI;
  Ref<platform::GameObject> LevelCompleteUI;
  Ref<platform::GameObject> LevelFailedUI;
  GameState CurGameState = GameState::Unknown;
  int LaunchCount = 0;
  bool IsSDKsInitialized = false;
  /// Extra moves for the level last started: its retries, reset by Next or
  /// by starting another level.
  int RetryCt = 0;
  /// The failed screen's goal display: the counts still left; may be left empty.
  Ref<GoalUIManager> LevelFailedGoalUIMgr;

  /// Enters `newState` with its entry actions; a request for the current state is ignored.
  void SetGameState(GameState newState);
  GameState GetGameState() const { return CurGameState; }
  void GotoLevelComplete();
  void GotoLevelFailed();
  /// Starts level `lvlIdx` with `retryCt` retries, as its Go press would
  /// (a level brought back after the game was closed).
  void ContinueLevel(int lvlIdx, int retryCt);

  // Bound to screen controls.
  void OnLevelSelectPlayPressed();
  void OnNextLevelButtonPressed();
  void OnRetryButtonPressed();
  void OnLCRetryButtonPressed();
  /// Back to the level select from play or the failed screen: no progress
  /// changes; the level's play stops.
  void OnLevelsButtonPressed();

  // Service start-up, run once the ad mediation service is ready, or once
  // kStartUpWaitSeconds have passed without it (the ads then start when it
  // reports): analytics, the social-network SDK, then the level select
  // screen, then the flag. Runs once.
  void InitSDKs();
  /// The longest the loading screen waits for the ad mediation service.
  static constexpr float kStartUpWaitSeconds = 3;
  platform::Task StartWithoutAdsAfterWait();
  void InitSocialSDK();
  /// The social-network SDK's initialisation-complete callback.
  void InitCallback();
  /// The social-network SDK's screens cover (false) or uncover (true) the game.
  void OnHideGame(bool isGameShown);

  // Progression events; dropped (not queued) until IsSDKsInitialized.
  void LogLevelStartEvent();
  void LogLevelCompleteEvent();
  void LogLevelFailEvent();
  /// "Level_" and the 1-based number of the current level, at least four digits.
  std::string GetLevelString() const;

  /// Waits 0.5 s, then asks the ads facade for an interstitial.
  platform::Task ShowInterstitialAfterDelay();
  /// Checks the connection; when online, hands over to the rater. Only on a
  /// platform where the rater could prompt (Android), so elsewhere no request
  /// is made.
  void TryTriggerRating();
  /// GETs the check page and calls `callback` once: false after a connection
  /// or protocol error, or at once when no page is configured; true otherwise.
  platform::Task CheckInternetConnection(std::function<void(bool)> callback);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override { adsEvents_.Clear(); }

 private:
  void ShowScreenOf(GameState state);
  // Another level than the one retried starts with no extra moves.
  void KeepRetriesToTheirLevel();

  platform::Subscriptions adsEvents_;
  int retriedLevelIdx_ = 0;  // the level `RetryCt` counts retries of
  bool continuing_ = false;  // ContinueLevel is starting a level left in play
  std::function<void(bool)> ratingCallback_;  // made on first use, then shared
};

}  // namespace game

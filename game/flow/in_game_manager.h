#pragma once
// The play of one level: sets up a new game in a fixed order, watches for the
// win and the loss, counts the shown score up, and turns the end into the
// app-level transition after a short delay.
#include <cstdint>

#include "game/flow/ref_go_manager.h"
#include "platform/core/clock.h"
#include "platform/core/event.h"

namespace platform {
class Camera;
}

namespace game {

class PlayerCtrlManager;

enum class InGameState : std::int32_t { Unknown = -1, Loading = 0, PreGame = 1, InGame = 2, LevelFailed = 3, LevelComplete = 4 };
const char* ToString(InGameState s);

class InGameManager : public platform::Component {
 public:
  Ref<RefGOManager> RGOM;
  Ref<PlayerCtrlManager> PlayerCtrlMgr;
  Ref<platform::GameObject> SettingsPanelGO;
  bool IsSettingsOpen = false;
  Ref<platform::GameObject> VideoFingerContainerGO;
  InGameState CurInGameState = InGameState::Unknown;
  Ref<platform::Camera> MainCamera;
  int TargetScore = 0;
  int CurScore = 0;
  platform::GameClock::Stamp LastScoreUpdateTime = 0;
  /// The level 1 hint (how to aim and drop), shown until the first drop; may be left empty.
  /// It is placed about the column's centre, clear of the HUD and the held ball.
  Ref<platform::GameObject> HintGO;
  /// The HUD's strip at the top of the play screen's column, in its units.
  static constexpr float HudHeight = 250;
  /// The aspect (width / height) the screens are designed for: a portrait
  /// column that every window shows whole.
  static constexpr float DesignAspect = 9.0f / 16.0f;
  /// The leaderboard ranks of the last win: from (before) and to (after).
  int LastRankFrom = 0;
  int LastRankTo = 0;

  /// Sets up a new game of the current level with `retryCt` extra moves.
  void StartNewGame(int retryCt);
  void AddScore(int score) { TargetScore += score; }
  int GetScore() const { return TargetScore; }
  PlayerCtrlManager* GetPlayerCtrlMgr() const { return PlayerCtrlMgr.get(); }
  InGameState GetInGameState() const { return CurInGameState; }
  void SetInGameState(InGameState newState) { CurInGameState = newState; }
  void ShowSettingsScreen();
  void HideSettingsScreen();
  bool GetIsSettingsOpen() const { return IsSettingsOpen; }
  /// True while both the app and the level are in play: the gate of the per-frame work.
  bool IsPlaying() const;
  /// Leaving the level for another screen: a win still waiting for its result
  /// screen is recorded without it, and the settings panel closes; the field
  /// stays until the next game.
  void StopPlay();

  /// A level was set up (its retry count given), at the frame and time below.
  platform::Event<int> LevelStarted;
  /// The level in play is over for good: won or lost (raised inside the batch
  /// of the result's own store writes, so both land together) or left.
  platform::Event<> LevelEnded;
  /// The frame and game time of the last level start.
  std::uint64_t StartFrame = 0;
  platform::GameClock::Stamp StartTime = 0;

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override {
    screenEvents_.Clear();
    LevelStarted.Clear();
    LevelEnded.Clear();
  }

 private:
  void FrameCamera();
  void WarmUp();
  void UpdateHint();
  void PlaceHint();
  void ProcessInput();
  void UpdateVideoFingerPointer(bool down, platform::Vec3 screenPos);
  void CheckIfLevelComplete();
  void GotoLevelComplete();
  void GotoLevelFailed();
  void EndGame();
  void RecordWinWithoutScreen();
  void TryUpdateScoreHUD();
  platform::Task LevelCompleteTask(std::uint64_t game);
  platform::Task LevelFailedTask(std::uint64_t game);
  platform::Task ScoreHUDTask();

  // Counts games started, so a result task of an ended game cannot act on a later one.
  std::uint64_t gameNumber_ = 0;
  // The goal is cleared and the result screen has not come yet.
  bool winPending_ = false;
  // Where the scene put the camera: framing moves it back from there, never closer.
  platform::Vec3 authoredCameraPos_;
  bool cameraTaken_ = false;
  bool warmedUp_ = false;
  platform::Subscriptions screenEvents_;
};

}  // namespace game

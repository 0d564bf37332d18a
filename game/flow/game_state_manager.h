#pragma once
// The app's screens and the transitions between them; counts launches and
// holds the retry count that grants extra moves.
#include <cstdint>

#include "game/flow/ref_go_manager.h"

namespace game {

enum class GameState : std::int32_t { Unknown = 0, Loading = 1, LevelSelect = 2, InGame = 3, LevelFailed = 4, LevelComplete = 5 };
const char* ToString(GameState s);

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
  int RetryCt = 0;

  /// Enters `newState` with its entry actions; a request for the current state is ignored.
  void SetGameState(GameState newState);
  GameState GetGameState() const { return CurGameState; }
  void GotoLevelComplete();
  void GotoLevelFailed();

  // Bound to screen controls.
  void OnLevelSelectPlayPressed();
  void OnNextLevelButtonPressed();
  void OnRetryButtonPressed();
  void OnLCRetryButtonPressed();

 protected:
  void Awake() override;
  void Start() override;

 private:
  void ShowScreenOf(GameState state);
};

}  // namespace game

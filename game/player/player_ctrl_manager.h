#pragma once
// The player controller: holds the player ball at the top, slides with the
// finger (or the keys, the d-pad and the stick), drops on release (or on
// Space, Enter and the gamepad's south button), spends moves, picks colours from a bag of the
// colours still on the field, and feeds the aim indicator.
#include <cstdint>
#include <vector>

#include "game/flow/constants.h"
#include "game/flow/ref_go_manager.h"
#include "platform/core/clock.h"
#include "platform/core/input.h"
#include "platform/physics/physics2d.h"

namespace platform {
class Camera;
}

namespace game {

class ProjectIndicatorManager;

enum class PlayerCtrlState : std::int32_t { Unknown = -1, Idle = 0, PreOutOfMoves = 1, OutOfMoves = 2 };
const char* ToString(PlayerCtrlState s);

class PlayerCtrlManager : public platform::Component {
 public:
  static constexpr float PreOutOfMovesDuration = 1.4f;
  /// World units a second that keys and gamepads slide the held ball: the
  /// whole slide, across the container, in a second.
  static constexpr float KeySlideSpeed = 2 * Constants::PlayerMaxSlide;

  Ref<RefGOManager> RGOM;
  Ref<BallManager> PlayerBallMgr;
  Ref<ProjectIndicatorManager> ProjectIndicatorMgr;
  Ref<platform::Camera> MainCamera;
  PlayerCtrlState CurPlayerCtrlState = PlayerCtrlState::Unknown;
  platform::GameClock::Stamp StateStartTime = 0;
  bool IsValidTouch = false;
  platform::Vec3 PrevTouchPos;
  int SpawnIdx = 0;
  int MaxMoveCt;
  int TargetRemainingMovesCt;
  int CurRemainingMovesCt;
  platform::GameClock::Stamp LastMovesUpdateTime = 0;
  platform::recycle::List<BallType> PendingBallTypes;

  PlayerCtrlManager();
  /// Set-up at each level start: budget 18 + retryCt, the first player ball.
  void Init(RefGOManager& rgom, int retryCt);
  BallType GetPlayerBallType() const;
  int GetRemainingMovesCt() const { return CurRemainingMovesCt; }
  PlayerCtrlState GetCurPlayerCtrlState() const { return CurPlayerCtrlState; }
  /// What this frame's aim ray from the held ball met (none without one).
  const platform::RaycastHit2D& AimHit() const { return aimHit_; }
  void SetCurPlayerCtrlState(PlayerCtrlState newState);
  void ProcessTouchInput(platform::TouchPhase phase, platform::Vec3 touchPos);

 protected:
  void Awake() override;
  void Update() override;

 private:
  void ProcessInput();
  void ProcessKeyInput();
  /// A move: the held ball goes to the field, the next comes after a delay.
  void DropPlayerBall();
  void SpawnPlayerBall();
  void MakeSurePendingPlayerTypes();
  void UpdateProjectIndicator();
  void UpdateCameraTilt();
  void TryUpdateMovesHUD();
  platform::Task SpawnPlayerBallAfterDelay();
  platform::Task UpdateMovesHUD();
  /// Once the level has ended, or its screen has gone, the held ball and its
  /// aim are not drawn. True then.
  bool HideWhenNotPlaying();

  platform::RaycastHit2D aimHit_;
  platform::recycle::List<BallType> activeTypes_;  // the field's colours at a spawn, kept for reuse
};

}  // namespace game

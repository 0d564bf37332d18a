/*
 * Runs the player's side of a level: it holds one ball, slides it, drops it and counts the moves.
 * Init must come first, since it sets RGOM, without which Update does nothing. During play Update
 * handles input, casts the aim ray, refreshes the aim help from it, then tilts the camera and
 * updates the moves display. PlayerBallMgr is null between a drop and the next spawn, which blocks
 * a second drop. A drop lowers TargetRemainingMovesCt at once, while CurRemainingMovesCt, the
 * number shown, follows in steps.
 */
#include "game/player/player_ctrl_manager.h"

#include "game/player/aim_help_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/level_complete_manager.h"
#include "game/player/project_indicator_manager.h"
#include "game/settings/audio_manager.h"
#include "game/settings/haptic_feedback_manager.h"
#include "platform/physics/physics2d.h"
#include "platform/ui/camera.h"
#include "platform/ui/ui.h"

namespace game {

const char* ToString(PlayerCtrlState s) {
  switch (s) {
    case PlayerCtrlState::Idle: return "Idle";
    case PlayerCtrlState::PreOutOfMoves: return "PreOutOfMoves";
    case PlayerCtrlState::OutOfMoves: return "OutOfMoves";
    case PlayerCtrlState::Unknown: break;
  }
  return "Unknown";
}

PlayerCtrlManager::PlayerCtrlManager()
    : MaxMoveCt(Constants::MovesCount),
      TargetRemainingMovesCt(Constants::MovesCount),
      CurRemainingMovesCt(Constants::MovesCount) {}

void PlayerCtrlManager::Awake() { MainCamera = platform::Camera::main(engine()); }

void PlayerCtrlManager::Init(RefGOManager& rgom, int retryCt) {
  RGOM = rgom;
  // The ball still held goes back to the pool before the pointer is cleared; after that nothing
  // here could hand it back.
  if (PlayerBallMgr) engine().pool().Give(PlayerBallMgr->gameObject());
  PlayerBallMgr = nullptr;
  SpawnIdx = 0;
  PendingBallTypes.clear();
  // retryCt adds moves to the usual number, so a value of 2 gives two more. The three counts start
  // equal, which leaves the display nothing to catch up on.
  const int m = Constants::MovesCount + retryCt;
  TargetRemainingMovesCt = MaxMoveCt = CurRemainingMovesCt = m;
  if (RGOM->MovesProgressBarMgr) RGOM->MovesProgressBarMgr->UpdateMovesProgressUI(m, m);
  if (RGOM->MovesText) {
    RGOM->MovesText->text = std::to_string(TargetRemainingMovesCt);
    RGOM->MovesText->gameObject().SetActive(true);
  }
  SpawnPlayerBall();
  ProjectIndicatorMgr = gameObject().GetComponentInChildren<ProjectIndicatorManager>(true);
  SetCurPlayerCtrlState(PlayerCtrlState::Idle);
}

BallType PlayerCtrlManager::GetPlayerBallType() const {
  return PlayerBallMgr ? PlayerBallMgr->CurBallType : BallType::Unknown;
}

void PlayerCtrlManager::SetCurPlayerCtrlState(PlayerCtrlState newState) {
  // Asking for the current state again keeps its start time, so the wait in PreOutOfMoves isn't
  // prolonged.
  if (newState == CurPlayerCtrlState) return;
  StateStartTime = engine().clock().Now();
  CurPlayerCtrlState = newState;
}

void PlayerCtrlManager::Update() {
  if (!RGOM || !RGOM->InGameMgr) return;
  // Once play is over the frame ends here: no input, no aim ray and no step of the moves display.
  if (HideWhenNotPlaying()) return;
  if (CurPlayerCtrlState == PlayerCtrlState::PreOutOfMoves &&
      static_cast<float>(engine().clock().Since(StateStartTime)) >= PreOutOfMovesDuration)
    SetCurPlayerCtrlState(PlayerCtrlState::OutOfMoves);
  if (RGOM->InGameMgr->IsSettingsOpen) {
    // Forgets a touch begun before the settings opened, so lifting the finger after they close
    // doesn't drop the ball.
    IsValidTouch = false;
  } else {
    ProcessInput();
    ProcessKeyInput();
  }
  UpdateProjectIndicator();
  // Right after the aim ray, so its queries find the world as the ray did.
  if (RGOM->AimHelpMgr) RGOM->AimHelpMgr->Refresh(*this);
  UpdateCameraTilt();
  TryUpdateMovesHUD();
}

void PlayerCtrlManager::ProcessInput() {
  platform::Input& input = engine().input();
  // A touch that began on a control (the gear, Retry, a panel) is the UI's alone.
  // Looked up only when there is a pointer to ask about: most frames have none.
  auto owned = [this](int pointer) {
    const platform::UiSystem* ui = engine().Service<platform::UiSystem>();
    return ui && ui->OwnsPointer(pointer);
  };
  // In the editor the mouse button is turned into touch phases, so both kinds of input share
  // ProcessTouchInput. Elsewhere just the first touch is used.
  if (engine().application().isEditor()) {
    if (owned(platform::PointerEvent::kMouse)) return;
    platform::TouchPhase phase;
    // The press is tested before the held button. The other way round, the frame of the press
    // could be taken as Moved, and the ball would jump by the distance from the last touch.
    if (input.GetMouseButtonDown(0)) phase = platform::TouchPhase::Began;
    else if (input.GetMouseButton(0)) phase = platform::TouchPhase::Moved;
    else if (input.GetMouseButtonUp(0)) phase = platform::TouchPhase::Ended;
    else return;
    ProcessTouchInput(phase, {input.mousePosition().x, input.mousePosition().y, 0});
    return;
  }
  if (input.touchCount() == 0) return;
  const platform::Touch& t = input.GetTouch(0);
  if (owned(t.fingerId)) return;
  ProcessTouchInput(t.phase, {t.position.x, t.position.y, 0});
}

void PlayerCtrlManager::ProcessTouchInput(platform::TouchPhase phase, platform::Vec3 touchPos) {
  using P = platform::TouchPhase;
  switch (phase) {
    case P::Ended:
    case P::Canceled:
      // A release drops the ball only if its touch began validly and a ball is held, so a release
      // during the wait for the next ball does nothing. A canceled touch counts as a release.
      if (IsValidTouch && PlayerBallMgr) DropPlayerBall();
      IsValidTouch = false;
      break;
    case P::Moved: {
      platform::Vec3 p = transform().localPosition();
      // Moves by the pointer's change since the last event, not to the pointer itself, so the ball
      // doesn't jump under the finger. A move from x 300 to 340 adds 40 * InputSmoothness, then
      // the limits on both sides apply.
      p.x = std::clamp(p.x + (touchPos.x - PrevTouchPos.x) * Constants::InputSmoothness, -Constants::PlayerMaxSlide,
                       Constants::PlayerMaxSlide);
      transform().SetLocalPosition(p);
      break;
    }
    case P::Began: IsValidTouch = !RGOM->InGameMgr->IsSettingsOpen; break;
    case P::Stationary: break;
  }
  // Stored in each phase, Began included, so the first move is measured from where the touch
  // started.
  PrevTouchPos = touchPos;
}

void PlayerCtrlManager::ProcessKeyInput() {
  const platform::Input& input = engine().input();
  if (const float axis = input.GetAxis(platform::InputAxis::Horizontal); axis != 0) {
    platform::Vec3 p = transform().localPosition();
    // Multiplying by the frame time makes the slide speed independent of the frame rate; the
    // limits are the same as for touch.
    p.x = std::clamp(p.x + axis * KeySlideSpeed * engine().clock().DeltaTime(), -Constants::PlayerMaxSlide,
                     Constants::PlayerMaxSlide);
    transform().SetLocalPosition(p);
  }
  if (input.GetButtonDown(platform::InputButton::Submit) && PlayerBallMgr) {
    DropPlayerBall();
    IsValidTouch = false;  // one press, one move: a touch held meanwhile drops nothing
  }
}

// Callers check that a ball is held. The ball is passed to AllBallsMgr before the pointer is
// cleared, and from then on this class no longer moves or drops it.
void PlayerCtrlManager::DropPlayerBall() {
  if (RGOM->AllBallsMgr) RGOM->AllBallsMgr->DropPlayerBallMgr(PlayerBallMgr.get());
  PlayerBallMgr = nullptr;
  HapticFeedbackManager::PlayHaptic_MediumImpact(engine());
  if (RGOM->AudioMgr) RGOM->AudioMgr->PlayBallDropAudio();
  // Lowers the target alone; TryUpdateMovesHUD sees the difference and brings the shown number
  // down.
  --TargetRemainingMovesCt;
  // With 2 moves left, the drop leaves 1 and a new ball is due. With 1 left it leaves 0: no ball
  // follows, and the wait for OutOfMoves begins.
  if (TargetRemainingMovesCt > 0) {
    SetCurPlayerCtrlState(PlayerCtrlState::Idle);
    StartTask(SpawnPlayerBallAfterDelay());
  } else {
    SetCurPlayerCtrlState(PlayerCtrlState::PreOutOfMoves);
  }
}

// Waits without blocking: Update goes on meanwhile with no ball held, so the player can slide but
// not drop.
platform::Task PlayerCtrlManager::SpawnPlayerBallAfterDelay() {
  co_await platform::WaitForSeconds{0.35f};
  SpawnPlayerBall();
  HideWhenNotPlaying();  // a ball due after the level ended is not shown
}

void PlayerCtrlManager::MakeSurePendingPlayerTypes() {
  // A new set of four comes only once the old one is used up, which spreads the colours evenly
  // instead of allowing long runs of one.
  if (!PendingBallTypes.empty()) return;
  PendingBallTypes = {BallType::BallBlue, BallType::BallGreen, BallType::BallOrange, BallType::BallPurple};
}

void PlayerCtrlManager::SpawnPlayerBall() {
  ++SpawnIdx;
  // The list is a member used again on each spawn, so it has to be cleared; without AllBallsMgr it
  // would otherwise keep the last spawn's colours.
  platform::recycle::List<BallType>& active = activeTypes_;
  active.clear();
  if (RGOM->AllBallsMgr) RGOM->AllBallsMgr->CalcActiveBallTypes(active);
  auto isActive = [&](BallType t) { return std::find(active.begin(), active.end(), t) != active.end(); };
  // Drops the colours no longer in the active list. If green and purple are left and just blue and
  // green are active, green alone remains and is drawn; the next spawn then starts a new set. With
  // no active colours the set is emptied and refilled in full.
  std::erase_if(PendingBallTypes, [&](BallType t) { return !isActive(t); });

  platform::Random& random = engine().random();
  auto draw = [&] {
    MakeSurePendingPlayerTypes();
    return PendingBallTypes[static_cast<std::size_t>(random.Int(0, static_cast<int>(PendingBallTypes.size())))];
  };
  BallType colour = draw();
  // A refill brings back all four colours, so a draw may hit an inactive one. It is repeated up to
  // nine times, after which the last colour is taken as it is. With no active colours none could
  // pass, so the loop is skipped.
  if (!active.empty())
    for (int i = 1; i < 10 && !isActive(colour); ++i) colour = draw();
  // A draw only looks, so rejected colours stay in the set; the chosen one is taken out here.
  if (auto it = std::find(PendingBallTypes.begin(), PendingBallTypes.end(), colour); it != PendingBallTypes.end())
    PendingBallTypes.erase(it);

  const platform::Prefab* prefab = RGOM->GetPrefabForType(colour);
  // Without a prefab no ball is held, and the checks on PlayerBallMgr elsewhere cope with that.
  if (!prefab) return;
  platform::GameObject& ball = engine().pool().Take(*prefab, {}, platform::Quat(), &gameObject());
  ball.SetName("PlayerBall_" + std::to_string(SpawnIdx));
  PlayerBallMgr = ball.GetComponent<BallManager>();
  if (!PlayerBallMgr) return;
  PlayerBallMgr->Init(RGOM.get(), colour, PlayerState::PlayerBallSpawning);
  PlayerBallMgr->SetGravityScale(Constants::PlayerBallGravityScale);
  // Local zero puts the ball on its parent's origin, whatever position it had when it was last
  // used.
  ball.transform().SetLocalPosition({});
}

// Returns true when play is over, which tells Update to stop. The ball is only made inactive and
// stays held, so a later Init can still give it back to the pool.
bool PlayerCtrlManager::HideWhenNotPlaying() {
  if (!RGOM->InGameMgr || RGOM->InGameMgr->IsPlaying()) return false;
  if (PlayerBallMgr) PlayerBallMgr->gameObject().SetActive(false);
  if (ProjectIndicatorMgr) ProjectIndicatorMgr->ShowIndicator(false, 0, platform::Color::White());
  return true;
}

void PlayerCtrlManager::UpdateProjectIndicator() {
  float dist = Constants::PlatformHeight;
  platform::Color col = platform::Color::White();
  // Cleared on each call, so a frame without a ball or without a hit doesn't keep the last one.
  aimHit_ = {};
  if (PlayerBallMgr) {
    col = RGOM->GetColorForType(PlayerBallMgr->CurBallType);
    const platform::Vec3 p = transform().position();
    if (auto* physics = engine().Service<platform::Physics2D>()) {
      aimHit_ = physics->Raycast({p.x, p.y}, {0, -1}, Constants::AimRayLength, Constants::BallLayerMask);
      // Replaces the default length, which stands when the ray finds no ball. From y = 5 to a hit
      // at y = -1.5 the distance is 6.5.
      if (aimHit_) dist = std::fabs(aimHit_.point.y - p.y);
    }
  }
  if (ProjectIndicatorMgr) ProjectIndicatorMgr->ShowIndicator(bool(PlayerBallMgr), dist, col);
}

void PlayerCtrlManager::UpdateCameraTilt() {
  if (!Constants::EnableCameraTilting || !MainCamera) return;
  // The slide as a share of its limit. At 0.5 the camera goes half its greatest shift the opposite
  // way and turns by half its greatest angle; its height and depth stay.
  const float f = transform().position().x / Constants::PlayerMaxSlide;
  platform::Transform& cam = MainCamera->transform();
  platform::Vec3 p = cam.position();
  p.x = Constants::CameraTiltMaxXSlide * -f;
  cam.SetPosition(p);
  cam.SetRotation(platform::Quat::AngleAxis(f * Constants::CameraTiltMaxXAngle, {0, 1, 0}));
}

void PlayerCtrlManager::TryUpdateMovesHUD() {
  if (CurRemainingMovesCt <= TargetRemainingMovesCt) return;
  const platform::GameClock& clock = engine().clock();
  // Lets the shown number fall by at most one step each 0.1 s, so several moves owed are counted
  // down one after another.
  if (static_cast<float>(clock.Since(LastMovesUpdateTime)) < 0.1f) return;
  // Keeps the target from going below 0, where the shown number, itself held at 0, could never
  // reach it.
  TargetRemainingMovesCt = std::max(TargetRemainingMovesCt, 0);
  LastMovesUpdateTime = clock.Now();
  StartTask(UpdateMovesHUD());
}

platform::Task PlayerCtrlManager::UpdateMovesHUD() {
  CurRemainingMovesCt = std::max(CurRemainingMovesCt - 1, 0);
  if (RGOM->MovesTextAnimator) RGOM->MovesTextAnimator->SetTrigger("TriggerPop");
  co_await platform::WaitForSeconds{0.12f};
  // Reads the count after the wait, not before. Steps may start 0.1 s apart but wait 0.12 s, so
  // two can overlap; the earlier one then writes the newer number instead of an old one.
  if (RGOM->MovesText) RGOM->MovesText->text = std::to_string(CurRemainingMovesCt);
  if (RGOM->MovesProgressBarMgr) RGOM->MovesProgressBarMgr->UpdateMovesProgressUI(MaxMoveCt, CurRemainingMovesCt);
}

}  // namespace game

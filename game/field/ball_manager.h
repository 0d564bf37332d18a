#pragma once
// One ball: its colour, size and life state, its body and collider set to
// suit the state, and, while it is a freshly dropped player ball, the group
// search that asks the field to blast three or more of its colour.
#include <vector>

#include "game/flow/ref_go_manager.h"
#include "platform/core/clock.h"
#include "platform/physics/physics2d.h"

namespace game {

class BallManager : public platform::Component {
 public:
  /// Seconds of the two spawning states.
  static constexpr float SpawnDuration = 0.15f;
  /// Seconds of the landing state PlayerBallColliding (ends when strictly longer).
  static constexpr float MaxDropDuration = 1.0f;

  /// Shown while the ball is the hint; switched off in the creation step.
  Ref<platform::GameObject> HighlightGO;
  Ref<RefGOManager> RGOM;
  BallType CurBallType = BallType::Unknown;
  PlayerState CurPlayerState = PlayerState::Unknown;
  platform::GameClock::Stamp CurStateStartTime = 0;
  Ref<platform::Renderer> CurRenderer;
  Ref<platform::Collider2D> CurCollider;
  Ref<platform::Rigidbody2D> CurRB2D;
  /// Uniform scale in play: the ball's size.
  float BallScale = 1;
  /// The size factor drawn by the last Init.
  float CollisionDiameter = 1;
  /// The body's gravity scale when the body was first found.
  float OriginalGravityScale = 1;
  bool IsHighlighted = false;
  /// Grows at every Init: a pooled ball's lives told apart, so a burst
  /// scheduled in one life never hits the next.
  int LifeIdx = 0;

  /// Prepares a ball just taken from the pool: colour, material, size, state.
  void Init(RefGOManager* rgom, BallType type, PlayerState state);
  /// Switches state and runs its entry actions; the current state is ignored.
  void SetCurPlayerState(PlayerState newState);
  BallType GetCurPlayerType() const { return CurBallType; }
  PlayerState GetCurPlayerState() const { return CurPlayerState; }
  float GetBallScale() const { return BallScale; }
  float GetCollisionDiameter() const { return CollisionDiameter; }
  /// True for the two held states (of the argument, not of this ball).
  static bool IsPlayerBallIdle(PlayerState newState) {
    return newState == PlayerState::PlayerBallSpawning || newState == PlayerState::PlayerBallIdle;
  }
  void SetHighlightForHint(bool highlight);
  /// True when no ball lies anywhere straight above this one.
  bool CanBeReached() const;
  /// The connected group of this ball's colour around it, this ball first.
  std::vector<BallManager*> CalcConnectedBalls();
  /// The same group into `group` (emptied first), for a caller that keeps the list.
  void CalcConnectedBalls(std::vector<BallManager*>& group);
  /// The group a ball of `type` and size `scale` would find if it were at
  /// `pos` now, by the same search, without that ball: what a drop there would join.
  static void CalcConnectedBallsAt(const RefGOManager& rgom, platform::Physics2D* world, platform::Vec3 pos, float scale,
                                   BallType type, std::vector<BallManager*>& group);
  void SetGravityScale(float gravityScale);
  void ResetToOriginalGravityScale() { SetGravityScale(OriginalGravityScale); }

  void OnCollisionEnter2D(const platform::Collision2D& collision) override;

 protected:
  void Awake() override;
  void Update() override;

 private:
  platform::Physics2D* physics() const { return engine().Service<platform::Physics2D>(); }
  /// The flood fill from `group` (its first entry none: a ball of `originScale` at `origin`).
  static void CollectGroup(const RefGOManager& rgom, platform::Physics2D* world, platform::Vec3 origin,
                           float originScale, BallType type, std::vector<BallManager*>& group);

};

}  // namespace game

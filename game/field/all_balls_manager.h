#pragma once
// The pile of field balls in the container: the starting fill at each level
// start, taking over released player balls, the staggered bursts of a blast,
// the colours still on the field, and (behind a switch that is off) the
// hint highlight of one reachable group.
#include <vector>

#include "game/field/ball_manager.h"
#include "game/flow/constants.h"
#include "platform/core/clock.h"
#include "platform/core/event.h"
#include "platform/core/task.h"

namespace game {

class AllBallsManager : public platform::Component {
 public:
  /// Hints show only when strictly more than this has passed since the last reset.
  static constexpr float HintsCoolDown = 2.0f;
  /// Seconds after a level start in which the starting fill may run.
  static constexpr float GameStartDuration = 5.0f;
  /// The most balls a field holds on a first try: the starting fill and a ball for every move.
  static constexpr int MostBalls = Constants::MaxBallStartCt + Constants::MovesCount;

  Ref<RefGOManager> RGOM;
  /// The field balls in joining order: spawned ones, then released player balls.
  std::vector<Ref<BallManager>> AllBallMgrs;
  bool IsGameStarting = true;
  platform::GameClock::Stamp GameStartTime = 0;
  /// Running number of the balls spawned in this level.
  int BallNameIdx = 0;
  platform::GameClock::Stamp HintsCoolDownStartTime = 0;
  /// Grows at every StartNewGame: a burst belongs to the game that scheduled it.
  int GameIdx = 0;
  /// The connected groups of the field as the hint pass last found them.
  std::vector<std::vector<Ref<BallManager>>> ConnectedBallMgrs;
  /// For the effects: a released player ball joined the field.
  platform::Event<const BallManager&> OnPlayerBallDropped;
  /// For the effects: a dropped ball (first) found its group big enough and
  /// asked for each of its balls' bursts.
  platform::Event<const BallManager&, const std::vector<BallManager*>&> OnGroupBlasted;
  /// For the effects: a ball burst (counted, scored), at its place then.
  platform::Event<const BallManager&, platform::Vec3> OnBallBurst;

  /// Empties the field (back to the pool) and arms the starting fill.
  void StartNewGame();
  /// A released player ball becomes a falling field ball.
  void DropPlayerBallMgr(BallManager* ballMgr);
  /// Schedules one burst, BlastDelayFactor seconds per unit of `distSrc`.
  void BlastBall(BallManager* ballMgr, float distSrc);
  /// Gives a field ball back to the pool; others are ignored.
  void RemoveBallMgr(BallManager* ballMgr);
  /// The distinct colours on the field, in order of first occurrence.
  std::vector<BallType> CalcActiveBallTypes() const;
  /// The same colours into `types` (emptied first), for a caller that keeps the list.
  void CalcActiveBallTypes(platform::recycle::List<BallType>& types) const;
  void ResetHintsCoolDown();
  /// Spawns one field ball at `spawnPos` (never a player ball, despite the name).
  void SpawnPlayerBall(platform::Vec3 spawnPos);
  /// Rebuilds ConnectedBallMgrs.
  void CalcConnectedBallMgrs();
  /// The hint pass for a held player ball of colour `heldType` (Unknown:
  /// none held): highlights the largest reachable group of that colour.
  void UpdateHintHighlights(BallType heldType);

  /// True while `ballMgr` is a field ball.
  bool Contains(const BallManager* ballMgr) const;

 protected:
  void Update() override;

 private:
  platform::Task BlastBallAfterDelay(Ref<BallManager> ballMgr, float delay, int gameIdx, int lifeIdx);
  void SetHighlights(const std::vector<Ref<BallManager>>* group);
};

}  // namespace game

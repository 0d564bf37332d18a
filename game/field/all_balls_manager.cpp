/*
 * Keeps the container's pile filled, bursts balls and finds linked groups for hints. While the
 * game is playing, each update tops the pile up to a cap with balls taken from the pool, and
 * released player balls join the same list, AllBallMgrs. That list decides what counts as a field
 * ball: bursting, colour lists and grouping all work from it. Bursts run as delayed tasks, so each
 * carries the GameIdx and LifeIdx it was scheduled under and checks them on waking. A burst scores
 * and raises its event first and gives the ball back to the pool last.
 */
#include "game/field/all_balls_manager.h"

#include <algorithm>
#include <cstdio>

#include "game/field/ball_frags_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/goals/goal_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "game/settings/audio_manager.h"
#include "game/settings/haptic_feedback_manager.h"
#include "platform/core/engine.h"

namespace game {

void AllBallsManager::StartNewGame() {
  // Bursts still waiting hold the old number, so after this step they end without scoring in the
  // new level.
  ++GameIdx;
  BallNameIdx = 0;
  for (const Ref<BallManager>& b : AllBallMgrs)
    if (b) engine().pool().Give(b->gameObject());
  AllBallMgrs.clear();
  IsGameStarting = true;
  GameStartTime = engine().clock().Now();
}

void AllBallsManager::Update() {
  if (!RGOM || !RGOM->InGameMgr || !RGOM->InGameMgr->IsPlaying()) return;

  const platform::GameClock& clock = engine().clock();
  // If the starting fill has not reached its cap within GameStartDuration, later ticks use the
  // in-game cap and spawn height, although the flag may still be set.
  const bool starting = IsGameStarting && static_cast<float>(clock.Since(GameStartTime)) < GameStartDuration;
  const int cap = starting ? Constants::MaxBallStartCt : Constants::MaxBallInGameCt;
  // The cast to int matters: with a cap of 50 and 53 balls, k is -3 and the loop does not run,
  // where unsigned arithmetic would wrap to a huge count.
  const int k = std::min(cap - static_cast<int>(AllBallMgrs.size()), Constants::SpawnCtPerTick);
  platform::Random& random = engine().random();
  for (int i = 0; i < k; ++i) {
    // Draw order: y (starting fill only), then x; colour and size follow in the spawn.
    const float y = starting ? random.Float(Constants::BallSpawnStartYRange.x, Constants::BallSpawnStartYRange.y)
                             : Constants::BallSpawnYPos;
    const float x = random.Float(Constants::BallSpawnXPosRange.x, Constants::BallSpawnXPosRange.y);
    SpawnPlayerBall({x, y, 0});
  }
  // Once the cap is reached the fill is over for this level, so balls that burst within the first
  // seconds are not replaced from the starting heights.
  if (IsGameStarting && static_cast<int>(AllBallMgrs.size()) >= cap) IsGameStarting = false;

  if (Constants::SpawnBallWithSpace && engine().input().GetKeyUp("space")) SpawnPlayerBall({0, 0, 0});
  if (Constants::EnableHintHighlights) {
    const PlayerCtrlManager* ctrl = RGOM->InGameMgr->GetPlayerCtrlMgr();
    UpdateHintHighlights(ctrl ? ctrl->GetPlayerBallType() : BallType::Unknown);
  }
}

void AllBallsManager::SpawnPlayerBall(platform::Vec3 spawnPos) {
  if (!RGOM) return;
  const auto type = static_cast<BallType>(engine().random().Int(0, static_cast<int>(BallType::Count)));
  const platform::Prefab* prefab = RGOM->GetPrefabForType(type);
  if (!prefab) return;
  platform::GameObject& ball = engine().pool().Take(*prefab, spawnPos, platform::Quat::Identity(), &gameObject());
  char name[24];
  // The number is padded to at least three digits, as in Ball_007 and Ball_1000; even the longest
  // int fits the 24 characters.
  std::snprintf(name, sizeof name, "Ball_%03d", ++BallNameIdx);
  ball.SetName(name);
  BallManager* mgr = ball.GetComponent<BallManager>();
  if (!mgr) return;
  // Init raises LifeIdx, so a burst scheduled for this object's previous use no longer matches it.
  // It must run before the ball joins the list, where other passes read its colour and scale.
  mgr->Init(RGOM.get(), type, PlayerState::Spawning);
  AllBallMgrs.emplace_back(mgr);
}

bool AllBallsManager::Contains(const BallManager* ballMgr) const {
  return ballMgr && std::any_of(AllBallMgrs.begin(), AllBallMgrs.end(), [&](const Ref<BallManager>& b) { return b == ballMgr; });
}

void AllBallsManager::DropPlayerBallMgr(BallManager* ballMgr) {
  // A ball already in the list is refused, so that it cannot be counted twice in groups or colour
  // lists.
  if (!ballMgr || Contains(ballMgr)) return;
  ballMgr->transform().SetParent(&gameObject(), true);
  if (Constants::UseBallScaling) ballMgr->transform().SetLocalScale(ballMgr->BallScale);
  ballMgr->SetCurPlayerState(PlayerState::PlayerBallDrop);
  AllBallMgrs.emplace_back(ballMgr);
  OnPlayerBallDropped.Raise(*ballMgr);
}

void AllBallsManager::BlastBall(BallManager* ballMgr, float distSrc) {
  if (!ballMgr) return;
  // Both indices are copied now, at scheduling time, to be compared with the ball's state once the
  // delay is over. A distance of 0 gives a delay of 0, so the ball that set off the blast goes
  // first.
  StartTask(BlastBallAfterDelay(Ref<BallManager>(ballMgr), Constants::BlastDelayFactor * distSrc, GameIdx,
                                ballMgr->LifeIdx));
}

// The parameters are taken by value because the coroutine outlives the call; it keeps its own
// copies across the wait. The same ball may be scheduled several times, but the first burst to run
// takes it off the list and the rest then fail the Contains test, so it scores once.
platform::Task AllBallsManager::BlastBallAfterDelay(Ref<BallManager> ballMgr, float delay, int gameIdx, int lifeIdx) {
  co_await platform::WaitForSeconds{delay};
  BallManager* ball = ballMgr.get();
  // Gone, already burst, taken off by a level start, reused since, or held: no effect.
  if (!ball || ball->gameObject().IsDestroying() || gameIdx != GameIdx || lifeIdx != ball->LifeIdx ||
      !Contains(ball) || BallManager::IsPlayerBallIdle(ball->CurPlayerState))
    co_return;
  // Read before the ball goes back to the pool, since the score, the fragments and the event all
  // need the place where it burst.
  const platform::Vec3 pos = ball->transform().position();
  if (RGOM) {
    if (RGOM->GoalMgr) RGOM->GoalMgr->CollectedBalls(ball->CurBallType, pos, 1);
    if (RGOM->InGameMgr) RGOM->InGameMgr->TargetScore += 1;
    std::shared_ptr<platform::Material> mat = RGOM->GetMaterialForType(ball->CurBallType);
    const platform::Color col = RGOM->GetColorForType(ball->CurBallType);
    if (RGOM->BallFragsPrefabs) {
      platform::GameObject* parent = RGOM->InGameMgr ? &RGOM->InGameMgr->gameObject() : nullptr;
      platform::GameObject& frags = scene().Instantiate(*RGOM->BallFragsPrefabs, pos, platform::Quat::Identity(), parent);
      if (auto* fragsMgr = frags.GetComponent<BallFragsManager>()) fragsMgr->Init(mat, col);
    }
    if (RGOM->AudioMgr) RGOM->AudioMgr->PlayBallBreakAudio();
  }
  HapticFeedbackManager::PlayHaptic_LightImpact(engine());
  OnBallBurst.Raise(*ball, pos);
  // Must stay last: listeners to OnBallBurst still see a field ball with its colour and scale.
  RemoveBallMgr(ball);
}

void AllBallsManager::RemoveBallMgr(BallManager* ballMgr) {
  auto it = std::find_if(AllBallMgrs.begin(), AllBallMgrs.end(), [&](const Ref<BallManager>& b) { return b == ballMgr; });
  // The null test also covers a search for null that matched an empty entry.
  if (!ballMgr || it == AllBallMgrs.end()) return;
  AllBallMgrs.erase(it);
  engine().pool().Give(ballMgr->gameObject());
}

std::vector<BallType> AllBallsManager::CalcActiveBallTypes() const {
  platform::recycle::List<BallType> types;
  CalcActiveBallTypes(types);
  return {types.begin(), types.end()};
}

void AllBallsManager::CalcActiveBallTypes(platform::recycle::List<BallType>& types) const {
  types.clear();
  for (const Ref<BallManager>& b : AllBallMgrs)
    if (b && std::find(types.begin(), types.end(), b->CurBallType) == types.end()) types.push_back(b->CurBallType);
}

void AllBallsManager::ResetHintsCoolDown() { HintsCoolDownStartTime = engine().clock().Now(); }

// Groups are built one ball at a time: a ball linked to no group starts one, otherwise it joins
// the first linked group and pulls the others in. With A and C apart and B touching both, the
// groups go {A}, then {A} {C}, then {A, B, C}.
void AllBallsManager::CalcConnectedBallMgrs() {
  ConnectedBallMgrs.clear();
  if (!RGOM) return;
  std::vector<std::size_t> linked;
  for (const Ref<BallManager>& ref : AllBallMgrs) {
    const BallManager* b = ref.get();
    if (!b) continue;
    linked.clear();
    for (std::size_t i = 0; i < ConnectedBallMgrs.size(); ++i)
      for (const Ref<BallManager>& m : ConnectedBallMgrs[i]) {
        // A group holds a single colour, so one member of another colour rules out the whole
        // group.
        if (m->CurBallType != b->CurBallType) break;
        if (RGOM->AreConnected(*m, *b)) {
          linked.push_back(i);
          // One link is enough; stopping here enters each group index once, in ascending order,
          // which the merge below relies on.
          break;
        }
      }
    if (linked.empty()) {
      ConnectedBallMgrs.push_back({ref});
      continue;
    }
    std::vector<Ref<BallManager>>& first = ConnectedBallMgrs[linked[0]];
    first.push_back(ref);
    // Merge the other linked groups into the first, highest index first, so
    // the lower indices (the first's among them) stay valid.
    for (std::size_t j = linked.size() - 1; j >= 1; --j) {
      // Erasing a later element leaves the reference `first` valid. With a single linked group j
      // starts at 0 and the loop does not run.
      const std::vector<Ref<BallManager>>& other = ConnectedBallMgrs[linked[j]];
      first.insert(first.end(), other.begin(), other.end());
      ConnectedBallMgrs.erase(ConnectedBallMgrs.begin() + static_cast<std::ptrdiff_t>(linked[j]));
    }
  }
}

void AllBallsManager::UpdateHintHighlights(BallType heldType) {
  // Rebuilt even during the cool-down, so ConnectedBallMgrs is current whether or not a hint
  // shows.
  CalcConnectedBallMgrs();
  if (static_cast<float>(engine().clock().Since(HintsCoolDownStartTime)) > HintsCoolDown) {
    int best = -1;
    int bestSize = -1;
    for (std::size_t i = 0; i < ConnectedBallMgrs.size(); ++i) {
      const auto& group = ConnectedBallMgrs[i];
      const int size = static_cast<int>(group.size());
      // Equal sizes pass, so the later group wins a tie: of sizes 3, 5 and 5, the last is taken if
      // reachable. These cheap tests come before CanBeReached, which casts a ray.
      if (size < 2 || size < bestSize || group.front()->CurBallType != heldType) continue;
      if (std::any_of(group.begin(), group.end(), [](const Ref<BallManager>& b) { return b->CanBeReached(); })) {
        best = static_cast<int>(i);
        bestSize = size;
      }
    }
    if (best >= 0) {
      SetHighlights(&ConnectedBallMgrs[static_cast<std::size_t>(best)]);
      return;
    }
  }
  SetHighlights(nullptr);
}

// Goes through the whole field so that balls outside `group` lose their highlight; null turns it
// off everywhere.
void AllBallsManager::SetHighlights(const std::vector<Ref<BallManager>>* group) {
  for (const Ref<BallManager>& b : AllBallMgrs) {
    if (!b) continue;
    const bool in = group && std::find(group->begin(), group->end(), b) != group->end();
    b->SetHighlightForHint(in);
  }
}

}  // namespace game

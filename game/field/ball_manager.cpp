/*
 * Runs one ball through its states, from spawning to rest or from release to the first hits, and
 * searches for the same-coloured balls linked to it. SetCurPlayerState is where a state takes
 * effect: it sets scale, body, collider and the state's start time, and turns updates on only for
 * timed states. When a released ball hits another ball, OnCollisionEnter2D collects the group and
 * asks AllBallsManager to burst it if it is large enough. The group searches share CollectGroup,
 * which can also start from a place where no ball exists yet.
 */
#include "game/field/ball_manager.h"

#include <algorithm>
#include <cfloat>

#include "game/field/all_balls_manager.h"
#include "game/flow/constants.h"
#include "game/settings/audio_manager.h"
#include "game/settings/haptic_feedback_manager.h"

namespace game {

namespace {
/// A list with room for a whole field: a search keeps one and never takes memory.
template <class T>
std::vector<T> FieldList() {
  std::vector<T> list;
  list.reserve(AllBallsManager::MostBalls);
  return list;
}
}  // namespace

// The connection test lives with the ball, whose sizes it compares.
bool RefGOManager::AreConnected(const BallManager& ballMgr1, const BallManager& ballMgr2) const {
  return AreConnected(ballMgr1.transform().position(), ballMgr1.BallScale, ballMgr2.transform().position(),
                      ballMgr2.BallScale);
}

bool RefGOManager::AreConnected(platform::Vec3 pos1, float scale1, platform::Vec3 pos2, float scale2) {
  // Half the summed scales would be exact touching for round balls with scale as diameter; 0.55
  // allows a tenth more. Two balls of scale 1 link up to 1.1 apart plus the threshold, limit
  // included.
  return platform::Distance(pos1, pos2) <= (scale1 + scale2) * 0.55f + Constants::BallConnectThreshold;
}

void BallManager::Awake() {
  if (HighlightGO) HighlightGO->SetActive(false);
  IsHighlighted = false;
  SetUpdates(false);  // until a state that changes over time
}

// Runs at every spawn, also for an object reused from the pool, so components are looked up only
// while they are missing.
void BallManager::Init(RefGOManager* rgom, BallType type, PlayerState state) {
  RGOM = rgom;
  ++LifeIdx;
  CurBallType = type;
  if (!CurRenderer) CurRenderer = gameObject().GetComponentInChildren<platform::Renderer>();
  if (!CurCollider) CurCollider = GetComponent<platform::Collider2D>();
  if (!CurRB2D) {
    CurRB2D = GetComponent<platform::Rigidbody2D>();
    // Read only when the body is first found, so a gravity scale set later is not mistaken for the
    // original.
    if (CurRB2D) OriginalGravityScale = CurRB2D->gravityScale();
  }
  if (CurRenderer && RGOM) CurRenderer->SetSharedMaterial(RGOM->GetMaterialForType(type));
  if (Constants::UseBallScaling) {
    const float r = engine().random().Float(Constants::BallScaleRange.x, Constants::BallScaleRange.y);
    // Must come before the state change below, which may set the local scale to 0. A local scale
    // of 0.8 and a draw of 1.25 give a BallScale of 1 and a CollisionDiameter of 1.25.
    BallScale = transform().localScale().x * r;
    CollisionDiameter = r;
  }
  SetCurPlayerState(state);
}

void BallManager::SetCurPlayerState(PlayerState newState) {
  // Setting the same state again does not restart its clock.
  if (newState == CurPlayerState) return;
  const bool spawning = newState == PlayerState::PlayerBallSpawning || newState == PlayerState::Spawning;
  if (Constants::UseBallScaling) {
    if (spawning)
      transform().SetLocalScale(Constants::UseSpawnScaleOut ? 0.0f : BallScale);
    else if (newState == PlayerState::PlayerBallIdle || newState == PlayerState::Idle)
      transform().SetLocalScale(BallScale);
  }
  if (CurRB2D) {
    const bool held = IsPlayerBallIdle(newState);
    CurRB2D->SetBodyType(held ? platform::RigidbodyType2D::Kinematic : platform::RigidbodyType2D::Dynamic);
    CurRB2D->SetSimulated(!held);
  }
  // A spawning ball has no contacts; its collider comes back with the next state.
  if (CurCollider) CurCollider->SetEnabled(!spawning);
  CurStateStartTime = engine().clock().Now();
  CurPlayerState = newState;
  // Only spawning and colliding change over time; at rest a ball costs no frame.
  SetUpdates(spawning || newState == PlayerState::PlayerBallColliding);
}

void BallManager::Update() {
  const float t = static_cast<float>(engine().clock().Since(CurStateStartTime));
  switch (CurPlayerState) {
    case PlayerState::PlayerBallSpawning:
    case PlayerState::Spawning:
      // The curve is read only below 1, and a SpawnDuration of 0 never reaches the division. The
      // change to an idle state then sets the full BallScale, wherever the curve ended.
      if (t < SpawnDuration) {
        if (Constants::UseBallScaling && Constants::UseSpawnScaleOut && RGOM)
          transform().SetLocalScale(RGOM->BallSpawningScaleCurve.Evaluate(t / SpawnDuration) * BallScale);
      } else {
        SetCurPlayerState(CurPlayerState == PlayerState::Spawning ? PlayerState::Idle : PlayerState::PlayerBallIdle);
      }
      break;
    case PlayerState::PlayerBallColliding:
      // Counted from the first hit on a ball, not from the release. Afterwards the ball is idle
      // and its contacts no longer start a search.
      if (t > MaxDropDuration) SetCurPlayerState(PlayerState::Idle);
      break;
    default: break;
  }
}

void BallManager::OnCollisionEnter2D(const platform::Collision2D& collision) {
  if (CurPlayerState != PlayerState::PlayerBallDrop && CurPlayerState != PlayerState::PlayerBallColliding) return;
  if (collision.gameObject == &gameObject()) return;
  const BallManager* other = collision.gameObject ? collision.gameObject->GetComponentInParent<BallManager>() : nullptr;
  if (!other) return;  // walls, floor, anything that is not a ball

  // Only the first hit on another ball comes through here, so sound and haptics play once, while
  // later hits still search for a group.
  if (CurPlayerState == PlayerState::PlayerBallDrop) {
    HapticFeedbackManager::PlayHaptic_MediumImpact(engine());
    if (RGOM && RGOM->AudioMgr) RGOM->AudioMgr->PlayBallImpact();
    SetCurPlayerState(PlayerState::PlayerBallColliding);
    ResetToOriginalGravityScale();
  }
  // One list for every ball's contacts: a search never runs inside another.
  static thread_local std::vector<BallManager*> group = FieldList<BallManager*>();
  CalcConnectedBalls(group);
  if (static_cast<int>(group.size()) >= Constants::MinBallsCtForLink && RGOM && RGOM->AllBallsMgr) {
    const platform::Vec3 from = transform().position();
    // The group includes this ball at distance 0, so bursts spread outwards from it.
    for (BallManager* b : group) RGOM->AllBallsMgr->BlastBall(b, platform::Distance(from, b->transform().position()));
    RGOM->AllBallsMgr->OnGroupBlasted.Raise(*this, group);
  }
  // Keeps the memory for the next search but no pointers to balls that are about to be pooled.
  group.clear();
}

std::vector<BallManager*> BallManager::CalcConnectedBalls() {
  std::vector<BallManager*> group;
  CalcConnectedBalls(group);
  return group;
}

void BallManager::CalcConnectedBalls(std::vector<BallManager*>& group) {
  group.assign(1, this);
  if (RGOM) CollectGroup(*RGOM, physics(), transform().position(), BallScale, CurBallType, group);
}

void BallManager::CalcConnectedBallsAt(const RefGOManager& rgom, platform::Physics2D* world, platform::Vec3 pos,
                                       float scale, BallType type, std::vector<BallManager*>& group) {
  // The null entry stands for the ball not there yet and is removed after the search. If such a
  // ball would link two others, the result holds 2, where CalcConnectedBalls on a real ball would
  // give 3.
  group.assign(1, nullptr);
  CollectGroup(rgom, world, pos, scale, type, group);
  group.erase(group.begin());
}

void BallManager::CollectGroup(const RefGOManager& rgom, platform::Physics2D* world, platform::Vec3 origin,
                               float originScale, BallType type, std::vector<BallManager*>& group) {
  if (!world) return;
  static thread_local std::vector<platform::Collider2D*> found = FieldList<platform::Collider2D*>();  // the query's results
  // `group` is both the result and the queue: balls found are appended and searched from in turn.
  // A chain A-B-C grows from [A] to [A, B] to [A, B, C]. The index is needed because push_back may
  // move the elements.
  for (std::size_t i = 0; i < group.size(); ++i) {
    // A first entry of none is a ball that is not there yet, at `origin`.
    const platform::Vec3 centre = group[i] ? group[i]->transform().position() : origin;
    const float scale = group[i] ? group[i]->BallScale : originScale;
    // Only gathers candidates; AreConnected decides. BallConnectRadius has to cover the longest
    // link allowed there, or linked balls would be missed.
    world->OverlapCircleAll(centre.xy(), Constants::BallConnectRadius, Constants::BallLayerMask, found);
    for (platform::Collider2D* c : found) {
      BallManager* candidate = c->GetComponent<BallManager>();
      if (!candidate || candidate->CurBallType != type) continue;
      // Skips the searched ball itself and those already found; without this two linked balls
      // would add each other endlessly.
      if (std::find(group.begin(), group.end(), candidate) != group.end()) continue;
      if (!rgom.AreConnected(centre, scale, candidate->transform().position(), candidate->BallScale)) continue;
      group.push_back(candidate);
    }
  }
}

bool BallManager::CanBeReached() const {
  platform::Physics2D* world = physics();
  if (!world) return true;
  const platform::Vec3 p = transform().position();
  // Starts half the scale plus half the threshold above the centre, so the ray does not begin
  // inside this ball. Only the vertical line through the centre is tested: a ball overhead that
  // does not cross it does not block.
  const platform::Vec2 origin{p.x, p.y + (BallScale + Constants::BallConnectThreshold) * 0.5f};
  return !world->Raycast(origin, {0, 1}, FLT_MAX, Constants::BallLayerMask);
}

void BallManager::SetHighlightForHint(bool highlight) {
  // The hint pass calls this for every field ball, so an unchanged highlight returns without
  // touching the object.
  if (highlight == IsHighlighted) return;
  if (HighlightGO) HighlightGO->SetActive(highlight);
  IsHighlighted = highlight;
}

void BallManager::SetGravityScale(float gravityScale) {
  if (CurRB2D) CurRB2D->SetGravityScale(gravityScale);
}

}  // namespace game

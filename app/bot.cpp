/*
 * Picks where to drop the held ball and drives the real screens with clicks and touches until a
 * level ends. ChooseDrop sweeps release points over a geometric model of the field, and PlanDrop
 * feeds it the live balls, the held ball and the goal. Bot blocks: it steps frames itself inside
 * RunUntil while it presses buttons, waits for a calm field, drags and reads the result. FrameBot
 * plays the same sequence as a queue of small steps, so its caller runs the frames between calls
 * to Next. The two share Bot's state: the start mark, the ball being dragged and the ball last
 * dropped. The managers must have been checked, by Boot or by FrameBot's first step, before the
 * methods that dereference them unchecked run.
 */
#include "app/bot.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/controls.h"
#include "app/level_log.h"
#include "game/field/all_balls_manager.h"
#include "game/field/ball_manager.h"
#include "game/flow/all_levels_manager.h"
#include "game/flow/constants.h"
#include "game/flow/game_state_manager.h"
#include "game/flow/in_game_manager.h"
#include "game/flow/level_complete_manager.h"
#include "game/goals/goal_manager.h"
#include "game/levelselect/level_select_manager.h"
#include "game/player/player_ctrl_manager.h"
#include "platform/physics/physics2d.h"
#include "platform/ui/ui.h"

namespace app {

using game::BallManager;
using game::BallType;
using game::Constants;
using platform::Vec2;
using platform::Vec3;

// ------------------------------------------------------------ the drop model

namespace {

constexpr float kPi = 3.14159265f;
/// Contacts the model follows a falling ball through.
constexpr int kMaxContacts = 6;
/// Half-width, in sweep steps, of the smoothing of scores over x.
constexpr int kSmoothSteps = 2;

/// The field as the drop model sees it: discs, the container, the held ball.
class DropModel {
 public:
  DropModel(platform::Physics2D& physics, const std::vector<BallManager*>& field, BallType held, float heldScale,
            const GoalNeeds& needs)
      : physics_(physics), held_(held), heldScale_(heldScale), r_(heldScale * Constants::BallRadius), needs_(needs) {
    // Null entries are left out here, so the rest of the model can use a disc's manager without a
    // check. The discs are a snapshot: the model holds for the field as it stands now and is
    // thrown away after one choice.
    for (BallManager* b : field)
      if (b) discs_.push_back({b->transform().position().xy(), b->GetBallScale() * Constants::BallRadius, b});
    FindContainer();
  }

  // What a release is worth: the size of the group that would burst, how many of those the goal
  // still counts, and the score used to compare release points. Both counts stay 0 when nothing
  // bursts, though the score may still differ from 0.
  struct Outcome {
    int burstCt = 0;
    int neededCt = 0;
    float score = 0;
  };

  // The leftmost release: the slide limit, or the wall plus the ball's radius and a small gap,
  // whichever is further in. With the wall at -6.25 and a radius of 0.5 the wall's side gives
  // -5.70.
  float MinX() const { return std::max(-Constants::PlayerMaxSlide, wallLeft_ + r_ + 0.05f); }
  float MaxX() const { return std::min(Constants::PlayerMaxSlide, wallRight_ - r_ - 0.05f); }

  // Follows the ball contact by contact and stops at the first one whose group is big enough to
  // burst, since the ball goes no further after that. If no contact bursts, the resting place is
  // scored instead.
  Outcome Evaluate(float x) {
    Outcome o;
    const int need = NeedOf(held_);
    Vec2 last{x, floorTop_ + r_};
    for (const Contact& c : Path(x)) {
      last = c.at;
      // The game searches only when the ball touches a ball, not the floor or a wall.
      if (c.disc < 0 && !TouchesBall(c.at)) continue;
      // The group includes the dropped ball itself, so this compares the full size with the link
      // minimum.
      const int group = GroupAt(c.at);
      if (group < Constants::MinBallsCtForLink) continue;
      o.burstCt = group;
      o.neededCt = std::min(group, need);
      // Needed balls outweigh sheer size. A group of 5 with a need of 3 scores 10 * 3 + 0.1 * 5 =
      // 30.5; the same group in a colour the goal does not want scores 1.5, which is still above
      // any drop without a burst.
      o.score = need > 0 ? 10.0f * static_cast<float>(o.neededCt) + 0.1f * static_cast<float>(group)
                         : 1.0f + 0.1f * static_cast<float>(group);
      return o;
    }
    const bool pair = GroupAt(last) == 2;
    // Without a burst, making a pair is worth something for later, more so in a needed colour, and
    // covering needed balls of other colours costs 0.3 each. A needed pair that buries one such
    // ball scores 2.0 - 0.3 = 1.7.
    o.score = (pair ? (need > 0 ? 2.0f : 0.5f) : 0.0f) - 0.3f * static_cast<float>(BuriedAt(last));
    return o;
  }

 private:
  struct Disc {
    Vec2 c;
    float r;
    BallManager* mgr;
  };
  /// A touch of the falling ball: the disc met (-1: the floor) and the ball's centre then.
  struct Contact {
    // Besides -1, a value of -2 marks a wall. Any negative value must be kept from indexing the
    // discs.
    int disc;
    Vec2 at;
  };

  // A type outside the needs array counts as not needed instead of reading past its end.
  int NeedOf(BallType t) const {
    const int i = static_cast<int>(t);
    return i >= 0 && i < static_cast<int>(needs_.size()) ? needs_[static_cast<std::size_t>(i)] : 0;
  }

  /// The floor and the walls, by rays that see everything but balls.
  void FindContainer() {
    // The floor comes first because the wall rays start one unit above it. A ray that hits nothing
    // leaves the field's default in place, so the model still has a container to work with.
    constexpr int kNotBalls = ~Constants::BallLayerMask;
    if (auto hit = physics_.Raycast({0, Constants::PlayerSpawnYPos}, {0, -1}, FLT_MAX, kNotBalls)) floorTop_ = hit.point.y;
    const float y = floorTop_ + 1;
    if (auto hit = physics_.Raycast({0, y}, {-1, 0}, FLT_MAX, kNotBalls)) wallLeft_ = hit.point.x;
    if (auto hit = physics_.Raycast({0, y}, {1, 0}, FLT_MAX, kNotBalls)) wallRight_ = hit.point.x;
  }

  /// Falls straight down at `x` from height `fromY`, past `exclude`.
  Contact Fall(float x, float fromY, int exclude) const {
    // Starts from the floor, so the result is a floor contact unless some disc stops the ball
    // higher up.
    Contact best{-1, {x, floorTop_ + r_}};
    for (int i = 0; i < static_cast<int>(discs_.size()); ++i) {
      if (i == exclude) continue;
      const Disc& d = discs_[static_cast<std::size_t>(i)];
      const float reach = r_ + d.r;
      const float dx = x - d.c.x;
      if (std::fabs(dx) >= reach) continue;
      // The centre height at which the ball just touches the disc: the centres are then exactly
      // the two radii apart. With a reach of 1 and a sideways offset of 0.6, the ball stops 0.8
      // above the disc's centre.
      const float y = d.c.y + std::sqrt(reach * reach - dx * dx);
      // Discs that would stop the ball above its starting height are not in its way. Of the others
      // the highest contact is the one met first.
      if (y <= fromY + 1e-4f && y > best.at.y) best = {i, {x, y}};
    }
    return best;
  }

  /// Rolls the ball at `p` over disc `s` towards `side` (+1 right, -1 left):
  /// the next disc it meets, the wall that stops it (disc -2), or none (-1)
  /// when it rolls off at the side.
  Contact Roll(int s, Vec2 p, float side) const {
    const Disc& on = discs_[static_cast<std::size_t>(s)];
    const float reach = r_ + on.r;
    // Angles are measured from straight up and grow towards the rolling side, hence the swapped
    // arguments: x over y, with x mirrored by the side. One comparison then serves both
    // directions.
    const float theta0 = platform::Atan2(side * (p.x - on.c.x), p.y - on.c.y);
    // A quarter turn is where the ball is level with the disc's centre and leaves it. Unless
    // something is met at a smaller angle, the result is that point with disc -1.
    float bestTheta = kPi / 2;
    Contact best{-1, {on.c.x + side * reach, on.c.y}};
    // Keeps the obstacle with the smallest angle beyond the start, that is, the first one met. The
    // small margin stops the ball from meeting again what it touches where it already is.
    auto consider = [&](float theta, Contact c) {
      if (theta > theta0 + 1e-4f && theta < bestTheta) {
        bestTheta = theta;
        best = c;
      }
    };
    const float wallX = side > 0 ? wallRight_ - r_ : wallLeft_ + r_;
    // The centre moves on a circle of radius reach, so the wall stops it where its sideways offset
    // equals the distance to the wall's contact line. An offset of 0.5 on a reach of 1 gives 30
    // degrees. Outside 0 to 1 the roll does not meet the wall within the quarter turn.
    if (const float sinT = side * (wallX - on.c.x) / reach; sinT >= 0 && sinT <= 1) {
      const float theta = platform::Asin(sinT);
      consider(theta, {-2, {wallX, on.c.y + reach * platform::Cos(theta)}});
    }
    for (int i = 0; i < static_cast<int>(discs_.size()); ++i) {
      if (i == s) continue;
      const Disc& c = discs_[static_cast<std::size_t>(i)];
      const float reachC = r_ + c.r;
      const Vec2 d = c.c - on.c;
      const float dist = d.Length();
      // The ball can touch both discs at once only where two circles cross: radius reach around
      // this disc and reachC around the other. They do not cross when too far apart or when one
      // lies inside the other, and a distance near 0 would spoil the divisions below.
      if (dist <= 1e-5f || dist >= reach + reachC || dist <= std::fabs(reach - reachC)) continue;
      if ((p - c.c).Length() < reachC - 1e-3f) continue;  // already overlapping: not met on the way
      // Circle crossing: a is the distance along the line between the centres, h the distance off
      // it. With both reaches 1 and centres 1.6 apart, a is 0.8 and h is 0.6. The clamp before the
      // square root absorbs rounding when the circles barely touch.
      const float a = (reach * reach - reachC * reachC + dist * dist) / (2 * dist);
      const float h = std::sqrt(std::max(0.0f, reach * reach - a * a));
      const Vec2 u{d.x / dist, d.y / dist};
      const Vec2 base{on.c.x + u.x * a, on.c.y + u.y * a};
      // Both crossings are offered; consider drops the one behind the ball or past the quarter
      // turn.
      for (const float sign : {1.0f, -1.0f}) {
        const Vec2 q{base.x - sign * u.y * h, base.y + sign * u.x * h};
        consider(platform::Atan2(side * (q.x - on.c.x), q.y - on.c.y), {i, q});
      }
    }
    return best;
  }

  /// The contacts of a ball released at `x`, in order.
  std::vector<Contact> Path(float x) const {
    std::vector<Contact> path;
    Contact c = Fall(x, Constants::PlayerSpawnYPos, -1);
    // 0 means no direction yet. The first disc the ball lands off-centre on decides it, and the
    // direction is then kept for the rest of the path, also after a further fall.
    float side = 0;
    // Bounds the walk. The test is made before a contact is added, so a closing wall or cradle
    // contact can still make the path one longer than the limit.
    while (static_cast<int>(path.size()) < kMaxContacts) {
      path.push_back(c);
      if (c.disc < 0) break;  // the floor or a wall: it rests there
      const Disc& on = discs_[static_cast<std::size_t>(c.disc)];
      if (side == 0) {
        const float dx = c.at.x - on.c.x;
        if (std::fabs(dx) < 1e-3f) break;  // balanced on top
        side = dx > 0 ? 1.0f : -1.0f;
      }
      const Contact next = Roll(c.disc, c.at, side);
      if (next.disc == -2) {
        path.push_back({-2, next.at});
        break;
      }
      if (next.disc == -1) {  // off the side: falls again
        // The disc just left is excluded: the ball starts level with it and exactly touching, so
        // rounding could otherwise count it as the landing place again.
        c = Fall(next.at.x, next.at.y, c.disc);
        continue;
      }
      // Cradled between the two when the new one stands ahead of the ball.
      const bool cradled = side * (discs_[static_cast<std::size_t>(next.disc)].c.x - next.at.x) > 0;
      c = next;
      if (cradled) {
        path.push_back(c);
        break;
      }
    }
    return path;
  }

  /// The group the held colour would find with the dropped ball at `p`: the
  /// ball itself and the groups of the connected balls of its colour.
  int GroupAt(Vec2 p) {
    // The circle query only gathers candidates; the game's own AreConnected, which takes the
    // scales into account, decides whether a ball really links.
    physics_.OverlapCircleAll(p, Constants::BallConnectRadius, Constants::BallLayerMask, found_);
    seen_.clear();
    int total = 1;
    for (platform::Collider2D* col : found_) {
      BallManager* b = col->GetComponent<BallManager>();
      if (!b || b->GetCurPlayerType() != held_) continue;
      if (!game::RefGOManager::AreConnected(Vec3{p.x, p.y, 0}, heldScale_, b->transform().position(), b->GetBallScale()))
        continue;
      const int g = GroupIdOf(b);
      // Two touching balls may belong to one group, which must count once. Touching separate
      // groups of 2 and 3 gives 1 + 2 + 3 = 6, because the dropped ball joins them.
      if (std::find(seen_.begin(), seen_.end(), g) != seen_.end()) continue;
      seen_.push_back(g);
      total += groupSizes_[static_cast<std::size_t>(g)];
    }
    return total;
  }

  // The slack of 0.02 lets a contact computed to touch still count after rounding.
  bool TouchesBall(Vec2 p) const {
    return std::any_of(discs_.begin(), discs_.end(), [&](const Disc& d) { return (d.c - p).Length() <= r_ + d.r + 0.02f; });
  }

  /// Needed balls of other colours the dropped ball would lie on at `p`.
  int BuriedAt(Vec2 p) const {
    int n = 0;
    for (const Disc& d : discs_) {
      const BallType t = d.mgr->GetCurPlayerType();
      if (t != held_ && NeedOf(t) > 0 && (d.c - p).Length() <= r_ + d.r + 0.1f) ++n;
    }
    return n;
  }

  /// The group a field ball belongs to, as the ball itself finds it.
  int GroupIdOf(BallManager* b) {
    // Groups are worked out once per ball and remembered, as the sweep asks for the same balls at
    // many x. This relies on the field not changing during the model's life.
    if (auto it = groupOf_.find(b); it != groupOf_.end()) return it->second;
    const int id = static_cast<int>(groupSizes_.size());
    const std::vector<BallManager*> group = b->CalcConnectedBalls();
    groupSizes_.push_back(static_cast<int>(group.size()));
    for (BallManager* m : group) groupOf_.emplace(m, id);
    // Ensures the asked ball itself has an entry even if the list it returned leaves it out;
    // without one it would be searched again and given a second id.
    groupOf_[b] = id;
    return id;
  }

  platform::Physics2D& physics_;
  BallType held_;
  float heldScale_;
  float r_;
  GoalNeeds needs_;
  std::vector<Disc> discs_;
  // Used when the rays in FindContainer hit nothing.
  float floorTop_ = -9.5f;
  float wallLeft_ = -6.25f;
  float wallRight_ = 6.25f;
  // Maps a ball to its index in groupSizes_; the two grow together in GroupIdOf.
  std::map<BallManager*, int> groupOf_;
  std::vector<int> groupSizes_;
  std::vector<platform::Collider2D*> found_;
  std::vector<int> seen_;
};

}  // namespace

DropPlan ChooseDrop(platform::Physics2D& physics, const std::vector<BallManager*>& field, BallType held, float heldScale,
                    const GoalNeeds& needs) {
  DropModel model(physics, field, held, heldScale, needs);
  const float lo = model.MinX();
  const float hi = model.MaxX();
  // One sample per step, both ends included when the step divides the range: from -5 to 5 by 0.25
  // is 41. If the walls leave no room, one sample at the left limit remains, so there is a plan to
  // return.
  const int n = std::max(1, static_cast<int>(std::floor((hi - lo) / Bot::kSweepStep)) + 1);
  std::vector<float> xs(static_cast<std::size_t>(n));
  std::vector<DropModel::Outcome> outcomes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    xs[static_cast<std::size_t>(i)] = lo + static_cast<float>(i) * Bot::kSweepStep;
    outcomes[static_cast<std::size_t>(i)] = model.Evaluate(xs[static_cast<std::size_t>(i)]);
  }
  DropPlan best;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    // A triangle window: the model's x is only roughly where the ball lands.
    float sum = 0, weights = 0;
    for (int k = -kSmoothSteps; k <= kSmoothSteps; ++k) {
      // Past an end the edge sample is repeated, which keeps the weights at 1, 2, 3, 2, 1 with a
      // sum of 9. A lone score of 40.4 among zeros becomes 40.4 * 3 / 9, about 13.5, so a wide
      // good spot can beat a narrow better one.
      const int j = std::clamp(i + k, 0, n - 1);
      const float w = static_cast<float>(kSmoothSteps + 1 - std::abs(k));
      sum += w * outcomes[static_cast<std::size_t>(j)].score;
      weights += w;
    }
    const float score = sum / weights;
    const float x = xs[static_cast<std::size_t>(i)];
    // Scores within 0.0001 count as equal, and then the x nearer the middle wins. Without this, an
    // even field would send the ball to the left end, which is sampled first.
    if (!any || score > best.score + 1e-4f || (score > best.score - 1e-4f && std::fabs(x) < std::fabs(best.x))) {
      const DropModel::Outcome& o = outcomes[static_cast<std::size_t>(i)];
      // The counts are those of this very x, while the score is the smoothed one, so the two need
      // not match the formula in Evaluate.
      best = {x, o.burstCt, o.neededCt, score};
      any = true;
    }
  }
  return best;
}

// ------------------------------------------------------------ playing the screens

namespace {

/// Game seconds the bot waits for a screen or a button before it gives up.
constexpr double kScreenTimeout = 10;
/// Game seconds it waits for the field to calm after a drop before it drops anyway.
constexpr double kCalmTimeout = 4;
/// Game seconds the field must stay calm, its ball count unchanged, before a drop.
constexpr double kCalmHold = 0.35;
/// Where the finger goes down for a drag: the middle of the screen, clear of the controls.
constexpr float kDragY = 0.45f;

/// True when the game offers to continue the level its last run left.
bool ContinueOffered(Game& game) { return game.levelLog() && game.levelLog()->pending(); }

}  // namespace

// Without the managers no events are hooked up and the object stays inert; Boot then reports the
// reason. The drop event gives the ball FieldIsCalm watches, and a new level clears it so that no
// ball of the level before is consulted.
Bot::Bot(Game& game) : game_(game), rgom_(game.Find<game::RefGOManager>()) {
  if (!rgom_ || !rgom_->AllBallsMgr || !rgom_->InGameMgr) return;
  events_.Add(rgom_->AllBallsMgr->OnPlayerBallDropped, [this](const BallManager& ball) {
    lastDropped_ = const_cast<BallManager*>(&ball);
  });
  events_.Add(rgom_->InGameMgr->LevelStarted, [this](int) { lastDropped_ = nullptr; });
}


void Bot::SetFrameStep(std::function<void()> step) { step_ = std::move(step); }

// The blocking waits and touches of Bot advance the game through here. A custom step has to
// advance the game's clock, or RunUntil would never time out; it may also throw to end the run.
void Bot::StepFrame() {
  if (step_)
    step_();
  else
    game_.Step();
}

// Returns true as soon as the condition holds, without stepping a frame if it holds already, and
// false on a time-out. The condition is tested before the time, so one met on the last frame still
// counts. Ten seconds at 60 frames a second are 600 frames.
template <class Done>
bool Bot::RunUntil(Done done, double seconds) {
  // Counted in frames from now, so a time-out ends on the same frame at any time.
  const platform::GameClock& clock = game_.engine().clock();
  const std::uint64_t from = clock.Frame();
  while (!done()) {
    if (static_cast<double>(clock.Frame() - from) >= seconds * clock.Fps()) return false;
    StepFrame();
  }
  return true;
}

// Waits for the level select screen, with three times the usual limit. If the last run left a
// level, it is continued, so a successful return means either level select or a level under way;
// StartPlay takes both.
bool Bot::Boot(std::string& error) {
  if (!rgom_ || !rgom_->GameStateMgr || !rgom_->InGameMgr || !rgom_->AllLevelsMgr || !rgom_->LevelSelectMgr) {
    error = "the scene has no game to play";
    return false;
  }
  const game::GameStateManager& gsm = *rgom_->GameStateMgr;
  if (!RunUntil([&] { return gsm.GetGameState() == game::GameState::LevelSelect; }, 3 * kScreenTimeout)) {
    error = "the level select screen did not come up";
    return false;
  }
  if (!ContinueOffered(game_)) return true;
  if (!Press("ContinueButton", error)) return false;
  if (RunUntil([&] { return gsm.GetGameState() == game::GameState::InGame; }, kScreenTimeout)) return true;
  error = "the level left by the last run did not continue";
  return false;
}

// Waits until the named object can be clicked, then steps a frame so the game handles the click
// before the caller looks for its effect.
bool Bot::Press(const std::string& name, std::string& error) {
  platform::PointerClickHandler* target = nullptr;
  if (!RunUntil([&] { return (target = FindClickTarget(game_.scene(), name)) != nullptr; }, kScreenTimeout)) {
    error = "no active object named \"" + name + "\" takes clicks";
    return false;
  }
  FeedClick(game_.engine().input(), *target);
  StepFrame();
  return true;
}

bool Bot::SelectAndGo(std::string& error) {
  game::LevelSelectManager& select = *rgom_->LevelSelectMgr;
  const int level = rgom_->AllLevelsMgr->GetCurLevelIdx();
  const int page = game::LevelSelectManager::CalcPageIdxFromLvlIdx(level);
  // One page is turned per pass and the direction is worked out anew from the page now shown.
  // Waiting for the index to change keeps the next pass from acting on the old page.
  while (select.CurPageIdx != page) {
    const int before = select.CurPageIdx;
    if (!Press(before < page ? "NextPageBtn" : "PrevPageBtn", error)) return false;
    if (!RunUntil([&] { return select.CurPageIdx != before; }, kScreenTimeout)) {
      error = "the level select page did not turn";
      return false;
    }
    // A button ignores clicks for a while after one.
    const platform::GameClock& clock = game_.engine().clock();
    const platform::GameClock::Stamp turned = clock.Now();
    // Condition and time-out are both half a second, so the result does not matter: the wait
    // passes either way.
    RunUntil([&] { return clock.Since(turned) >= 0.5; }, 0.5);
  }
  // The level index counts from 0 over all pages, the button names from 1 on each page. With 20
  // buttons a page, index 23 is LevelBtn_4.
  const std::string button = "LevelBtn_" + std::to_string(level % game::LevelSelectManager::BtnsPerPage + 1);
  if (!Press(button, error)) return false;
  if (!RunUntil([&] { return select.CurLevelSelectPopUp == game::LevelSelectPopUp::StartGame; }, kScreenTimeout)) {
    error = "the start pop-up of level " + std::to_string(level + 1) + " did not open";
    return false;
  }
  return Press("GoBtn", error);
}

// Gets from the current screen into a level: by the level buttons, by leaving the win screen
// first, or by the retry button. A level already under way needs nothing pressed.
bool Bot::StartPlay(std::string& error) {
  const game::GameStateManager& gsm = *rgom_->GameStateMgr;
  switch (gsm.GetGameState()) {
    case game::GameState::LevelSelect:
      if (!SelectAndGo(error)) return false;
      break;
    case game::GameState::LevelComplete:
      if (!Press("NextLevelBtn", error)) return false;
      if (!RunUntil([&] { return gsm.GetGameState() == game::GameState::LevelSelect; }, kScreenTimeout)) {
        error = "the level select screen did not come back after the next level button";
        return false;
      }
      if (!SelectAndGo(error)) return false;
      break;
    case game::GameState::LevelFailed:
      if (!Press("LFRetryBtn", error)) return false;
      break;
    case game::GameState::InGame: break;  // a continued level
    default:
      error = std::string("nothing to start from the ") + game::ToString(gsm.GetGameState()) + " screen";
      return false;
  }
  if (!RunUntil([&] { return gsm.GetGameState() == game::GameState::InGame; }, kScreenTimeout)) {
    error = "the level did not start";
    return false;
  }
  MarkPlayStart();
  // Tells Play that the start is already marked, so it does not mark it again.
  started_ = true;
  return true;
}

// Takes the level's own start time and frame from the in-game manager, not the present moment, so
// marking a level late still counts from its beginning.
void Bot::MarkPlayStart() {
  const game::InGameManager& inGame = *rgom_->InGameMgr;
  playStart_ = inGame.StartTime;
  playStartFrame_ = static_cast<long long>(inGame.StartFrame);
}

bool Bot::FieldIsCalm() const {
  const game::AllBallsManager& field = *rgom_->AllBallsMgr;
  if (field.IsGameStarting) return false;
  // The last dropped ball counts while it is still falling or colliding, even if it is slow at
  // that moment. Once it has left the field it is ignored.
  if (const BallManager* dropped = lastDropped_.get(); dropped && field.Contains(dropped)) {
    const game::PlayerState s = dropped->GetCurPlayerState();
    if (s == game::PlayerState::PlayerBallDrop || s == game::PlayerState::PlayerBallColliding) return false;
  }
  for (const platform::Ref<BallManager>& b : field.AllBallMgrs) {
    if (!b) continue;
    if (b->GetCurPlayerState() == game::PlayerState::Spawning) return false;
    if (b->CurRB2D && b->CurRB2D->velocity().Length() > kCalmSpeed) return false;
  }
  return true;
}

// Returns true when a ball is ready to drop, and false when the level is no longer playing or no
// ball came in time. Play ends its loop on false.
bool Bot::WaitForHeldBall() {
  const game::InGameManager& inGame = *rgom_->InGameMgr;
  const platform::GameClock& clock = game_.engine().clock();
  auto held = [&] { return Held(); };
  // First the next ball and a field calm for a while (a blast bursts its
  // balls one after another, so a still field may still lose some); past the
  // timeout, any held ball.
  std::size_t count = rgom_->AllBallsMgr->AllBallMgrs.size();
  // Starting the calm period now means that even a still field is watched for the full hold time
  // before a drop.
  platform::GameClock::Stamp calmSince = clock.Now();
  RunUntil(
      [&] {
        const std::size_t now = rgom_->AllBallsMgr->AllBallMgrs.size();
        // A changed ball count restarts the hold even when nothing moves.
        if (now != count || !FieldIsCalm()) calmSince = clock.Now();
        count = now;
        return !inGame.IsPlaying() || (held() && clock.Since(calmSince) >= kCalmHold);
      },
      kCalmTimeout);
  // Reached also when the field never calmed; with a ball in hand it returns at once.
  RunUntil([&] { return !inGame.IsPlaying() || held(); }, kScreenTimeout);
  return inGame.IsPlaying() && held();
}

// Needs a held ball and its control object. It only works out the touches and records the ball, so
// it has to be called before the first touch is fed.
std::array<Bot::TouchStep, 3> Bot::DragTouches(float x) {
  game::PlayerCtrlManager& ctrl = *rgom_->InGameMgr->GetPlayerCtrlMgr();
  const Vec2 screen = game_.engine().input().screenSize();
  const Vec2 down{screen.x * 0.5f, screen.y * kDragY};
  // Turns a distance in the world into finger travel, counting on the control to move
  // InputSmoothness units per unit of travel. With 0.02, going from 1 to 3 takes 100.
  const float dx = (x - ctrl.transform().position().x) / Constants::InputSmoothness;
  // Remembered so that Dropped can tell whether the release let go of this ball.
  dragged_ = ctrl.PlayerBallMgr.get();
  return {{{platform::TouchPhase::Began, down},
           {platform::TouchPhase::Moved, {down.x + dx, down.y}},
           {platform::TouchPhase::Ended, {down.x + dx, down.y}}}};
}

// Each touch takes a frame of its own, so the game sees the press, the move and the release one
// after another.
void Bot::DragAndRelease(float x) {
  for (const TouchStep& t : DragTouches(x)) Touch(t.phase, t.position);
}

bool Bot::Held() const {
  const game::PlayerCtrlManager* ctrl = rgom_->InGameMgr->GetPlayerCtrlMgr();
  return ctrl && ctrl->PlayerBallMgr && ctrl->PlayerBallMgr->GetCurPlayerState() == game::PlayerState::PlayerBallIdle;
}

// Needs a held ball, as Held checks.
DropPlan Bot::PlanDrop(platform::Physics2D& physics) {
  const game::PlayerCtrlManager& ctrl = *rgom_->InGameMgr->GetPlayerCtrlMgr();
  GoalNeeds needs{};
  // Without a goal all needs stay 0 and the model goes by group size alone. Ball types outside the
  // first four are skipped, and if a type is listed twice the later entry counts.
  if (rgom_->GoalMgr && rgom_->GoalMgr->CurGoal)
    for (const game::GoalEntry& e : rgom_->GoalMgr->CurGoal->Entries)
      if (const int i = static_cast<int>(e.CurBallType); i >= 0 && i < 4) needs[static_cast<std::size_t>(i)] = e.Target;
  std::vector<BallManager*> field;
  for (const platform::Ref<BallManager>& b : rgom_->AllBallsMgr->AllBallMgrs)
    if (b) field.push_back(b.get());
  const BallManager& ball = *ctrl.PlayerBallMgr;
  return ChooseDrop(physics, field, ball.GetCurPlayerType(), ball.GetBallScale(), needs);
}

bool Bot::Ended() const {
  const game::GameState s = rgom_->GameStateMgr->GetGameState();
  return s == game::GameState::LevelComplete || s == game::GameState::LevelFailed;
}

// Call it once per play and while the result screen is the current state: it reads the win from
// that state and adds to the won or lost total.
LevelPlay Bot::Finish(int level) {
  const game::InGameManager& inGame = *rgom_->InGameMgr;
  LevelPlay play;
  play.level = level;
  const platform::GameClock& clock = game_.engine().clock();
  play.seconds = clock.Since(playStart_);
  play.frames = static_cast<long long>(clock.Frame()) - playStartFrame_;
  play.won = rgom_->GameStateMgr->GetGameState() == game::GameState::LevelComplete;
  ++(play.won ? won_ : lost_);
  if (const game::PlayerCtrlManager* ctrl = inGame.GetPlayerCtrlMgr()) {
    // With 20 moves in all and 3 remaining, 17 were used.
    play.movesUsed = ctrl->MaxMoveCt - ctrl->TargetRemainingMovesCt;
    play.movesLeft = ctrl->TargetRemainingMovesCt;
  }
  play.score = inGame.GetScore();
  if (rgom_->GoalMgr && rgom_->GoalMgr->CurGoal)
    for (const game::GoalEntry& e : rgom_->GoalMgr->CurGoal->Entries)
      play.goal.push_back({e.CurBallType, e.CollectEfxRemainingCt, e.Target});
  if (play.won && rgom_->LevelCompleteMgr) {
    const game::LevelCompleteManager& result = *rgom_->LevelCompleteMgr;
    // Stars are read off the result screen by counting the images that show the yellow sprite; a
    // lost play skips this.
    for (const auto* star : {&result.Star1Img, &result.Star2Img, &result.Star3Img})
      if (*star && (*star)->sprite == result.StarYellow) ++play.stars;
  }
  return play;
}

void Bot::Touch(platform::TouchPhase phase, Vec2 position) {
  game_.engine().input().FeedTouch(0, phase, position);
  StepFrame();
}

// Plays the level under way to its end: wait for a ball, plan, drag, check the drop, repeat.
// Returns nothing, with the reason in error, when a step fails. Counts from a mark made by
// StartPlay if there is one.
std::optional<LevelPlay> Bot::Play(std::string& error) {
  const game::InGameManager& inGame = *rgom_->InGameMgr;
  platform::Physics2D* physics = game_.engine().Service<platform::Physics2D>();
  if (!physics) {
    error = "the game has no physics world";
    return std::nullopt;
  }
  if (!started_) MarkPlayStart();  // a level under way when the bot took over
  started_ = false;
  // Read before the first drop, so the report names the level played whatever the index becomes by
  // the end.
  const int level = rgom_->AllLevelsMgr->GetCurLevelIdx() + 1;
  while (WaitForHeldBall()) {
    // The settings panel takes the touches: close it first, as a player would.
    if (inGame.IsSettingsOpen) {
      if (!Press("CloseSettingsBtn", error)) return std::nullopt;
      if (!RunUntil([&] { return !inGame.IsSettingsOpen; }, kScreenTimeout)) {
        error = "the settings panel did not close";
        return std::nullopt;
      }
      // Closing the panel took frames, so the field and the ball are checked again before a drop
      // is planned.
      continue;
    }
    DragAndRelease(PlanDrop(*physics).x);
    if (!Dropped()) {
      error = "the drag did not drop the ball in level " + std::to_string(level);
      return std::nullopt;
    }
  }
  // The moves run out, the last blasts land, the result shows (or a win shows after its confetti).
  if (!RunUntil([&] { return Ended(); }, 3 * kScreenTimeout)) {
    error = "level " + std::to_string(level) + " did not end";
    return std::nullopt;
  }
  return Finish(level);
}

// Compares the ball now in hand with the one recorded before the drag: none or another one means
// it was released. A missing control object counts as released too.
bool Bot::Dropped() const {
  const game::PlayerCtrlManager* ctrl = rgom_->InGameMgr->GetPlayerCtrlMgr();
  return !ctrl || ctrl->PlayerBallMgr != dragged_;
}

// Tells whether PlayLevels can take over from the present screen. On level select, an open start
// or locked pop-up rules it out.
bool Bot::CanPlayOn() const {
  if (!rgom_ || !rgom_->GameStateMgr || !rgom_->InGameMgr || !rgom_->LevelSelectMgr) return false;
  switch (rgom_->GameStateMgr->GetGameState()) {
    case game::GameState::Unknown:
    case game::GameState::Loading:
    case game::GameState::LevelComplete:
    case game::GameState::LevelFailed: return true;
    case game::GameState::LevelSelect: {
      const game::LevelSelectPopUp popUp = rgom_->LevelSelectMgr->CurLevelSelectPopUp;
      return popUp != game::LevelSelectPopUp::StartGame && popUp != game::LevelSelectPopUp::Locked;
    }
    case game::GameState::InGame: return true;  // an open settings panel is closed by Play
  }
  return false;
}

bool Bot::PlayLevels(int n, std::string& error) {
  if (!CanPlayOn()) {
    error = rgom_ && rgom_->GameStateMgr
                ? std::string("nothing to play on from the ") + game::ToString(rgom_->GameStateMgr->GetGameState()) +
                      " screen as it stands"
                : "the scene has no game to play";
    return false;
  }
  const game::GameState now = rgom_->GameStateMgr->GetGameState();
  if ((now == game::GameState::Unknown || now == game::GameState::Loading) && !Boot(error)) return false;
  for (int i = 0; i < n; ++i) {
    // A level already under way skips StartPlay; Play then marks its start itself. This matters in
    // the first round, when the caller hands over in mid-level.
    const bool underWay = rgom_->GameStateMgr->GetGameState() == game::GameState::InGame;
    if (!underWay && !StartPlay(error)) return false;
    if (!Play(error)) return false;
  }
  return true;
}

// ------------------------------------------------------------ one frame at a time

FrameBot::FrameBot(Game& game, int levels) : bot_(game), levels_(levels) {
  // The steps queued below run later, from Next. This one comes first because the others
  // dereference the managers without a check.
  Then([this] {
    const game::RefGOManager* r = bot_.rgom_;
    if (r && r->GameStateMgr && r->InGameMgr && r->AllLevelsMgr && r->LevelSelectMgr) return Step::Next;
    error_ = "the scene has no game to play";
    return Step::Fail;
  });
  Until([this] { return bot_.rgom_->GameStateMgr->GetGameState() == game::GameState::LevelSelect; },
        3 * kScreenTimeout, "the level select screen did not come up");
  Then([this] {
    if (ContinueOffered(bot_.game_)) {
      Press("ContinueButton");
      Until([this] { return bot_.rgom_->GameStateMgr->GetGameState() == game::GameState::InGame; }, kScreenTimeout,
            "the level left by the last run did not continue");
    }
    // Queued after the continue steps, so that the first play begins once the continued level is
    // running.
    Then([this] {
      PlayNext();
      return Step::Next;
    });
    return Step::Next;
  });
  // Then collects steps in later_ while Next runs those in ops_, so the first batch has to be
  // moved over here.
  ops_.assign(later_.begin(), later_.end());
  later_.clear();
}

// Runs steps until one needs a frame. True asks the caller to run one frame and call again; false
// means the queue is done or a step failed, in which case error_ holds the reason.
bool FrameBot::Next() {
  while (!ops_.empty()) {
    const Step step = ops_.front()();
    // The step stays at the front and is asked again after the frame.
    if (step == Step::Frame) return true;
    if (step == Step::Fail) {
      ops_.clear();
      return false;
    }
    ops_.pop_front();
    // Steps queued by the one that just ran go before those already waiting. If A in the queue A,
    // B adds C and D, the queue becomes C, D, B. Gathering them in later_ first also keeps the
    // queue unchanged while a step of it is running.
    ops_.insert(ops_.begin(), later_.begin(), later_.end());
    later_.clear();
  }
  return false;
}

void FrameBot::Until(std::function<bool()> done, double seconds, std::string failure) {
  // As Bot::RunUntil: the condition first, then the time-out in frames from the first look.
  Then([this, done = std::move(done), seconds, failure = std::move(failure), from = std::optional<std::uint64_t>()]() mutable {
    const platform::GameClock& clock = bot_.game_.engine().clock();
    // Set at the first look and not when queued, as the step may wait in the queue for a long time
    // before its turn.
    if (!from) from = clock.Frame();
    if (done()) return Step::Next;
    if (static_cast<double>(clock.Frame() - *from) < seconds * clock.Fps()) return Step::Frame;
    // An empty failure text makes a time-out acceptable: the sequence goes on as if the condition
    // had been met.
    if (failure.empty()) return Step::Next;
    error_ = failure;
    return Step::Fail;
  });
}

// Feeds the input on the first call and asks for a frame; after that frame it finishes. The next
// step therefore sees the game after it has handled the input.
void FrameBot::Once(std::function<void()> feed) {
  Then([feed = std::move(feed), fed = false]() mutable {
    if (fed) return Step::Next;
    feed();
    fed = true;
    return Step::Frame;
  });
}

void FrameBot::Press(const std::string& name) {
  Game& game = bot_.game_;
  Until([&game, name] { return FindClickTarget(game.scene(), name) != nullptr; }, kScreenTimeout,
        "no active object named \"" + name + "\" takes clicks");
  // No frame passes between the wait succeeding and this step, so the target just found is still
  // there to be looked up again.
  Once([&game, name] { FeedClick(game.engine().input(), *FindClickTarget(game.scene(), name)); });
}

void FrameBot::PlayNext() {
  // Nothing more is queued once the wanted number of plays is reached; the queue runs dry and Next
  // returns false.
  if (static_cast<int>(plays_.size()) >= levels_) return;
  Then([this] {
    StartPlay();
    return Step::Next;
  });
  // Takes the place of the opening of Bot::Play: checks the physics, uses up the start mark and
  // notes the level number before the first drop.
  Then([this] {
    if (!bot_.game_.engine().Service<platform::Physics2D>()) {
      error_ = "the game has no physics world";
      return Step::Fail;
    }
    bot_.started_ = false;
    level_ = bot_.rgom_->AllLevelsMgr->GetCurLevelIdx() + 1;
    WaitForHeldBall();
    Then([this] {
      Drop();
      return Step::Next;
    });
    return Step::Next;
  });
}

// Chooses by the screen shown when it runs, so it has to be called from within a step and not
// ahead of time.
void FrameBot::StartPlay() {
  const game::GameStateManager& gsm = *bot_.rgom_->GameStateMgr;
  auto state = [&gsm](game::GameState s) { return [&gsm, s] { return gsm.GetGameState() == s; }; };
  switch (gsm.GetGameState()) {
    case game::GameState::LevelSelect:
      SelectPage();
      break;
    case game::GameState::LevelComplete:
      Press("NextLevelBtn");
      Until(state(game::GameState::LevelSelect), kScreenTimeout,
            "the level select screen did not come back after the next level button");
      Then([this] {
        SelectPage();
        return Step::Next;
      });
      break;
    case game::GameState::LevelFailed:
      Press("LFRetryBtn");
      break;
    case game::GameState::InGame: break;  // a continued level
    default:
      // The failure is reported through a step because this method returns nothing. Leaving right
      // after it keeps the wait for the level from being queued.
      Then([this, &gsm] {
        error_ = std::string("nothing to start from the ") + game::ToString(gsm.GetGameState()) + " screen";
        return Step::Fail;
      });
      return;
  }
  Until(state(game::GameState::InGame), kScreenTimeout, "the level did not start");
  Then([this] {
    bot_.MarkPlayStart();
    bot_.started_ = true;
    return Step::Next;
  });
}

// Turns at most one page per pass and queues itself again until the right page shows, in place of
// the loop in Bot.
void FrameBot::SelectPage() {
  // As Bot::SelectAndGo: the level's page turned to, its button, then Go.
  Then([this] {
    game::LevelSelectManager& select = *bot_.rgom_->LevelSelectMgr;
    const int level = bot_.rgom_->AllLevelsMgr->GetCurLevelIdx();
    const int page = game::LevelSelectManager::CalcPageIdxFromLvlIdx(level);
    if (select.CurPageIdx == page) {
      Press("LevelBtn_" + std::to_string(level % game::LevelSelectManager::BtnsPerPage + 1));
      Until([&select] { return select.CurLevelSelectPopUp == game::LevelSelectPopUp::StartGame; }, kScreenTimeout,
            "the start pop-up of level " + std::to_string(level + 1) + " did not open");
      Press("GoBtn");
      return Step::Next;
    }
    const int before = select.CurPageIdx;
    Press(before < page ? "NextPageBtn" : "PrevPageBtn");
    Until([&select, before] { return select.CurPageIdx != before; }, kScreenTimeout, "the level select page did not turn");
    // A step of its own, so that the half second is counted from the moment the page has turned.
    Then([this] {
      const platform::GameClock& clock = bot_.game_.engine().clock();
      const platform::GameClock::Stamp turned = clock.Now();
      Until([&clock, turned] { return clock.Since(turned) >= 0.5; }, 0.5, "");
      Then([this] {
        SelectPage();
        return Step::Next;
      });
      return Step::Next;
    });
    return Step::Next;
  });
}

void FrameBot::WaitForHeldBall() {
  // As Bot::WaitForHeldBall: a calm field for a while, then any held ball.
  Then([this] {
    const game::InGameManager& inGame = *bot_.rgom_->InGameMgr;
    const platform::GameClock& clock = bot_.game_.engine().clock();
    // The ball count and the calm mark live inside the stored condition and carry over from frame
    // to frame. They are taken when the surrounding step runs, not when the wait is queued.
    Until(
        [this, &inGame, &clock, count = bot_.rgom_->AllBallsMgr->AllBallMgrs.size(), calmSince = clock.Now()]() mutable {
          const std::size_t now = bot_.rgom_->AllBallsMgr->AllBallMgrs.size();
          if (now != count || !bot_.FieldIsCalm()) calmSince = clock.Now();
          count = now;
          return !inGame.IsPlaying() || (bot_.Held() && clock.Since(calmSince) >= kCalmHold);
        },
        kCalmTimeout, "");
    Until([this, &inGame] { return !inGame.IsPlaying() || bot_.Held(); }, kScreenTimeout, "");
    return Step::Next;
  });
}

// One round of the play loop, to run right after WaitForHeldBall. It ends the level, closes the
// settings panel or drops a ball; the last two queue another wait and another round.
void FrameBot::Drop() {
  const game::InGameManager& inGame = *bot_.rgom_->InGameMgr;
  auto again = [this] {
    WaitForHeldBall();
    Then([this] {
      Drop();
      return Step::Next;
    });
  };
  // The wait also finishes without a ball, when play has stopped or time ran out. The level is
  // then expected to end by itself, and its result is recorded before the next play is queued.
  if (!inGame.IsPlaying() || !bot_.Held()) {
    Until([this] { return bot_.Ended(); }, 3 * kScreenTimeout, "level " + std::to_string(level_) + " did not end");
    Then([this] {
      plays_.push_back(bot_.Finish(level_));
      PlayNext();
      return Step::Next;
    });
    return;
  }
  if (inGame.IsSettingsOpen) {
    Press("CloseSettingsBtn");
    Until([&inGame] { return !inGame.IsSettingsOpen; }, kScreenTimeout, "the settings panel did not close");
    again();
    return;
  }
  // The drop is planned once, on the field as it is now, and its three touches are spread over
  // three frames. Each step keeps its own copy of its touch, since the array is gone by the time
  // the step runs.
  for (const Bot::TouchStep& t : bot_.DragTouches(bot_.PlanDrop(*bot_.game_.engine().Service<platform::Physics2D>()).x))
    Once([this, t] { bot_.game_.engine().input().FeedTouch(0, t.phase, t.position); });
  // Runs after the frame that handled the release, when the ball must have left the hand.
  Then([this] {
    if (bot_.Dropped()) return Step::Next;
    error_ = "the drag did not drop the ball in level " + std::to_string(level_);
    return Step::Fail;
  });
  again();
}

}  // namespace app

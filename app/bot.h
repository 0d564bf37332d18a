#pragma once
// The autoplay bot: plays levels through the real screens (level button, Go,
// drags and releases of touch 0, next level or retry) and says how each play
// went. The command line's runs, the long tests and the benchmarks all
// play with it.
//
// Its strategy, for each held ball:
// 1. Wait until the field is calm: the last dropped ball has burst or come to
//    rest, no field ball moves faster than kCalmSpeed, the next ball is held.
// 2. Sweep the release x over the slide range in kSweepStep steps. For each,
//    follow a ball of the held size falling straight down through the field
//    balls where their components place them now: it meets the first ball it
//    would touch (or the floor), rolls off it to the side it hit, settles in
//    the cradle of the next ball, and so on for a few contacts.
// 3. At each contact the game searches the dropped ball's colour around it;
//    the bot asks the same question there (the overlap query with the ball
//    layer mask, the registry's connection test, the groups the balls find
//    themselves). The first contact with three or more is the burst.
// 4. Score: balls of a colour the goal still needs count most, up to what it
//    still needs; a burst of any other colour is worth a little (it clears
//    the way); without a burst, a pair of the held colour for a later ball,
//    less the needed balls it would bury.
// 5. Scores are averaged with the neighbouring x (the ball never lands
//    exactly where the model says); the best wins, ties to the one nearest
//    the middle. The fallback, when nothing scores, is the same rule: a drop
//    over the pile that buries the fewest needed balls, and the sweep keeps
//    clear of the walls, so no move is spent against one.
// It reads only the present (positions, sizes, colours, goal counts): the
// same field gives the same choice, and the same progress the same run.
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/game.h"
#include "game/flow/types.h"

namespace game {
class BallManager;
class RefGOManager;
}  // namespace game

namespace app {

/// What the goal still asks for, by colour (index: BallType 0..3).
using GoalNeeds = std::array<int, 4>;

/// Where the bot releases the held ball, and what it expects.
struct DropPlan {
  float x = 0;        ///< world x of the release
  int burstCt = 0;    ///< balls it expects to burst, the dropped one included; 0: no burst
  int neededCt = 0;   ///< of those, how many the goal still needs
  float score = 0;    ///< the smoothed score of `x`
};

/// Chooses the release x for a held ball of colour `held` and size `heldScale`
/// (BallScale) over the field balls `field`, with the goal's `needs`.
DropPlan ChooseDrop(platform::Physics2D& physics, const std::vector<game::BallManager*>& field, game::BallType held,
                    float heldScale, const GoalNeeds& needs);

/// One play of a level, from its start to its result screen.
struct LevelPlay {
  /// One colour of the level's goal: what it asked for and what was left of it.
  struct GoalCount {
    game::BallType type;
    int target;
    int left;
  };
  int level = 0;  ///< 1-based
  std::vector<GoalCount> goal;
  bool won = false;
  int movesUsed = 0;
  int movesLeft = 0;
  int stars = 0;  ///< as the result screen shows them; 0 for a loss
  int score = 0;
  double seconds = 0;     ///< game seconds from the level start to the result screen
  long long frames = 0;   ///< frames over the same span
};

class Bot {
 public:
  /// Field balls slower than this (world units per second) count as at rest.
  static constexpr float kCalmSpeed = 0.3f;
  /// Release x steps of the sweep, world units.
  static constexpr float kSweepStep = 0.05f;

  /// The bot plays `game`, which must outlive it.
  explicit Bot(Game& game);

  /// What runs one frame; by default `game.Step()`. Every frame the bot runs
  /// (waits, presses, each phase of a drag) goes through it, with the bot's
  /// input for that frame already fed; the bot's own thinking (ChooseDrop,
  /// the look at the screens) happens between frames, outside it. A caller
  /// times frames, counts their allocations or checks the game after each
  /// one here; the step must run exactly one frame of `game`. It may throw
  /// to stop the bot: the exception leaves the bot's call under way, the
  /// game as that frame left it.
  void SetFrameStep(std::function<void()> step);

  /// Runs frames until the level select screen is up, and when it offers to
  /// continue a level the last run left, presses Continue and waits for the
  /// level to be back. False, with the reason in `error`, when it does not come.
  bool Boot(std::string& error);
  /// From the level select screen the current level, after a win the next one
  /// (through the level select screen), after a loss the same one again:
  /// presses the screens until the level is in play; a level in play (a
  /// continued one) is played on.
  bool StartPlay(std::string& error);
  /// Plays the level in play to its result screen. Its time and frames count
  /// from the level's start (for a continued level, the start of the run that began it).
  std::optional<LevelPlay> Play(std::string& error);

  /// True on a screen the bot can play on from: start-up, the level select
  /// screen with no pop-up open, a result screen, a level in play (its
  /// settings panel, if open, is closed first).
  bool CanPlayOn() const;
  /// Plays `n` levels on from wherever the game is: through start-up first,
  /// a level already under way to its end (it counts as one), then StartPlay
  /// and Play for each of the rest. False, with the reason, at the first
  /// failure, or at once where CanPlayOn says no.
  bool PlayLevels(int n, std::string& error);
  /// Plays by this bot that ended in a win, in a loss.
  int levelsWon() const { return won_; }
  int levelsLost() const { return lost_; }

 private:
  friend class FrameBot;
  /// One touch of a drag: the phase and where, fed for one frame.
  struct TouchStep {
    platform::TouchPhase phase;
    platform::Vec2 position;
  };
  void StepFrame();
  void MarkPlayStart();
  template <class Done>
  bool RunUntil(Done done, double seconds);
  bool Press(const std::string& name, std::string& error);
  bool SelectAndGo(std::string& error);
  bool WaitForHeldBall();
  bool FieldIsCalm() const;
  void DragAndRelease(float x);
  std::array<TouchStep, 3> DragTouches(float x);
  bool Held() const;
  bool Dropped() const;
  bool Ended() const;
  DropPlan PlanDrop(platform::Physics2D& physics);
  LevelPlay Finish(int level);
  void Touch(platform::TouchPhase phase, platform::Vec2 position);

  Game& game_;
  game::RefGOManager* rgom_ = nullptr;
  std::function<void()> step_;
  // The ball the game dropped last in this level (a continued level's rebuild
  // drops its balls again), and the one the bot's drag was to drop.
  platform::Ref<game::BallManager> lastDropped_;
  platform::Ref<game::BallManager> dragged_;
  platform::Subscriptions events_;
  bool started_ = false;  // StartPlay has started the level Play is to play
  platform::GameClock::Stamp playStart_ = 0;
  long long playStartFrame_ = 0;
  int won_ = 0;
  int lost_ = 0;
};

/// The autoplay run one frame at a time, for a caller whose own loop runs
/// the frames (the browser's page): the same presses, drags and waits as
/// Bot's Boot, StartPlay and Play for `levels` plays, so the same plays.
/// Between two frames of `game`, Next feeds the input of the next one.
class FrameBot {
 public:
  FrameBot(Game& game, int levels);
  /// True: run one frame of the game, then call again. False: the run has
  /// ended, with `error()` empty when all its plays were played.
  bool Next();
  const std::vector<LevelPlay>& plays() const { return plays_; }
  const std::string& error() const { return error_; }

 private:
  enum class Step { Frame, Next, Fail };
  using Op = std::function<Step()>;
  void Then(Op op) { later_.push_back(std::move(op)); }
  void Until(std::function<bool()> done, double seconds, std::string failure);
  void Once(std::function<void()> feed);
  void Press(const std::string& name);
  void PlayNext();
  void StartPlay();
  void SelectPage();
  void WaitForHeldBall();
  void Drop();

  Bot bot_;
  int levels_;
  int level_ = 0;  // of the play under way, 1-based
  std::deque<Op> ops_;
  std::vector<Op> later_;  // what the op running now adds after itself
  std::vector<LevelPlay> plays_;
  std::string error_;
};

}  // namespace app

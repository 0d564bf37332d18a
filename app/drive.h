#pragma once
// Driving a running game from outside, as a player would: clicks on named
// objects, the click targets on screen, and a deterministic drop player that
// plays level after level.
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/controls.h"
#include "app/game.h"
#include "platform/pointer.h"

namespace game {
class RefGOManager;
}

namespace app {

/// Plays the game with fixed input and no chance: picks the highest unlocked
/// level, aims each held ball at the highest field ball of its colour, drops
/// it, and moves on after each result (next level after a win, retry after a
/// loss). Same game, same frames.
class DropPlayer {
 public:
  explicit DropPlayer(Game& game);

  /// Feeds this frame's input (if any) and steps one frame.
  void Step() {
    Feed();
    game_.Step();
    Observe();
  }
  /// The two halves of Step, for a caller that times the frame alone: the
  /// input for the next frame, and the look at its result.
  void Feed();
  void Observe();
  /// Steps until `levels` more results (wins or losses) have been seen, or
  /// `maxFrames` frames have passed; false on the latter.
  bool PlayLevels(int levels, int maxFrames);

  /// Results seen so far.
  int levelsPlayed() const { return won_ + lost_; }
  int levelsWon() const { return won_; }
  int levelsLost() const { return lost_; }
  /// True during a frame of play (the level running, no result yet).
  bool InPlay() const;

 private:
  void FeedPlay();
  void FeedScreen();
  bool Click(std::string_view name);

  Game& game_;
  game::RefGOManager* rgom_;
  int won_ = 0;
  int lost_ = 0;
  int lastState_ = -1;  // GameState seen at the end of the last frame
  int touchStep_ = 0;   // 0: none; 1: pressed; 2: moved
  float slidePixels_ = 0;
  std::uint64_t nextClickFrame_ = 0;
};

}  // namespace app

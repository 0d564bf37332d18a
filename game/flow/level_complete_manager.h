#pragma once
// The level result: the best level score, the stars of a win from the moves
// left, the confetti sequence, and the moves bar shown during play.
#include <string>
#include <vector>

#include "game/flow/ref_go_manager.h"

namespace platform {
class Image;
}

namespace game {

/// Stars a win earns with `movesLeft` moves left: 3, 2 or at least 1.
int StarsForMovesLeft(int movesLeft);

class LevelCompleteManager : public platform::Component {
 public:
  Ref<RefGOManager> RGOM;
  Ref<platform::Image> Star1Img, Star2Img, Star3Img;
  std::string StarYellow, StarGray;  // sprites
  int HighScore = 0;
  std::string PPHighScoreStr = "pp_high_score";

  /// High score, the level's stars (stored), the three star images.
  void PrepareForLevelComplete();
  /// Stores the high score and the current level's stars by the moves left;
  /// returns the stars.
  int RecordResult();
  void UpdateStarImgUI(platform::Image* starImg, bool achieved) const;

 protected:
  void Awake() override;
};

/// The confetti of a win: effect objects that pop one by one after random delays.
class LevelCompleteEfxManager : public platform::Component {
 public:
  Ref<RefGOManager> RGOM;
  std::vector<Ref<platform::GameObject>> EfxGOs;

  void PlayAllEfxs();
  /// Hides the confetti; pops still waiting never come.
  void StopAllEfxs();

 private:
  platform::Task PlayEfx(Ref<platform::GameObject> efx, unsigned round);

  unsigned round_ = 0;  // counts stops, so a pop of an earlier win finds itself stale
};

/// The bar that fills as moves are used, with the stars still in reach.
class MovesProgressBarManager : public platform::Component {
 public:
  static constexpr platform::Vec2 ProgressRange{0.15f, 0.8f};
  Ref<platform::Image> ProgressFillerImg;
  Ref<platform::Image> Star1Img, Star2Img, Star3Img;
  std::string StarYellow, StarGray;

  void UpdateMovesProgressUI(int maxMovesCt, int remainingMovesCt);
  void UpdateStarImgUI(platform::Image* starImg, bool available) const;
};

}  // namespace game

#pragma once
// What the play and result screens show besides the Parts' own displays:
// the moves counter's warning when few are left, the moves bar's stars at
// the move counts where they are lost, the "Level complete" banner while a
// won level waits for its result screen, and the result screen's account of
// a score that grew after the goal was met. Display only: it reads the game
// and changes nothing the game times or counts.
#include <array>
#include <string>

#include "game/flow/ref_go_manager.h"
#include "platform/core/clock.h"

namespace platform {
class Image;
class Text;
}  // namespace platform

namespace game {

class PlayFeedbackManager : public platform::Component {
 public:
  /// The moves counter warns at this many moves shown and fewer.
  static constexpr int MovesWarningCt = 3;

  Ref<RefGOManager> RGOM;
  /// The caption under the moves count, its two wordings and the count's two colours.
  Ref<platform::Text> MovesCaptionText;
  std::string MovesCaption = "moves", MovesWarningCaption = "moves left!";
  platform::Color MovesColor = platform::Color::White(), MovesWarningColor = platform::Color::White();
  /// A warning sign beside the count, shown with the warning (it does not rest on colour alone).
  Ref<platform::GameObject> MovesWarningGO;
  bool IsMovesWarning = false;

  /// The moves bar's fill picture and its three stars (one, two, three),
  /// each with its pop; the stars stand where the fill passes their threshold.
  Ref<platform::Image> BarFillImg;
  std::array<Ref<platform::Image>, 3> BarStarImgs;
  std::array<Ref<platform::Animator>, 3> BarStarPops;
  float BarStarSize = 56;

  /// Shown from the win until the result screen.
  Ref<platform::GameObject> BannerGO;

  /// Where star `k` (0 for one star) stands on the bar, as a fraction of its
  /// width, for a budget of `maxMoves`: where the fill is at the last move
  /// count that keeps it.
  static float StarFraction(int k, int maxMoves);

 protected:
  void Update() override;

 private:
  void UpdateMovesWarning();
  void UpdateBarStars();
  int placedFor_ = -1;
  std::array<std::string, 3> starSprites_;
};

/// The result screen's line that accounts for a score above the one the play
/// screen last showed: "22 + 7 from the last bursts = 29", its added part
/// counted up.
class ScoreExplanationManager : public platform::Component {
 public:
  static constexpr float CountDelay = 0.3f, CountDuration = 0.8f;
  Ref<RefGOManager> RGOM;
  Ref<platform::Text> ExplanationText;
  /// The play screen's last score and the level's score, taken as the screen opens.
  int ShownScore = 0, FinalScore = 0;
  /// The added part as the line shows it now.
  int CountedCt = 0;

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  void Write();
  platform::GameClock::Stamp since_ = 0;
};

}  // namespace game

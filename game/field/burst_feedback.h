#pragma once
// What a drop shows besides the Parts' own effects: a flash at each burst
// ball, a "+N" rising from the
// centre of each group that bursts (N the balls it will burst), a short
// shake of the view, and a gentle "no match" on a dropped ball that burst
// nothing. Decoration only: it reads the field, draws no random numbers,
// makes no bodies and asks no physics queries.
#include <vector>

#include "game/field/ball_manager.h"
#include "platform/core/clock.h"

namespace platform {
class Camera;
class Canvas;
class Text;
}  // namespace platform

namespace game {

class BurstFeedbackManager : public platform::Component {
 public:
  /// Seconds a "+N" shows, a "no match" shows, and the view shakes.
  static constexpr float CountDuration = 0.9f;
  static constexpr float NoMatchDuration = 1.2f;
  static constexpr float ShakeDuration = 0.25f;
  static constexpr float FlashDuration = 0.15f;
  /// A dropped ball that has touched no ball this long after its release burst nothing.
  static constexpr float NoContactTimeout = 2.0f;

  Ref<RefGOManager> RGOM;
  /// The canvas the labels are placed on (its rectangle's local space).
  Ref<platform::Canvas> PlayCanvas;
  /// The "+N" labels, used in turn (with a label of the same text under each,
  /// its face); each shows its rise when made active.
  std::vector<Ref<platform::Text>> CountTexts;
  /// The "no match" pieces, used in turn: a ring around the ball (a world
  /// object) and a label above it, both shown when made active.
  std::vector<Ref<platform::GameObject>> NoMatchRings;
  std::vector<Ref<platform::Text>> NoMatchTexts;
  /// The flashes (world objects), used in turn; each swells and goes when made active.
  std::vector<Ref<platform::GameObject>> Flashes;

  /// The balls the shown "+N"s stand for, so a group found again by a later
  /// contact of the same drop counts only its new balls.
  int LastCount = 0;
  /// Counted up for each "no match" shown.
  int NoMatchCt = 0;

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override { subscriptions_.Clear(); }

 private:
  struct Drop {
    Ref<BallManager> ball;
    int lifeIdx = 0;
    platform::GameClock::Stamp droppedAt = 0;
    bool matched = false;
  };
  struct Announced {
    Ref<BallManager> ball;
    int lifeIdx = 0;
  };
  struct Shown {
    Ref<platform::GameObject> object;
    platform::GameClock::Stamp since = 0;
    float duration = 0;
  };
  void OnDropped(const BallManager& ball);
  void OnGroup(const BallManager& dropped, const std::vector<BallManager*>& group);
  void ShowCount(int n, platform::Vec3 centre);
  void ShowFlash(const BallManager& ball, platform::Vec3 at);
  void ShowNoMatch(const BallManager& ball);
  void Place(platform::Text& label, platform::Vec3 world, float raise);
  void Show(platform::GameObject& o, float duration);
  void Shake(float amplitude);
  void UpdateShake();

  std::vector<Drop> drops_;
  std::vector<Announced> announced_;
  std::vector<Shown> shown_;
  std::size_t nextCount_ = 0, nextNoMatch_ = 0, nextFlash_ = 0;
  // The view's shake: its start, size, and the offset last added to the camera.
  platform::GameClock::Stamp shakeSince_ = 0;
  float shakeAmplitude_ = 0;
  platform::Vec3 shakeOffset_{}, shakenAt_{}, shakeBase_{};
  bool shaking_ = false;
  platform::Subscriptions subscriptions_;
};

}  // namespace game

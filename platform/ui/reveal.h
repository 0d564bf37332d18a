#pragma once
// Reveal: how a UI subtree is drawn while it shows, hides or slides in:
// faded, scaled about its rectangle's centre and moved, for `duration`
// seconds of unscaled clock (the screens move on while the game is paused).
// It changes the drawing only: layout, hit tests and the keys' focus keep the
// rest pose, so a press lands on the frame and the control it would without
// it. Once hidden, the subtree is drawn as it last stood while it fades out;
// it takes no presses then (it is not active). While the application reduces
// motion it is drawn at rest at once, and a hidden one not at all.
#include "platform/core/math.h"
#include "platform/core/scene.h"

namespace platform {

class Reveal : public Component {
 public:
  float duration = 0.2f;
  /// Alpha and scale it shows from (and hides to); both 1: it only slides.
  float fromAlpha = 0;
  float fromScale = 1;

  /// Slides it in from `offset` canvas units away (a page turn), fading up from `alpha`.
  void SlideIn(Vec2 offset, float alpha = 0);

  enum class Phase { Rest, Showing, Hiding, Sliding };
  struct Look {
    float alpha = 1, scale = 1;
    Vec2 offset{};  // canvas units
  };
  /// What it does now, and how far (0..1) it has got.
  Phase phase() const;
  float progress() const;
  /// How it is drawn now (at rest: alpha 1, scale 1, no offset).
  Look look() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  double Elapsed(double since) const;
  bool Moving() const;
  /// A phase begins now, or not at all when it would show nothing.
  void Begin(Phase phase);
  Phase phase_ = Phase::Rest;
  double since_ = 0;  // unscaled seconds when the phase began
  Phase before_ = Phase::Rest;  // the phase a hide interrupted, and when it began
  double beforeSince_ = 0;
  Vec2 slideFrom_{};
  float slideAlpha_ = 0;
};

}  // namespace platform

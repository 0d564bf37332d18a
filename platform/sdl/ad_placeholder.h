#pragma once
// The offline ad service made visible in the window: while its banner is
// shown, a strip at the bottom of the screen in the banner's backdrop colour;
// while a full-screen ad (interstitial or rewarded) is up, a placeholder over
// the whole game with a close control. The full-screen ad takes the pointer:
// a press released on the close control closes it, anywhere else on it is a
// click on the ad.
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/local/local_ads.h"
#include "platform/sdl/sdl_renderer.h"

namespace platform {

class AdPlaceholder {
 public:
  /// Follows `ads`' events; `ads` must outlive this.
  explicit AdPlaceholder(LocalAdMediation& ads);

  /// The boxes to draw for a screen of `size` pixels (appended to `out`).
  void Layout(Vec2 size, std::vector<OverlayBox>& out) const;
  /// A full-screen ad is up: the pointer is the ad's, not the game's.
  bool covering() const { return covering_; }
  bool bannerShown() const;
  /// A press ended at `screen` (pixels) while covering: the close control
  /// closes the ad, the rest of it is a click on the ad.
  void Release(Vec2 screen, Vec2 size);

  /// The banner's height on a screen of `size`: a 360 x 56 strip scaled to
  /// the width of a 9:16 screen that fits.
  static float BannerHeight(Vec2 size);
  /// The close control of a full-screen ad, at the top right.
  static Rect CloseControl(Vec2 size);

 private:
  LocalAdMediation& ads_;
  Subscriptions subscriptions_;
  std::string banner_;  // the banner's ad unit, once one loaded (the id may be empty)
  bool bannerLoaded_ = false;
  bool covering_ = false;
  bool rewarded_ = false;
};

}  // namespace platform

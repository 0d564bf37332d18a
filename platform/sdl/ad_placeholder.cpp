/*
 * Turns the ad service's events into a few flags, and those flags into overlay boxes and pointer
 * handling. The subscriptions made in the constructor record the loaded banner and whether a
 * full-screen ad is up; Layout reads that state each time it builds boxes, and Release passes
 * presses back to the service. Coordinates have their origin at the bottom left, with y growing
 * upwards.
 */
#include "platform/sdl/ad_placeholder.h"

#include <algorithm>

namespace platform {
namespace {
constexpr Color kShade{0.06f, 0.07f, 0.12f, 0.97f};
constexpr Color kCard{0.93f, 0.94f, 0.97f, 1};
constexpr Color kCardText{0.20f, 0.23f, 0.33f, 1};
constexpr Color kBannerText{0.35f, 0.38f, 0.45f, 1};
constexpr Color kClose{1.0f, 0.36f, 0.36f, 1};
}  // namespace

AdPlaceholder::AdPlaceholder(LocalAdMediation& ads) : ads_(ads) {
  // The handlers capture `this`, so the object must stay at the same address while they are
  // subscribed.
  Subscriptions& s = subscriptions_;
  s.Add(ads.OnBannerLoaded, [this](const std::string& unit) {
    banner_ = unit;
    bannerLoaded_ = true;
  });
  auto up = [this](bool rewarded) {
    covering_ = true;
    rewarded_ = rewarded;
  };
  auto down = [this] { covering_ = false; };
  s.Add(ads.OnInterstitialDisplayed, [up](const std::string&) { up(false); });
  s.Add(ads.OnRewardedDisplayed, [up](const std::string&) { up(true); });
  s.Add(ads.OnInterstitialHidden, [down](const std::string&) { down(); });
  s.Add(ads.OnRewardedHidden, [down](const std::string&) { down(); });
  // A failed display also uncovers the screen, so the pointer goes back to the game.
  s.Add(ads.OnInterstitialDisplayFailed, [down](const std::string&, const AdError&) { down(); });
  s.Add(ads.OnRewardedDisplayFailed, [down](const std::string&, const AdError&) { down(); });
}

// The flag is tested first, so the service is not asked about a unit before one has loaded.
bool AdPlaceholder::bannerShown() const { return bannerLoaded_ && ads_.BannerShown(banner_); }

// A 1080 x 1920 screen gives 1080 * 56 / 360 = 168 pixels. At 1536 x 2048 the width counts as 2048
// * 9 / 16 = 1152, giving about 179 rather than 239.
float AdPlaceholder::BannerHeight(Vec2 size) {
  // As on a phone held upright: a wider screen (a tablet) gets no taller a banner.
  return std::max(1.0f, std::min(size.x, size.y * 9 / 16) * 56 / 360);
}

Rect AdPlaceholder::CloseControl(Vec2 size) {
  // At least 44 pixels a side, so it can still be hit on a small screen; a 1080-wide portrait
  // screen gives 118.8. Layout and Release both take the rectangle from here, so the drawn control
  // and the pressed area agree.
  const float side = std::max(44.0f, std::min(size.x, size.y) * 0.11f);
  const float margin = side * 0.35f;
  return {size.x - margin - side, size.y - margin - side, side, side};
}

void AdPlaceholder::Layout(Vec2 size, std::vector<OverlayBox>& out) const {
  const float unit = std::min(size.x, size.y * 9 / 16) / 540;  // pixels per unit of a 540 x 960 screen
  if (bannerShown() && !covering_) {
    Color back = ads_.BannerBackground(banner_);
    // A backdrop with no alpha counts as unset and becomes white.
    if (back.a <= 0) back = Color::White();
    const float h = BannerHeight(size);
    out.push_back({Rect{0, 0, size.x, h}, "", back, 0.25f * unit, "", 0, {}});
    out.push_back({Rect{size.x * 0.5f - 130 * unit, h * 0.5f - 22 * unit, 260 * unit, 44 * unit}, "", {0, 0, 0, 0.06f},
                   0.5f * unit, "Advertisement", 24 * unit, kBannerText});
  }
  if (!covering_) return;
  // Boxes are appended from back to front: shade, card, texts, then the close control.
  out.push_back({Rect{0, 0, size.x, size.y}, "", kShade, 0, "", 0, {}});
  // The height is capped both by the screen and by the card's own width, so a tall narrow screen
  // does not stretch it. At 1080 x 1920 the card is 864 wide and min(864, 1036.8) = 864 high.
  const float w = size.x * 0.8f, h = std::min(size.y * 0.45f, w * 1.2f);
  const Rect card{(size.x - w) / 2, (size.y - h) / 2, w, h};
  out.push_back({card, "panel", kCard, unit, "", 0, {}});
  out.push_back({Rect{card.x, card.y + h * 0.55f, w, h * 0.25f}, "", Color::Clear(), 1,
                 rewarded_ ? "Rewarded ad" : "Advertisement", 40 * unit, kCardText});
  out.push_back({Rect{card.x, card.y + h * 0.25f, w, h * 0.2f}, "", Color::Clear(), 1, "Close it to go back to the game",
                 24 * unit, kCardText});
  out.push_back({CloseControl(size), "close", kClose, 1, "", 0, {}});
}

void AdPlaceholder::Release(Vec2 screen, Vec2 size) {
  if (!covering_) return;
  // covering_ is left alone here; it is cleared by the service's hidden or display-failed events.
  if (CloseControl(size).Contains(screen)) ads_.CloseShownAd();
  else ads_.ClickShownAd();
}

}  // namespace platform

#include "platform/local/local_ads.h"

namespace platform {
namespace {
// Error codes of this service; callers do not inspect them.
const AdError kNotInitialized{-1, "the service is not initialised"};
const AdError kNoFill{204, "no fill"};
const AdError kNotReady{-2, "no ad is loaded, or another ad is on screen"};
const AdError kDisplayFailed{-3, "the ad failed to display"};
const AdReward kReward{"reward", 1};
// A banner that got no ad tries again after this many seconds.
constexpr float kBannerRetrySeconds = 30;
}  // namespace

LocalAdMediation::LocalAdMediation(DeferredCalls& calls, const LocalAdSettings& settings)
    : calls_(calls), settings_(settings), rng_(settings.seed) {}

void LocalAdMediation::Initialize() {
  if (initializing_ || initialized_) return;
  initializing_ = true;
  calls_.Post(settings_.initDelay, [this] {
    initialized_ = true;
    OnSdkInitialized.Raise();
  });
}

LocalAdMediation::AdState LocalAdMediation::State(Kind kind, const std::string& adUnitId) const {
  const auto it = ads_.find({kind, adUnitId});
  return it == ads_.end() ? AdState::None : it->second.state;
}

int LocalAdMediation::LoadRequests(const std::string& adUnitId) const {
  int n = 0;
  for (const auto& [key, ad] : ads_)
    if (key.second == adUnitId) n += ad.loadRequests;
  return n;
}

void LocalAdMediation::Load(Kind kind, const std::string& adUnitId) {
  FullscreenAd& ad = Ad(kind, adUnitId);
  ++ad.loadRequests;
  if (ad.state != AdState::None) return;  // already loading, loaded or on screen
  auto& failed = kind == Kind::Interstitial ? OnInterstitialLoadFailed : OnRewardedLoadFailed;
  if (!initialized_) {
    calls_.Post(0, [&failed, adUnitId] { failed.Raise(adUnitId, kNotInitialized); });
    return;
  }
  ad.state = AdState::Loading;
  calls_.Post(settings_.loadLatency, [this, kind, adUnitId, &failed] {
    FullscreenAd& a = Ad(kind, adUnitId);
    if (a.state != AdState::Loading) return;
    if (Chance(settings_.fillRate)) {
      a.state = AdState::Ready;
      (kind == Kind::Interstitial ? OnInterstitialLoaded : OnRewardedLoaded).Raise(adUnitId);
    } else {
      a.state = AdState::None;
      failed.Raise(adUnitId, kNoFill);
    }
  });
}

void LocalAdMediation::Show(Kind kind, const std::string& adUnitId) {
  const bool interstitial = kind == Kind::Interstitial;
  auto& displayFailed = interstitial ? OnInterstitialDisplayFailed : OnRewardedDisplayFailed;
  FullscreenAd& ad = Ad(kind, adUnitId);
  if (onScreen_ || ad.state != AdState::Ready) {
    calls_.Post(0, [&displayFailed, adUnitId] { displayFailed.Raise(adUnitId, kNotReady); });
    return;
  }
  if (Chance(settings_.displayFailureRate)) {
    ad.state = AdState::None;  // the ad is used up
    calls_.Post(0, [&displayFailed, adUnitId] { displayFailed.Raise(adUnitId, kDisplayFailed); });
    return;
  }
  ad.state = AdState::Showing;
  ad.showing = ++shows_;
  onScreen_ = true;
  onScreenKind_ = kind;
  onScreenUnit_ = adUnitId;
  calls_.Post(0, [this, interstitial, adUnitId] {
    if (interstitial) {
      OnInterstitialDisplayed.Raise(adUnitId);
    } else {
      OnRewardedDisplayed.Raise(adUnitId);
      OnRewardedRevenuePaid.Raise(adUnitId);
    }
  });
  if (settings_.shownDuration >= 0)
    calls_.Post(settings_.shownDuration, [this, kind, adUnitId, show = ad.showing] { Close(kind, adUnitId, show); });
}

void LocalAdMediation::Close(Kind kind, const std::string& adUnitId, unsigned show) {
  FullscreenAd& ad = Ad(kind, adUnitId);
  if (ad.state != AdState::Showing || ad.showing != show) return;  // closed already
  ad.state = AdState::None;
  onScreen_ = false;
  if (kind == Kind::Interstitial) {
    OnInterstitialHidden.Raise(adUnitId);
  } else {
    OnRewardedReceivedReward.Raise(adUnitId, kReward);
    OnRewardedHidden.Raise(adUnitId);
  }
}

void LocalAdMediation::CloseShownAd() {
  if (!onScreen_) return;
  calls_.Post(0, [this, kind = onScreenKind_, unit = onScreenUnit_, show = Ad(onScreenKind_, onScreenUnit_).showing] {
    Close(kind, unit, show);
  });
}

void LocalAdMediation::ClickShownAd() {
  if (!onScreen_) return;
  auto& clicked = onScreenKind_ == Kind::Interstitial ? OnInterstitialClicked : OnRewardedClicked;
  calls_.Post(0, [&clicked, unit = onScreenUnit_] { clicked.Raise(unit); });
}

void LocalAdMediation::CreateBanner(const std::string& adUnitId, BannerPosition /*position*/) {
  Banner& b = banners_[adUnitId];
  if (b.created) return;
  b.created = true;
  LoadBanner(adUnitId);
}

void LocalAdMediation::LoadBanner(const std::string& adUnitId) {
  calls_.Post(settings_.loadLatency, [this, adUnitId] {
    if (initialized_ && Chance(settings_.fillRate)) {
      banners_[adUnitId].loaded = true;
      OnBannerLoaded.Raise(adUnitId);
    } else {
      calls_.Post(kBannerRetrySeconds, [this, adUnitId] { LoadBanner(adUnitId); });
    }
  });
}

void LocalAdMediation::SetBannerBackgroundColor(const std::string& adUnitId, Color color) {
  banners_[adUnitId].background = color;
}

void LocalAdMediation::ShowBanner(const std::string& adUnitId) {
  Banner& b = banners_[adUnitId];
  b.shown = b.loaded;
}

bool LocalAdMediation::BannerShown(const std::string& adUnitId) const {
  const auto it = banners_.find(adUnitId);
  return it != banners_.end() && it->second.shown;
}

Color LocalAdMediation::BannerBackground(const std::string& adUnitId) const {
  const auto it = banners_.find(adUnitId);
  return it == banners_.end() ? Color::Clear() : it->second.background;
}

}  // namespace platform

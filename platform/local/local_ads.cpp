/*
 * Plays out the life of full-screen ads and banners in memory. Public calls check and change state
 * at once, while events are raised only from callbacks posted to the shared DeferredCalls, so no
 * caller gets an event inside its own call. A full-screen unit goes from None through Loading and
 * Ready to Showing and back, and one onScreen_ flag covers both kinds. Posted callbacks hold this
 * service and pointers to its map entries, so it must still exist when they run.
 */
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

// The seed is read here only; changing it later through settings() does not restart the draws.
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

// Map entries stay at their address as others are added, which the posted callbacks rely on;
// erasing a unit would leave them dangling.
LocalAdMediation::Unit& LocalAdMediation::Ad(Kind kind, const std::string& adUnitId) {
  return *ads_[static_cast<int>(kind)].try_emplace(adUnitId).first;
}

LocalAdMediation::AdState LocalAdMediation::State(Kind kind, const std::string& adUnitId) const {
  const auto& ads = ads_[static_cast<int>(kind)];
  const auto it = ads.find(adUnitId);
  return it == ads.end() ? AdState::None : it->second.state;
}

int LocalAdMediation::LoadRequests(const std::string& adUnitId) const {
  int n = 0;
  for (const auto& ads : ads_)
    if (const auto it = ads.find(adUnitId); it != ads.end()) n += it->second.loadRequests;
  return n;
}

void LocalAdMediation::Load(Kind kind, const std::string& adUnitId) {
  Unit& unit = Ad(kind, adUnitId);
  FullscreenAd& ad = unit.second;
  const std::string* id = &unit.first;
  ++ad.loadRequests;
  if (ad.state != AdState::None) return;  // already loading, loaded or on screen
  auto& failed = kind == Kind::Interstitial ? OnInterstitialLoadFailed : OnRewardedLoadFailed;
  if (!initialized_) {
    // The state stays None, so a load made after initialisation still goes through.
    calls_.Post(0, [&failed, id] { failed.Raise(*id, kNotInitialized); });
    return;
  }
  ad.state = AdState::Loading;
  calls_.Post(settings_.loadLatency, [this, kind, &ad, id, &failed] {
    if (ad.state != AdState::Loading) return;
    // The fill rate is read when the answer is due, so a change made during loading counts.
    if (Chance(FillRate())) {
      ad.state = AdState::Ready;
      (kind == Kind::Interstitial ? OnInterstitialLoaded : OnRewardedLoaded).Raise(*id);
    } else {
      // Set before the event, so that a handler can call Load again at once instead of being
      // ignored as already loading.
      ad.state = AdState::None;
      failed.Raise(*id, kNoFill);
    }
  });
}

void LocalAdMediation::Show(Kind kind, const std::string& adUnitId) {
  const bool interstitial = kind == Kind::Interstitial;
  auto& displayFailed = interstitial ? OnInterstitialDisplayFailed : OnRewardedDisplayFailed;
  Unit& unit = Ad(kind, adUnitId);
  FullscreenAd& ad = unit.second;
  const std::string* id = &unit.first;
  // A refused show makes no draw and leaves a Ready ad Ready for a later try.
  if (onScreen_ || ad.state != AdState::Ready) {
    calls_.Post(0, [&displayFailed, id] { displayFailed.Raise(*id, kNotReady); });
    return;
  }
  if (Chance(settings_.displayFailureRate)) {
    ad.state = AdState::None;  // the ad is used up
    calls_.Post(0, [&displayFailed, id] { displayFailed.Raise(*id, kDisplayFailed); });
    return;
  }
  ad.state = AdState::Showing;
  // Example: show 1 is closed by hand and the unit is shown again as show 2; the auto-close left
  // from show 1 finds 2, not 1, and does nothing.
  ad.showing = ++shows_;
  onScreen_ = true;
  onScreenKind_ = kind;
  onScreenUnit_ = id;
  // Posted before any close, so even with a shown duration of 0 displayed comes before hidden.
  calls_.Post(0, [this, interstitial, id] {
    if (interstitial) {
      OnInterstitialDisplayed.Raise(*id);
    } else {
      OnRewardedDisplayed.Raise(*id);
      OnRewardedRevenuePaid.Raise(*id);
    }
  });
  if (settings_.shownDuration >= 0)
    calls_.Post(settings_.shownDuration, [this, kind, id, show = ad.showing] { Close(kind, *id, show); });
}

void LocalAdMediation::Close(Kind kind, const std::string& adUnitId, unsigned show) {
  FullscreenAd& ad = Ad(kind, adUnitId).second;
  if (ad.state != AdState::Showing || ad.showing != show) return;  // closed already
  // The screen is freed before the events, so their handlers can load or show the next ad.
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
  // The show number is taken now, so a second request for the same show finds it closed.
  calls_.Post(0, [this, kind = onScreenKind_, id = onScreenUnit_, show = Ad(onScreenKind_, *onScreenUnit_).second.showing] {
    Close(kind, *id, show);
  });
}

void LocalAdMediation::ClickShownAd() {
  if (!onScreen_) return;
  auto& clicked = onScreenKind_ == Kind::Interstitial ? OnInterstitialClicked : OnRewardedClicked;
  calls_.Post(0, [&clicked, id = onScreenUnit_] { clicked.Raise(*id); });
}

void LocalAdMediation::CreateBanner(const std::string& adUnitId, BannerPosition /*position*/) {
  Banner& b = banners_[adUnitId];
  if (b.created) return;
  b.created = true;
  LoadBanner(adUnitId);
}

// Keeps trying until an ad comes, without a failure event. With a latency of 1 s, a miss at 1 s
// starts the next try at 31 s, answered at 32 s. Before initialisation a try misses without a
// draw.
void LocalAdMediation::LoadBanner(const std::string& adUnitId) {
  auto& [id, banner] = *banners_.try_emplace(adUnitId).first;
  calls_.Post(settings_.loadLatency, [this, id = &id, banner = &banner] {
    if (initialized_ && Chance(FillRate())) {
      banner->loaded = true;
      OnBannerLoaded.Raise(*id);
    } else {
      calls_.Post(kBannerRetrySeconds, [this, id] { LoadBanner(*id); });
    }
  });
}

void LocalAdMediation::SetBannerBackgroundColor(const std::string& adUnitId, Color color) {
  // May come before CreateBanner: the entry made here is not marked created, so the banner still
  // loads later.
  banners_[adUnitId].background = color;
}

void LocalAdMediation::ShowBanner(const std::string& adUnitId) {
  Banner& b = banners_[adUnitId];
  // A call before the load is not remembered; it must be repeated once the banner has loaded.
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

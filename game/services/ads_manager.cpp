/*
 * Connects the mediation service's events to handlers that keep ads loaded and pass the outcome on
 * to the game. SetUp subscribes and starts the service; its initialised event then creates the
 * banner and requests the first interstitial and rewarded ad. After that each format runs its own
 * cycle: a load failure schedules another attempt, and a hidden or undisplayable ad leads to a new
 * load.
 */
#include "game/services/ads_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace game {

using platform::AdError;
using platform::AdReward;
using Unit = const std::string&;

platform::AdMediation* AdsManager::Service() const { return engine().Service<platform::AdMediation>(); }

// Gives 2 s after the first failure, 8 s after the third and 64 s from the sixth on; the cap keeps
// the wait from growing further.
float AdsManager::RetryDelay(int attempt) { return std::exp2(static_cast<float>(std::min(6, attempt))); }

void AdsManager::SetUp() {
  platform::AdMediation* ads = Service();
  if (!ads) {
    platform::Log::Warning("No ad mediation service: the game stays on its loading screen");
    return;
  }
  // Drops earlier subscriptions, so a repeated SetUp does not make each handler run twice.
  subscriptions_.Clear();
  platform::Subscriptions& s = subscriptions_;
  s.Add(ads->OnBannerLoaded, [this](Unit unit) { OnBannerAdLoadedEvent(unit); });
  s.Add(ads->OnInterstitialLoaded, [this](Unit) { OnInterstitialLoadedEvent(); });
  s.Add(ads->OnInterstitialLoadFailed, [this](Unit, const AdError&) { OnInterstitialLoadFailedEvent(); });
  s.Add(ads->OnInterstitialDisplayed, [this](Unit) { OnInterstitialDisplayedEvent(); });
  s.Add(ads->OnInterstitialClicked, [this](Unit) { OnInterstitialClickedEvent(); });
  s.Add(ads->OnInterstitialHidden, [this](Unit) { OnInterstitialHiddenEvent(); });
  s.Add(ads->OnInterstitialDisplayFailed, [this](Unit, const AdError&) { OnInterstitialAdFailedToDisplayEvent(); });
  s.Add(ads->OnRewardedLoaded, [this](Unit) { OnRewardedAdLoadedEvent(); });
  s.Add(ads->OnRewardedLoadFailed, [this](Unit, const AdError&) { OnRewardedAdLoadFailedEvent(); });
  s.Add(ads->OnRewardedDisplayed, [this](Unit) { OnRewardedAdDisplayedEvent(); });
  s.Add(ads->OnRewardedClicked, [this](Unit) { OnRewardedAdClickedEvent(); });
  s.Add(ads->OnRewardedRevenuePaid, [this](Unit) { OnRewardedAdRevenuePaidEvent(); });
  s.Add(ads->OnRewardedHidden, [this](Unit) { OnRewardedAdHiddenEvent(); });
  s.Add(ads->OnRewardedDisplayFailed, [this](Unit, const AdError&) { OnRewardedAdFailedToDisplayEvent(); });
  s.Add(ads->OnRewardedReceivedReward, [this](Unit, const AdReward&) { OnRewardedAdReceivedRewardEvent(); });
  s.Add(ads->OnSdkInitialized, [this] { OnSdkInitialized(); });
  ads->SetSdkKey(AdSDKKey);
  // Comes after the subscriptions and the key, so an event raised while the service starts still
  // finds its handler.
  ads->Initialize();
}

void AdsManager::OnSdkInitialized() {
  OnSdkInitializedEvent(engine()).Raise();
  InitializeBannerAds();
  LoadInterstitial();
  LoadRewardedAd();
}

void AdsManager::InitializeBannerAds() {
  if (platform::AdMediation* ads = Service()) {
    ads->CreateBanner(bannerAdUnitId, platform::BannerPosition::BottomCenter);
    ads->SetBannerBackgroundColor(bannerAdUnitId, platform::Color::White());
  }
}

void AdsManager::OnBannerAdLoadedEvent(const std::string& adUnitId) {
  if (platform::AdMediation* ads = Service()) ads->ShowBanner(adUnitId);
}

void AdsManager::LoadInterstitial() {
  if (platform::AdMediation* ads = Service()) ads->LoadInterstitial(interstitialAdUnitId);
}

// A success ends the run of failures, so the next failure waits 2 s again.
void AdsManager::OnInterstitialLoadedEvent() { interstitialRetryAttempt = 0; }

void AdsManager::OnInterstitialLoadFailedEvent() {
  ++interstitialRetryAttempt;
  // The attempt is counted before the delay is computed, so the first retry uses 1, not 0.
  Invoke([this] { LoadInterstitial(); }, RetryDelay(interstitialRetryAttempt));
}

void AdsManager::OnInterstitialHiddenEvent() {
  // The next ad is requested before the listeners are told, so loading is already under way when
  // they react.
  LoadInterstitial();
  OnInterstitialClosed(engine()).Raise();
}

void AdsManager::OnInterstitialAdFailedToDisplayEvent() {
  LoadInterstitial();
  // Opened was raised before the show; closing it gives back what its
  // listeners silenced (music, haptics).
  OnInterstitialClosed(engine()).Raise();
}

bool AdsManager::TryShowInterstitial() {
  platform::AdMediation* ads = Service();
  // Checked before Opened is raised: listeners must not be silenced for an ad that is not shown,
  // as no Closed would follow to restore them.
  if (!ads || !ads->IsInterstitialReady(interstitialAdUnitId)) return false;
  OnInterstitialOpened(engine()).Raise();
  ads->ShowInterstitial(interstitialAdUnitId);
  return true;
}

void AdsManager::LoadRewardedAd() {
  if (platform::AdMediation* ads = Service()) ads->LoadRewarded(rewardAdUnitId);
}

bool AdsManager::IsRewardedAdReady() const {
  const platform::AdMediation* ads = Service();
  return ads && ads->IsRewardedReady(rewardAdUnitId);
}

void AdsManager::ShowRewardedAd(int rvTag) {
  if (!IsRewardedAdReady()) return;
  // Stored before the show because the reward arrives later, in a separate event that reads this
  // one field. A call with no ad ready leaves the earlier tag in place.
  RewardVideoTag = rvTag;
  // Service() needs no null check here, since IsRewardedAdReady has just found it.
  Service()->ShowRewarded(rewardAdUnitId);
}

void AdsManager::OnRewardedAdLoadedEvent() { rewardRetryAttempt = 0; }

void AdsManager::OnRewardedAdLoadFailedEvent() {
  ++rewardRetryAttempt;
  Invoke([this] { LoadRewardedAd(); }, RetryDelay(rewardRetryAttempt));
}

// Hiding the ad grants nothing; the reward has its own event, so closing early only triggers the
// reload.
void AdsManager::OnRewardedAdHiddenEvent() { LoadRewardedAd(); }

void AdsManager::OnRewardedAdFailedToDisplayEvent() { LoadRewardedAd(); }

void AdsManager::OnRewardedAdReceivedRewardEvent() { OnRewardAdReceivedReward(engine()).Raise(RewardVideoTag); }

}  // namespace game

#pragma once
// The game's facade over the ad mediation service: starts it, keeps a banner
// up and one interstitial and one rewarded ad loaded (reloading with back-off
// after failures), shows the interstitial on request, and tells the game
// through four class-level events.
#include <string>

#include "game/flow/nimbus_singleton.h"
#include "platform/core/event.h"
#include "platform/services/ads.h"

namespace game {

class AdsManager : public NimbusSingleton<AdsManager> {
 public:
  static constexpr const char* kTypeName = "AdsManager";

  platform::Ref<platform::GameObject> BannerBGGO;  // scene content, left as authored
  int RewardVideoTag = -1;
  int interstitialRetryAttempt = 0;
  int rewardRetryAttempt = 0;
  std::string bannerAdUnitId;
  std::string interstitialAdUnitId;
  std::string rewardAdUnitId;

  /// The account key given to the service at start-up (configuration); each
  /// game's own, as games side by side in one process may be set up apart.
  std::string AdSDKKey;
  // The class-level events, one set per engine: games side by side in one
  // process each hear their own facade only.
  /// The service has finished initialising.
  static platform::Event<>& OnSdkInitializedEvent(platform::Engine& e) { return e.Local<Events>().sdkInitialized; }
  /// Just before an interstitial is shown.
  static platform::Event<>& OnInterstitialOpened(platform::Engine& e) { return e.Local<Events>().interstitialOpened; }
  /// After a shown interstitial closed, or failed to display.
  static platform::Event<>& OnInterstitialClosed(platform::Engine& e) { return e.Local<Events>().interstitialClosed; }
  /// A rewarded ad granted its reward; carries the tag it was shown with.
  static platform::Event<int>& OnRewardAdReceivedReward(platform::Engine& e) { return e.Local<Events>().rewardReceived; }

  /// Hooks the service's events and starts it. Called once, at start-up.
  void SetUp();
  /// Shows the loaded interstitial; false (and nothing else) when none is ready.
  bool TryShowInterstitial();
  void InitializeBannerAds();
  void LoadInterstitial();
  void LoadRewardedAd();
  bool IsRewardedAdReady() const;
  /// Shows the loaded rewarded ad, remembering `rvTag` for its reward event.
  void ShowRewardedAd(int rvTag);

  // Handlers of the service's events.
  void OnBannerAdLoadedEvent(const std::string& adUnitId);
  void OnInterstitialLoadedEvent();
  void OnInterstitialLoadFailedEvent();
  void OnInterstitialDisplayedEvent() {}
  void OnInterstitialClickedEvent() {}
  void OnInterstitialHiddenEvent();
  void OnInterstitialAdFailedToDisplayEvent();
  void OnRewardedAdLoadedEvent();
  void OnRewardedAdLoadFailedEvent();
  void OnRewardedAdDisplayedEvent() {}
  void OnRewardedAdClickedEvent() {}
  void OnRewardedAdRevenuePaidEvent() {}
  void OnRewardedAdHiddenEvent();
  void OnRewardedAdFailedToDisplayEvent();
  void OnRewardedAdReceivedRewardEvent();

  /// Seconds before the reload after the `attempt`-th failure in a row: 2^min(6, attempt).
  static float RetryDelay(int attempt);

 protected:
  void OnDestroy() override { subscriptions_.Clear(); }

 private:
  struct Events {
    platform::Event<> sdkInitialized, interstitialOpened, interstitialClosed;
    platform::Event<int> rewardReceived;
  };
  void OnSdkInitialized();
  platform::AdMediation* Service() const;

  platform::Subscriptions subscriptions_;
};

}  // namespace game

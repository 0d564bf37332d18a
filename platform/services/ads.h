#pragma once
// The ad mediation service: what the game asks of an ads SDK. An adapter for a
// real SDK implements this; platform/local/ has an offline one.
//
// Every event is raised on the frame loop (main thread), never from inside the
// call that caused it: a request made in one frame is answered on a later one.
#include <string>

#include "platform/core/event.h"
#include "platform/core/math.h"

namespace platform {

enum class BannerPosition { BottomCenter };

/// Why a load or a display failed; the game does not inspect it.
struct AdError {
  int code = 0;
  std::string message;
};

/// What a rewarded ad grants.
struct AdReward {
  std::string label;
  int amount = 0;
};

class AdMediation {
 public:
  virtual ~AdMediation() = default;

  /// Must precede Initialize. Never logged.
  virtual void SetSdkKey(const std::string& key) = 0;
  /// Starts the service; OnSdkInitialized follows once.
  virtual void Initialize() = 0;

  /// Creates the banner; every load of it raises OnBannerLoaded.
  virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;
  virtual void SetBannerBackgroundColor(const std::string& adUnitId, Color color) = 0;
  virtual void ShowBanner(const std::string& adUnitId) = 0;

  /// Ends in OnInterstitialLoaded or OnInterstitialLoadFailed.
  virtual void LoadInterstitial(const std::string& adUnitId) = 0;
  virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
  /// Ends in OnInterstitialHidden once closed, or OnInterstitialDisplayFailed.
  virtual void ShowInterstitial(const std::string& adUnitId) = 0;

  /// Ends in OnRewardedLoaded or OnRewardedLoadFailed.
  virtual void LoadRewarded(const std::string& adUnitId) = 0;
  virtual bool IsRewardedReady(const std::string& adUnitId) const = 0;
  /// May raise OnRewardedReceivedReward, then OnRewardedHidden; or OnRewardedDisplayFailed.
  virtual void ShowRewarded(const std::string& adUnitId) = 0;

  Event<> OnSdkInitialized;
  Event<const std::string&> OnBannerLoaded;

  Event<const std::string&> OnInterstitialLoaded;
  Event<const std::string&, const AdError&> OnInterstitialLoadFailed;
  Event<const std::string&> OnInterstitialDisplayed;
  Event<const std::string&> OnInterstitialClicked;
  Event<const std::string&> OnInterstitialHidden;
  Event<const std::string&, const AdError&> OnInterstitialDisplayFailed;

  Event<const std::string&> OnRewardedLoaded;
  Event<const std::string&, const AdError&> OnRewardedLoadFailed;
  Event<const std::string&> OnRewardedDisplayed;
  Event<const std::string&> OnRewardedClicked;
  Event<const std::string&> OnRewardedRevenuePaid;
  Event<const std::string&> OnRewardedHidden;
  Event<const std::string&, const AdError&> OnRewardedDisplayFailed;
  Event<const std::string&, const AdReward&> OnRewardedReceivedReward;
};

}  // namespace platform

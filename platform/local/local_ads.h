#pragma once
// The offline ad mediation service: no network, no real ads, but the whole life
// of them: a delayed start, loads that fill or not, shows that may fail, ads
// that stay up and close, rewards. Unless its placeholders are on, it has
// nothing to show: every load ends without a fill, as with a real SDK that
// has no ad for this device. Its draws come from a generator of its own,
// seeded from its settings, so ads never change the game's shared sequence.
#include <map>
#include <string>

#include "platform/core/random.h"
#include "platform/local/deferred_calls.h"
#include "platform/services/ads.h"
#include "platform/services/service_config.h"

namespace platform {

class LocalAdMediation final : public AdMediation {
 public:
  /// Where one full-screen ad unit (interstitial or rewarded) stands.
  enum class AdState { None, Loading, Ready, Showing };

  /// Answers through `calls`, which must outlive this service.
  LocalAdMediation(DeferredCalls& calls, const LocalAdSettings& settings);

  void SetSdkKey(const std::string& key) override { sdkKey_ = key; }
  void Initialize() override;
  void CreateBanner(const std::string& adUnitId, BannerPosition position) override;
  void SetBannerBackgroundColor(const std::string& adUnitId, Color color) override;
  void ShowBanner(const std::string& adUnitId) override;
  void LoadInterstitial(const std::string& adUnitId) override { Load(Kind::Interstitial, adUnitId); }
  bool IsInterstitialReady(const std::string& adUnitId) const override {
    return State(Kind::Interstitial, adUnitId) == AdState::Ready;
  }
  void ShowInterstitial(const std::string& adUnitId) override { Show(Kind::Interstitial, adUnitId); }
  void LoadRewarded(const std::string& adUnitId) override { Load(Kind::Rewarded, adUnitId); }
  bool IsRewardedReady(const std::string& adUnitId) const override {
    return State(Kind::Rewarded, adUnitId) == AdState::Ready;
  }
  void ShowRewarded(const std::string& adUnitId) override { Show(Kind::Rewarded, adUnitId); }

  /// Read when used, so changes apply to the next request.
  LocalAdSettings& settings() { return settings_; }

  /// Closes the ad on screen now, as its close control would (the window's
  /// placeholder; ads with a negative shown duration wait for this).
  void CloseShownAd();
  /// Reports a click on the ad on screen.
  void ClickShownAd();

  bool initialized() const { return initialized_; }
  bool hasSdkKey() const { return !sdkKey_.empty(); }
  const std::string& sdkKey() const { return sdkKey_; }
  AdState InterstitialState(const std::string& adUnitId) const { return State(Kind::Interstitial, adUnitId); }
  AdState RewardedState(const std::string& adUnitId) const { return State(Kind::Rewarded, adUnitId); }
  /// Load requests received for a full-screen unit (interstitial or rewarded).
  int LoadRequests(const std::string& adUnitId) const;
  /// Whether the banner of `adUnitId` is on screen, and its backdrop colour.
  bool BannerShown(const std::string& adUnitId) const;
  Color BannerBackground(const std::string& adUnitId) const;

 private:
  enum class Kind { Interstitial, Rewarded };
  struct FullscreenAd {
    AdState state = AdState::None;
    int loadRequests = 0;
    unsigned showing = 0;  // number of the current show, to tell a stale auto-close
  };
  struct Banner {
    bool created = false;
    bool loaded = false;
    bool shown = false;
    Color background = Color::Clear();
  };

  // Units are kept by their id, which lives as long as this service: the
  // answers posted for later point to it rather than copy it.
  using Unit = std::pair<const std::string, FullscreenAd>;
  /// The unit of `kind` and `adUnitId`, made on first use.
  Unit& Ad(Kind kind, const std::string& adUnitId);
  AdState State(Kind kind, const std::string& adUnitId) const;
  void Load(Kind kind, const std::string& adUnitId);
  void Show(Kind kind, const std::string& adUnitId);
  void LoadBanner(const std::string& adUnitId);
  /// Ends the show of the ad on screen: reward (rewarded), then hidden.
  void Close(Kind kind, const std::string& adUnitId, unsigned show);
  /// The share of loads that get an ad: none without placeholders.
  float FillRate() const { return settings_.placeholders ? settings_.fillRate : 0; }
  /// True with probability `p`, from this service's own generator; one draw
  /// whatever `p` is, so changing a rate leaves later draws in step.
  bool Chance(float p) {
    const float u = rng_.Float(0, 1);
    return p >= 1 || u < p;
  }

  DeferredCalls& calls_;
  LocalAdSettings settings_;
  Random rng_;
  std::string sdkKey_;
  bool initializing_ = false;
  bool initialized_ = false;
  std::map<std::string, FullscreenAd> ads_[2];  // by Kind
  std::map<std::string, Banner> banners_;
  // The full-screen ad on screen, if any.
  bool onScreen_ = false;
  Kind onScreenKind_ = Kind::Interstitial;
  const std::string* onScreenUnit_ = nullptr;
  unsigned shows_ = 0;
};

}  // namespace platform

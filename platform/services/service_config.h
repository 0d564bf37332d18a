#pragma once
// Module services (platform/services/): the interfaces of the outside
// services (ads, analytics, social SDK, store review, web request) and their
// configuration. It may use core.
//
// Configuration of the outside services: the publisher's ad account, the
// connectivity check page, and how the offline ad service behaves.
//
// Read from `services.conf` in the data folder, one `name = value` a line, `#`
// starting a comment:
//   ad_sdk_key                  86 letters, digits and two hyphens
//   ad_unit_banner              16 lower-case hex digits (also _interstitial, _rewarded)
//   connectivity_check_url      http or https address of the review prompt's
//                               connectivity check; none (the default): no
//                               request is made and the check counts as offline
//   local_ads_placeholders      on: the offline service fills its ads with
//                               placeholders; off (the default): it has none
//   local_ads_init_delay        seconds before the offline ad service is ready
//                               (0 to kMaxLocalAdsInitDelay, default 0)
//   local_ads_fill_rate         0..1, share of loads that get an ad
//   local_ads_load_latency      seconds a load takes
//   local_ads_display_failure_rate  0..1, share of shows that fail
//   local_ads_shown_duration    seconds a shown ad stays up; negative: until closed
//   local_ads_seed              seed of the offline service's own generator
// A missing or malformed value gets one log line and its default; the values
// themselves are never written to the log.
#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

namespace platform {

/// How the offline ad mediation service behaves. Times are unscaled seconds.
struct LocalAdSettings {
  /// Off: every load gets no fill, as with an SDK that has nothing to show.
  bool placeholders = false;
  float initDelay = 0;
  float fillRate = 1.0f;
  float loadLatency = 0.5f;
  float displayFailureRate = 0.0f;
  float shownDuration = 3.0f;
  int seed = 1;
};

struct ServiceConfig {
  std::string adSdkKey;
  std::string bannerAdUnitId;
  std::string interstitialAdUnitId;
  std::string rewardedAdUnitId;
  std::string connectivityCheckUrl;  // empty: no check is made
  LocalAdSettings localAds;
};

/// The longest start-up the offline ad service may be given, in seconds.
inline constexpr float kMaxLocalAdsInitDelay = 10;

/// The file's name in the data folder.
inline constexpr const char* kServiceConfigFile = "services.conf";

/// The largest services.conf that is read.
inline constexpr std::size_t kMaxServiceConfigBytes = 64 * 1024;

/// Reads `<dataDir>/services.conf`, a UTF-8 byte-order mark skipped. A missing
/// file, or one that is not a regular file of at most kMaxServiceConfigBytes,
/// is one log line and the defaults.
ServiceConfig LoadServiceConfig(const std::filesystem::path& dataDir);
/// Parses the text of a configuration; `source` names it in log lines.
ServiceConfig ParseServiceConfig(std::istream& in, std::string_view source);

/// The formats of the account identifiers.
bool IsValidAdSdkKey(std::string_view key);
bool IsValidAdUnitId(std::string_view id);

}  // namespace platform

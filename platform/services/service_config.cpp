/*
 * Turns `name = value` text into a ServiceConfig that starts from the defaults. LoadServiceConfig
 * reads the file and hands its text to ParseServiceConfig, which cleans each line, looks its name
 * up in the table from Settings and lets that entry's apply check and store the value. Problems
 * end in log lines rather than a failure, so the caller still gets a config. A further setting
 * takes one more entry in the table, as the parser itself knows none by name.
 */
#include "platform/services/service_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <functional>
#include <set>
#include <type_traits>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/core/log.h"
#include "platform/core/regular_file.h"

namespace platform {
namespace {

// The result views the same characters as `s`, so it must not outlive them. The casts matter
// because std::isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

template <class T>
bool ParseNumber(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  std::from_chars_result read;
  if constexpr (std::is_floating_point_v<T>)
    read = DecimalFromChars(text.data(), end, out);
  else
    read = std::from_chars(text.data(), end, out);
  auto [ptr, ec] = read;
  // The whole text must be the number: "12" passes, while "12s" stops at the s and fails, as does
  // an empty text.
  return ec == std::errc() && ptr == end;
}

bool ParseFloatIn(std::string_view text, float min, float max, float& out) {
  float v = 0;
  // Written as a negated in-range test so that NaN, which fails both comparisons, is rejected too.
  // `out` changes only on success, so a refused value leaves it as it was.
  if (!ParseNumber(text, v) || !(v >= min && v <= max)) return false;
  out = v;
  return true;
}

bool ParseSwitch(std::string_view text, bool& out) {
  if (text != "on" && text != "off") return false;
  out = text == "on";
  return true;
}

// Checks for a lower-case scheme and the absence of white space, nothing more; the host is not
// looked at.
bool IsWebAddress(std::string_view url) {
  return (url.starts_with("http://") || url.starts_with("https://")) &&
         std::none_of(url.begin(), url.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

/// One setting: its name, what a good value looks like, and how it is stored.
struct Setting {
  const char* name;
  const char* expected;
  std::function<bool(std::string_view, ServiceConfig&)> apply;  // false: malformed
  bool required = false;
};

// Passes `valid` through, so a table entry can check and store in one expression.
bool StoreIf(bool valid, std::string_view value, std::string& field) {
  if (valid) field = std::string(value);
  return valid;
}

const std::vector<Setting>& Settings() {
  // A finite cap, so that infinity is out of range.
  constexpr float kHuge = 1e6f;
  static const std::vector<Setting> settings = {
      {"ad_sdk_key", "86 letters, digits and two hyphens",
       [](std::string_view v, ServiceConfig& c) { return StoreIf(IsValidAdSdkKey(v), v, c.adSdkKey); }, true},
      {"ad_unit_banner", "16 lower-case hex digits",
       [](std::string_view v, ServiceConfig& c) { return StoreIf(IsValidAdUnitId(v), v, c.bannerAdUnitId); }, true},
      {"ad_unit_interstitial", "16 lower-case hex digits",
       [](std::string_view v, ServiceConfig& c) { return StoreIf(IsValidAdUnitId(v), v, c.interstitialAdUnitId); },
       true},
      {"ad_unit_rewarded", "16 lower-case hex digits",
       [](std::string_view v, ServiceConfig& c) { return StoreIf(IsValidAdUnitId(v), v, c.rewardedAdUnitId); }, true},
      {"connectivity_check_url", "an http:// or https:// address",
       [](std::string_view v, ServiceConfig& c) { return StoreIf(IsWebAddress(v), v, c.connectivityCheckUrl); }},
      {"local_ads_placeholders", "on or off",
       [](std::string_view v, ServiceConfig& c) { return ParseSwitch(v, c.localAds.placeholders); }},
      {"local_ads_init_delay", "seconds, 0 to 10",
       [](std::string_view v, ServiceConfig& c) {
         return ParseFloatIn(v, 0, kMaxLocalAdsInitDelay, c.localAds.initDelay);
       }},
      {"local_ads_fill_rate", "a number from 0 to 1",
       [](std::string_view v, ServiceConfig& c) { return ParseFloatIn(v, 0, 1, c.localAds.fillRate); }},
      {"local_ads_load_latency", "seconds, 0 or more",
       [](std::string_view v, ServiceConfig& c) { return ParseFloatIn(v, 0, kHuge, c.localAds.loadLatency); }},
      {"local_ads_display_failure_rate", "a number from 0 to 1",
       [](std::string_view v, ServiceConfig& c) { return ParseFloatIn(v, 0, 1, c.localAds.displayFailureRate); }},
      {"local_ads_shown_duration", "seconds (negative: until closed)",
       [](std::string_view v, ServiceConfig& c) { return ParseFloatIn(v, -kHuge, kHuge, c.localAds.shownDuration); }},
      {"local_ads_seed", "an integer",
       [](std::string_view v, ServiceConfig& c) { return ParseNumber(v, c.localAds.seed); }},
  };
  return settings;
}

}  // namespace

bool IsValidAdSdkKey(std::string_view key) {
  const bool chars = std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
  });
  // Exactly two hyphens among 86 characters leaves 84 letters or digits.
  return key.size() == 86 && chars && std::count(key.begin(), key.end(), '-') == 2;
}

bool IsValidAdUnitId(std::string_view id) {
  return id.size() == 16 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

ServiceConfig ParseServiceConfig(std::istream& in, std::string_view source) {
  ServiceConfig config;
  const std::string where(source);
  std::set<std::string, std::less<>> seen;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    std::string_view text = line;
    // The comment is cut first, so a # ends the value even inside an address; without one, find
    // gives npos and substr keeps the whole line. "local_ads_seed = 7 # fixed" becomes
    // "local_ads_seed = 7".
    text = Trim(text.substr(0, text.find('#')));
    if (text.empty()) continue;
    const std::string at = where + ":" + std::to_string(lineNo) + ": ";
    // Only the first = divides the line, so a value may contain more of them: "x = a=b" gives the
    // name x and the value a=b.
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
      Log::Warning(at + "expected \"name = value\"; line ignored");
      continue;
    }
    const std::string_view name = Trim(text.substr(0, eq));
    const std::string_view value = Trim(text.substr(eq + 1));
    const auto& all = Settings();
    const auto it = std::find_if(all.begin(), all.end(), [&](const Setting& s) { return name == s.name; });
    if (it == all.end()) {
      Log::Warning(at + "unknown setting \"" + std::string(name) + "\"; line ignored");
      continue;
    }
    // Noted before the value is checked, so a malformed required setting gets its own warning and
    // not the one for a missing setting as well.
    seen.insert(std::string(name));
    if (!it->apply(value, config))
      Log::Warning(at + it->name + " is malformed (expected " + it->expected + "); its default is used");
  }
  for (const Setting& s : Settings())
    if (s.required && !seen.contains(s.name))
      Log::Warning(where + ": no " + s.name + "; the ad service runs without it");
  return config;
}

ServiceConfig LoadServiceConfig(const std::filesystem::path& dataDir) {
  const std::filesystem::path file = dataDir / kServiceConfigFile;
  std::error_code ec;
  // symlink_status does not follow links, so a link to nothing counts as present and goes on to
  // the read instead of passing for a missing file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    Log::Info("No " + file.string() + ": the ad service runs without an SDK key or ad unit ids");
    return {};
  }
  std::string text, why;
  if (!ReadRegularFile(file, kMaxServiceConfigBytes, text, why)) {
    Log::Warning("Not reading " + file.string() + " (" + why + "); the services run with their defaults");
    return {};
  }
  // Left in, the mark would stick to the first line, as Trim does not remove it, and a setting
  // there would match no known name.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  std::istringstream in(text);
  return ParseServiceConfig(in, file.string());
}

}  // namespace platform

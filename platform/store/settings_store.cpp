/*
 * Keeps settings in an ordered map, converts between int and float on reading, and picks the data
 * folder. Lookups compare the string_view directly, so a key string is built just when a new key
 * goes in. Reading leaves the stored type alone; a write replaces value and type together.
 */
#include "platform/store/settings_store.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform {
namespace {

// Nearest int, saturating at the ends of the range; NaN has no int.
int FloatToInt(float value, int defaultValue) {
  // The largest int, 2147483647, has no exact float, so the bound is 2^31; the next float below,
  // 2147483520, still fits.
  constexpr float kTwo31 = 2147483648.0f;
  if (std::isnan(value)) return defaultValue;
  if (value >= kTwo31) return std::numeric_limits<int>::max();
  if (value <= -kTwo31) return std::numeric_limits<int>::min();
  return static_cast<int>(std::lround(value));
}

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};  // nowhere: not the current folder, wherever that is
}

}  // namespace

// Clamps a stored value but not the default: with 0..10, a stored 12 gives 10, a missing key with
// default -1 gives -1. Needs min <= max.
int SettingsStore::GetIntIn(std::string_view key, int min, int max, int defaultValue) const {
  return HasKey(key) ? std::clamp(GetInt(key), min, max) : defaultValue;
}

bool MemorySettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

int MemorySettingsStore::GetInt(std::string_view key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (const int* i = std::get_if<int>(&it->second)) return *i;
  return FloatToInt(std::get<float>(it->second), defaultValue);
}

float MemorySettingsStore::GetFloat(std::string_view key, float defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (const float* f = std::get_if<float>(&it->second)) return *f;
  return static_cast<float>(std::get<int>(it->second));
}

void MemorySettingsStore::Set(std::string_view key, SettingValue value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), value);
  } else {
    it->second = value;
  }
}

// Compares as int: a stored 7.4 reads as 7, so raising to 7 keeps the float and raising to 8
// stores int 8.
void MemorySettingsStore::RaiseInt(std::string_view key, int value) {
  if (!HasKey(key) || GetInt(key) < value) Set(key, value);
}

void MemorySettingsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

std::filesystem::path DefaultDataDir(const std::string& override) {
  if (!override.empty()) return override;
  // The XDG rules say a relative $XDG_DATA_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    return std::filesystem::path(xdg) / "ballpit";
  }
  const std::string home = HomeDir();
  // Joining onto an empty home would give a relative path, inside the current folder.
  if (home.empty()) return {};
  return std::filesystem::path(home) / ".local" / "share" / "ballpit";
}

}  // namespace platform

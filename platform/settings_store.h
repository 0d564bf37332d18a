#pragma once
// The game's persistent preferences: int and float values under string keys.
//
// SqliteSettingsStore keeps them in `<data folder>/settings.sqlite3`, one table
// `prefs(key TEXT PRIMARY KEY, value)` of INTEGER or REAL values, so a player can
// read it with the sqlite3 command. MemorySettingsStore is the same store with no
// file, for tests. Neither is thread-safe: use a store from the game thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

/// Key-value store of int and float settings (the game's persistent preferences).
/// A key holds the type it was last set with; reading it as the other type
/// converts (a float read as an int rounds to the nearest, saturating).
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual bool HasKey(std::string_view key) const = 0;
  virtual int GetInt(std::string_view key, int defaultValue = 0) const = 0;
  virtual float GetFloat(std::string_view key, float defaultValue = 0) const = 0;
  /// Committed before it returns.
  virtual void SetInt(std::string_view key, int value) = 0;
  /// Committed before it returns.
  virtual void SetFloat(std::string_view key, float value) = 0;
  /// Removes the key; a missing key is no error.
  virtual void DeleteKey(std::string_view key) = 0;
};

/// What a key holds.
using SettingValue = std::variant<int, float>;

/// The store in memory only: what tests use, and the cache of the SQLite store.
class MemorySettingsStore final : public SettingsStore {
 public:
  using Values = std::map<std::string, SettingValue, std::less<>>;

  bool HasKey(std::string_view key) const override;
  int GetInt(std::string_view key, int defaultValue = 0) const override;
  float GetFloat(std::string_view key, float defaultValue = 0) const override;
  void SetInt(std::string_view key, int value) override { Set(key, value); }
  void SetFloat(std::string_view key, float value) override { Set(key, value); }
  void DeleteKey(std::string_view key) override;

  /// Puts `value` under `key` with its own type.
  void Set(std::string_view key, SettingValue value);
  /// Every key with its value, in key order.
  const Values& All() const { return values_; }

 private:
  Values values_;
};

/// The store on disk. Reads come from a cache loaded at open; every write is
/// committed (WAL, synchronous=FULL) before it returns, so a process killed right
/// after a write loses nothing. Never throws and never crashes on a bad file or
/// folder: the game goes on, and the log says what happened.
class SqliteSettingsStore final : public SettingsStore {
 public:
  /// Opens or creates `<dataDir>/settings.sqlite3` (creating dataDir). A file
  /// that is not a readable store is renamed aside to `settings.sqlite3.corrupt-<n>`
  /// with a log line naming both paths, and a fresh store starts; if the folder
  /// cannot be written, logs why and works from memory, starting from what the
  /// file there holds (read without writing to it).
  explicit SqliteSettingsStore(std::filesystem::path dataDir);
  ~SqliteSettingsStore() override;
  SqliteSettingsStore(const SqliteSettingsStore&) = delete;
  SqliteSettingsStore& operator=(const SqliteSettingsStore&) = delete;

  bool HasKey(std::string_view key) const override { return cache_.HasKey(key); }
  int GetInt(std::string_view key, int defaultValue = 0) const override {
    return cache_.GetInt(key, defaultValue);
  }
  float GetFloat(std::string_view key, float defaultValue = 0) const override {
    return cache_.GetFloat(key, defaultValue);
  }
  /// A write that fails (disk full, file locked) is logged and kept in memory;
  /// it is saved again with the next write that succeeds.
  void SetInt(std::string_view key, int value) override { Set(key, value); }
  void SetFloat(std::string_view key, float value) override { Set(key, value); }
  void DeleteKey(std::string_view key) override;

  /// `<dataDir>/settings.sqlite3`.
  const std::filesystem::path& path() const { return path_; }
  /// False when the store fell back to memory: nothing is being saved.
  bool persistent() const;

 private:
  class Connection;
  void Set(std::string_view key, SettingValue value);
  bool Connect(MemorySettingsStore* loadInto);
  bool StartFresh(const std::string& why);
  void ReadWithoutWriting();
  void Save();

  std::filesystem::path path_;
  MemorySettingsStore cache_;
  /// Keys changed in memory but not yet in the file.
  std::set<std::string, std::less<>> unsaved_;
  std::unique_ptr<Connection> db_;
};

/// The data folder: `override` if not empty, else $XDG_DATA_HOME/ballpit (when it
/// is an absolute path), else ~/.local/share/ballpit.
std::filesystem::path DefaultDataDir(const std::string& override = {});

}  // namespace platform

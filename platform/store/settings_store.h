#pragma once
// Module store (platform/store/): the settings store, its SQLite backend and
// the data folder's lock. It may use core.
//
// The game's persistent preferences: int and float values under string keys,
// and beside them the journal, short text rows kept in order (the input of the
// level in play).
//
// SqliteSettingsStore keeps them in `<data folder>/settings.sqlite3`: a table
// `prefs(key TEXT PRIMARY KEY, value)` of INTEGER or REAL values and, once a
// row has been written, a table `journal(seq INTEGER PRIMARY KEY, row TEXT NOT
// NULL)`, so a player can read it with the sqlite3 command. MemorySettingsStore
// is the same store with no file, for tests. Neither is thread-safe: use a
// store from the game thread only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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
  /// Several keys at once, committed together before it returns.
  virtual void SetFloats(std::span<const std::pair<std::string_view, float>> values) = 0;
  /// Like SetInt, but never lowers the stored value, whoever else wrote it:
  /// for counts and progress that must never go back.
  virtual void RaiseInt(std::string_view key, int value) = 0;
  /// Removes the key; a missing key is no error.
  virtual void DeleteKey(std::string_view key) = 0;

  /// GetInt limited to min..max; a missing key gives `defaultValue`.
  int GetIntIn(std::string_view key, int min, int max, int defaultValue) const;

  /// The journal: short text rows kept in order beside the values, for what a
  /// run must not lose between two of its writes (the input of the level in play).
  /// Committed before it returns, as a value is; a row that cannot be saved is kept and tried again.
  virtual void AppendJournal(std::string_view row) = 0;
  /// Every row, oldest first.
  virtual const std::vector<std::string>& Journal() const = 0;
  /// Removes every row; committed before it returns.
  virtual void ClearJournal() = 0;

  /// While a batch lives, the store's writes (values, journal rows, the journal's clearing) wait,
  /// and they are committed together in one transaction when the last open batch ends.
  class Batch;
  [[nodiscard]] Batch BeginBatch();

 protected:
  /// A batch begins and ends; batches nest, the outermost one's end commits.
  virtual void OnBatchBegin() {}
  virtual void OnBatchEnd() {}
};

/// Holds the store's writes back while it lives (see BeginBatch). Move-only.
class SettingsStore::Batch {
 public:
  Batch(Batch&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
  Batch& operator=(Batch&& other) noexcept {
    if (this != &other) {
      End();
      store_ = std::exchange(other.store_, nullptr);
    }
    return *this;
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  ~Batch() { End(); }

 private:
  friend class SettingsStore;
  explicit Batch(SettingsStore& store) : store_(&store) { store.OnBatchBegin(); }
  void End() {
    if (store_) std::exchange(store_, nullptr)->OnBatchEnd();
  }
  SettingsStore* store_;
};

inline SettingsStore::Batch SettingsStore::BeginBatch() { return Batch(*this); }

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
  void SetFloats(std::span<const std::pair<std::string_view, float>> values) override {
    for (const auto& [key, value] : values) Set(key, value);
  }
  void RaiseInt(std::string_view key, int value) override;
  void DeleteKey(std::string_view key) override;
  void AppendJournal(std::string_view row) override { journal_.emplace_back(row); }
  const std::vector<std::string>& Journal() const override { return journal_; }
  void ClearJournal() override { journal_.clear(); }

  /// Puts `value` under `key` with its own type.
  void Set(std::string_view key, SettingValue value);
  /// Every key with its value, in key order.
  const Values& All() const { return values_; }

 private:
  Values values_;
  std::vector<std::string> journal_;
};

/// The store on disk. Reads come from a cache loaded at open; every write is
/// committed (WAL, synchronous=FULL) before it returns, so a process killed right
/// after a write loses nothing. Never throws and never crashes on a bad file or
/// folder: the game goes on, and the log says what happened.
///
/// The file is the player's: a file busy at open is waited for, then read
/// without taking its locks; a write that cannot be made (file busy, disk full,
/// a key the table refuses) is kept and tried again with later writes, by
/// RetryIfDue and at Flush; a value that is not a number is never overwritten.
/// The keys waiting at a try are committed in one transaction, each under a
/// savepoint of its own, so a key the table refuses holds back no other.
/// A key written with RaiseInt is never lowered in the file, also when the
/// file is replaced behind the game: the new file is taken as found and the
/// raised keys are raised into it. The write-ahead log is kept small (folded
/// into the file after a quiet half second) for a nearly full disk.
///
/// Journal rows take the same path: unsaved rows wait in order behind the
/// saved ones (a clear waits in its place too), and are written in the same
/// transaction as the keys, under a savepoint of their own. A row in the file
/// that is not text is skipped, said once, and left there, also by a clear. A
/// file replaced behind the game keeps this session's journal once the session
/// has written it (it is the level in play), else its own; a file set aside as
/// corrupt takes the session's rows, and at open its journal starts empty.
class SqliteSettingsStore final : public SettingsStore {
 public:
  /// Opens or creates `<dataDir>/settings.sqlite3` (creating dataDir). A file
  /// that is not a readable store or fails its check is renamed aside to
  /// `settings.sqlite3.corrupt-<n>` with a log line naming both paths, and a
  /// fresh store starts from what could be read of it; a write-ahead log of
  /// another database beside it goes aside as `settings.sqlite3-wal.foreign-<n>`.
  /// If there is no folder, or it cannot be written, or the file may not be
  /// opened by this user, logs why, leaves the file alone and works from
  /// memory, starting from what the file holds where it can be read; the
  /// changes then stay unsaved (UnsavedKeys names them).
  explicit SqliteSettingsStore(std::filesystem::path dataDir);
  /// Tries a last Flush.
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
  /// A write that fails is logged and kept in memory until it is saved.
  void SetInt(std::string_view key, int value) override { Set(key, value, Write::Set); }
  void SetFloat(std::string_view key, float value) override { Set(key, value, Write::Set); }
  void SetFloats(std::span<const std::pair<std::string_view, float>> values) override;
  void RaiseInt(std::string_view key, int value) override;
  void DeleteKey(std::string_view key) override;
  void AppendJournal(std::string_view row) override;
  const std::vector<std::string>& Journal() const override { return cache_.Journal(); }
  void ClearJournal() override;

  /// Tries the unsaved writes again when the last try is some time ago; cheap
  /// otherwise, so a frame loop may call it every frame.
  void RetryIfDue();
  /// Tries the unsaved writes now, waiting up to `wait` for a busy file; true
  /// when nothing is left unsaved.
  bool Flush(std::chrono::milliseconds wait);
  /// Keys whose changes are not in the file yet, in key order, with "journal"
  /// among them while journal rows or its clearing wait. Inside a batch,
  /// RetryIfDue and Flush wait for its end too.
  std::vector<std::string> UnsavedKeys() const;

  /// Called after each change reached the file (a commit, the log folded
  /// in): where the file lives in memory until copied out (a browser's
  /// storage), it is copied out then.
  void SetOnWritten(std::function<void()> written) { written_ = std::move(written); }

  /// `<dataDir>/settings.sqlite3`.
  const std::filesystem::path& path() const { return path_; }
  /// Every key with its value as the game reads it, in key order.
  const MemorySettingsStore::Values& All() const { return cache_.All(); }
  /// False when the store works from memory only: nothing is being saved.
  bool persistent() const { return writable_; }

 private:
  class Connection;
  struct DbError;
  enum class Write { Set, Raise, Delete };
  using Keys = std::set<std::string, std::less<>>;
  void OnBatchBegin() override { ++batches_; }
  void OnBatchEnd() override;
  bool Waiting() const { return !unsaved_.empty() || journalClear_ || journalUnsaved_ > 0; }
  void AdoptJournal(const MemorySettingsStore& file, bool replaced);
  void NoteJournal(const std::string& note);
  void Set(std::string_view key, SettingValue value, Write how);
  void Keep(std::string_view key, Write how);
  bool Connect();
  bool Load(Connection& db, DbError& error);
  void ReadLockFree(const std::string& then);
  void Adopt(const MemorySettingsStore& file, Keys foreign);
  void LeaveAlone(Keys foreign);
  void TakeOver(const MemorySettingsStore& file, Keys foreign);
  bool SetLogAside(DbError& error);
  bool StartFresh(const std::string& why, const MemorySettingsStore& kept);
  void Save();
  bool SaveKeys(DbError& error);
  void Resend(const std::string& key);
  void ResendAll();
  void Trouble(const DbError& error);

  std::filesystem::path path_;
  MemorySettingsStore cache_;
  /// Keys changed in memory but not yet in the file, with how to write them.
  std::map<std::string, Write, std::less<>> unsaved_;
  /// Keys whose stored value is not a number: never written over.
  Keys foreign_;
  /// Keys whose own failure to save has been logged.
  Keys refusedKeys_;
  /// Keys this session raised: progress, never lowered in the file.
  Keys raised_;
  /// The journal's clearing waits; then its last `journalUnsaved_` rows do.
  bool journalClear_ = false;
  std::size_t journalUnsaved_ = 0;
  /// This session has appended to or cleared the journal.
  bool journalWritten_ = false;
  /// The journal's failure to save has been logged.
  bool journalRefused_ = false;
  /// What the last read found wrong in the file's journal, as said.
  std::string journalNote_;
  /// Batches open: writes wait until the last one ends.
  int batches_ = 0;
  std::unique_ptr<Connection> db_;
  bool writable_ = true;
  /// The file has been read normally (not only without its locks).
  bool loaded_ = false;
  /// The file has been tried once (the start's messages are said).
  bool tried_ = false;
  /// A failure to save is logged and not yet followed by "saved again".
  bool troubled_ = false;
  /// The file at the path is not the one read: the next one opened is taken over.
  bool replaced_ = false;
  /// Commits since the log was last folded into the file.
  bool logged_ = false;
  /// How long the next statement waits for another process's lock.
  std::chrono::milliseconds wait_{0};
  std::chrono::steady_clock::time_point nextTry_{};
  std::function<void()> written_;
};

/// One game per data folder: an exclusive lock on `<dataDir>/ballpit.lock`
/// (flock, or a record lock where the file system has no flock), which the
/// system releases when the process ends, however it ends.
class DataFolderLock {
 public:
  /// The lock, or null with `error` saying why: another game holds it (with its
  /// process id when the file holds just that), or no lock can be had there (the
  /// lock file is a link, not a file, cannot be opened, or its file system
  /// takes no lock), so the game cannot know it is alone. A folder where no
  /// lock file can be made is not shared by a game that could save anything:
  /// it gets a lock that holds nothing, and that is said in the log; so does
  /// an empty `dataDir` (there is no data folder).
  static std::unique_ptr<DataFolderLock> Acquire(const std::filesystem::path& dataDir, std::string& error);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

/// The data folder: `override` if not empty, else $XDG_DATA_HOME/ballpit (when it
/// is an absolute path), else ~/.local/share/ballpit (HOME, else the user's home
/// folder); empty when there is no home folder either.
std::filesystem::path DefaultDataDir(const std::string& override = {});

}  // namespace platform

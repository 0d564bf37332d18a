// The settings store on SQLite: one file, one table, a cache in memory.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "platform/core/log.h"
#include "platform/store/settings_store.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

using std::chrono::milliseconds;

// How long a write waits for another process holding the file's lock before it
// counts as failed; the frame stalls at most this long. Once the file is known
// to be busy, the retries do not wait at all.
constexpr milliseconds kWriteWait{250};
// How long the start waits for a file another process has locked before it
// reads the file without its locks.
constexpr milliseconds kOpenWait{1500};
// Time between two tries of the writes that could not be made.
constexpr milliseconds kRetryEvery{500};

// Device and inode of the file at a path, to notice it being deleted or replaced.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> IdOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool IsCorrupt(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool IsBusy(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// A failure of one key's value (a CHECK, a trigger, a STRICT column), as
// opposed to one of the whole file: the other keys may still be saved.
bool RefusesKey(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CONSTRAINT || primary == SQLITE_MISMATCH || primary == SQLITE_TOOBIG;
}

// A file that cannot serve as the store at all, as opposed to a folder that
// cannot be written or a lock held by someone else: the file goes aside.
bool IsNotAStore(const fs::path& path, int code) {
  if (IsCorrupt(code)) return true;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return false;
  return !fs::is_regular_file(st) || ::access(path.c_str(), R_OK) != 0;
}

int ClampToInt(sqlite3_int64 v) {
  return static_cast<int>(std::clamp<sqlite3_int64>(v, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
}

float ClampToFloat(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::isfinite(v) ? std::clamp(v, -kMax, kMax) : v);
}

// A text that is wholly one number, as that number (as typed in the sqlite3 shell).
std::optional<SettingValue> NumberIn(std::string_view text) {
  const char* end = text.data() + text.size();
  long long i = 0;
  if (auto [p, ec] = std::from_chars(text.data(), end, i); ec == std::errc() && p == end) return ClampToInt(i);
  double d = 0;
  if (auto [p, ec] = std::from_chars(text.data(), end, d); ec == std::errc() && p == end && !std::isnan(d))
    return ClampToFloat(d);
  return std::nullopt;
}

// Column `col` of a row as a setting; none when it holds no number.
std::optional<SettingValue> ValueOf(sqlite3_stmt* st, int col) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return ClampToInt(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: return ClampToFloat(sqlite3_column_double(st, col));
    case SQLITE_TEXT:
      return NumberIn({reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                       static_cast<size_t>(sqlite3_column_bytes(st, col))});
    default: return std::nullopt;
  }
}

double AsDouble(const SettingValue& v) {
  if (const int* i = std::get_if<int>(&v)) return *i;
  return std::get<float>(v);
}

// `path` for a file: URI, every byte but the unreserved ones and '/' escaped.
std::string UriPath(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char ch : path.string()) {
    const bool unreserved = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                            ch == '/' || ch == '-' || ch == '.' || ch == '_' || ch == '~';
    if (unreserved) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

void LogMemoryOnly(const fs::path& what, const std::string& why) {
  Log::Error("cannot use " + what.string() + " (" + why +
             "); settings are kept in memory only and will not be saved");
}

}  // namespace

struct SqliteSettingsStore::DbError {
  int code = SQLITE_OK;
  std::string text;
};

class SqliteSettingsStore::Connection {
 public:
  ~Connection() { sqlite3_close_v2(db_); }

  /// Opens (creating if needed) the file at `path`; null on failure.
  static std::unique_ptr<Connection> Open(const fs::path& path, milliseconds wait, DbError& error) {
    std::unique_ptr<Connection> c(new Connection);
    const int rc = sqlite3_open_v2(path.c_str(), &c->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      error = {rc, c->db_ ? sqlite3_errmsg(c->db_) : sqlite3_errstr(rc)};
      return nullptr;
    }
    sqlite3_extended_result_codes(c->db_, 1);
    c->Wait(wait);
    c->id_ = IdOf(path);
    return c;
  }

  /// How long a statement waits for another process's lock.
  void Wait(milliseconds wait) { sqlite3_busy_timeout(db_, static_cast<int>(wait.count())); }

  /// Reads every row into `values`, and the keys whose value is no number into
  /// `foreign`. A file with no table yet reads as empty; a file of garbage fails.
  bool Read(MemorySettingsStore& values, Keys& foreign, DbError& error) {
    if (!Run("SELECT 1 FROM sqlite_master WHERE name = 'prefs'", {}, nullptr, [&](sqlite3_stmt*) { hasTable_ = true; },
             error))
      return false;
    const auto readRow = [&](sqlite3_stmt* st) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      if (!text) return;
      const std::string key(text, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
      if (const std::optional<SettingValue> v = ValueOf(st, 1)) {
        values.Set(key, *v);
        foreign.erase(key);
      } else {
        values.DeleteKey(key);
        foreign.insert(key);
      }
    };
    return !hasTable_ || Run("SELECT key, value FROM prefs", {}, nullptr, readRow, error);
  }

  /// Reads the store at `path` without writing to its folder or taking its
  /// locks: for a folder the game cannot write to, or a file another process
  /// keeps locked. A plain read-only open reads a write-ahead log left by a
  /// killed game (its shared-memory file is there); failing that, the file is
  /// opened as immutable (no locks, no such files).
  static bool ReadLockFree(const fs::path& path, MemorySettingsStore& values, Keys& foreign, DbError& error) {
    const std::string immutable = "file:" + UriPath(path) + "?immutable=1";
    for (const auto& [name, flags] : {std::pair{path.string(), SQLITE_OPEN_READONLY},
                                      std::pair{immutable, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI}}) {
      Connection c;
      MemorySettingsStore read;
      Keys unread;
      if (sqlite3_open_v2(name.c_str(), &c.db_, flags, nullptr) != SQLITE_OK) {
        c.Fail(error);
        continue;
      }
      if (!c.Read(read, unread, error)) continue;
      values = std::move(read);
      foreign = std::move(unread);
      return true;
    }
    return false;
  }

  /// Makes the file ready for writes (WAL, full sync), once.
  bool Prepare(const fs::path& path, DbError& error) {
    if (ready_) return true;
    std::string mode;
    const auto readMode = [&](sqlite3_stmt* st) {
      if (const unsigned char* text = sqlite3_column_text(st, 0)) mode = reinterpret_cast<const char*>(text);
    };
    // A new, empty file has nothing a rollback journal could restore: it goes
    // to WAL without one (a journal would cost a file and three syncs more).
    // Where there is no WAL it gets its journal back before anything is written.
    int pages = -1;
    if (!Run("PRAGMA page_count", {}, nullptr, [&](sqlite3_stmt* st) { pages = sqlite3_column_int(st, 0); }, error) ||
        (pages == 0 && !Run("PRAGMA journal_mode=OFF", {}, nullptr, nullptr, error)) ||
        !Run("PRAGMA journal_mode=WAL", {}, nullptr, readMode, error) ||
        (pages == 0 && mode != "wal" && !Run("PRAGMA journal_mode=DELETE", {}, nullptr, readMode, error)) ||
        !Run("PRAGMA synchronous=FULL", {}, nullptr, nullptr, error))
      return false;
    if (mode != "wal") {
      Log::Warning("settings file " + path.string() + " stays in journal mode " + mode +
                   " (no WAL here); writes are still committed before they return");
    }
    return ready_ = true;
  }

  /// Begins the transaction that writes keys. The table, when missing, is
  /// made in it: a new file costs no commit of its own.
  bool Begin(DbError& error) {
    if (!Run("BEGIN IMMEDIATE", {}, nullptr, nullptr, error)) return false;
    if (!hasTable_ && !Run("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value)", {}, nullptr, nullptr, error))
      return Rollback();
    return true;
  }

  /// Writes one key under a savepoint of its own, in the transaction begun:
  /// `value` (none: the key is deleted); with `raise`, a larger number already
  /// in the file stays. A key that fails is undone alone. Works on any table
  /// with key and value columns, a unique key or not.
  bool WriteKey(const std::string& key, const SettingValue* value, bool raise, DbError& error) {
    if (!Run("SAVEPOINT key", {}, nullptr, nullptr, error)) return false;
    bool keep = false;  // the file's value stands
    if (raise && value) {
      const auto compare = [&](sqlite3_stmt* st) {
        const std::optional<SettingValue> stored = ValueOf(st, 0);
        keep = keep || !stored || AsDouble(*stored) >= AsDouble(*value);
      };
      if (!Run("SELECT value FROM prefs WHERE key = ?1", key, nullptr, compare, error)) return Undo();
    }
    if (!keep && (!Run("DELETE FROM prefs WHERE key = ?1", key, nullptr, nullptr, error) ||
                  (value && !Run("INSERT INTO prefs(key, value) VALUES(?1, ?2)", key, value, nullptr, error))))
      return Undo();
    return Run("RELEASE key", {}, nullptr, nullptr, error) || Undo();
  }

  /// Commits the keys written; none of them when it fails.
  bool Commit(DbError& error) {
    if (!Run("COMMIT", {}, nullptr, nullptr, error)) return Rollback();
    return hasTable_ = true;
  }

  bool Rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }

  /// True while `path` still names the file this connection writes to.
  bool IsAt(const fs::path& path) const { return id_ && IdOf(path) == id_; }

 private:
  Connection() = default;

  // Runs `sql` with ?1 = `key` and ?2 = `value` when given, calling `row` on
  // each result row.
  bool Run(const char* sql, std::string_view key, const SettingValue* value,
           const std::function<void(sqlite3_stmt*)>& row, DbError& error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return Fail(error);
    if (sqlite3_bind_parameter_count(st) > 0)
      sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (value) {
      if (const int* i = std::get_if<int>(value)) {
        sqlite3_bind_int(st, 2, *i);
      } else {
        sqlite3_bind_double(st, 2, std::get<float>(*value));
      }
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      if (row) row(st);
    if (rc != SQLITE_DONE) Fail(error);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
  }

  bool Fail(DbError& error) {
    error = {sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
    return false;
  }

  // Undoes the key being written; the transaction, unless the failure ended it, goes on.
  bool Undo() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK TO key; RELEASE key", nullptr, nullptr, nullptr);
    return false;
  }

  sqlite3* db_ = nullptr;
  bool ready_ = false;
  bool hasTable_ = false;  // the prefs table is known to be in the file
  std::optional<FileId> id_;
};

SqliteSettingsStore::SqliteSettingsStore(fs::path dataDir) : path_(dataDir / "settings.sqlite3") {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec || ::access(dataDir.c_str(), W_OK) != 0) {
    LogMemoryOnly("the settings folder " + dataDir.string(),
                  "cannot write there: " + (ec ? ec.message() : std::string(std::strerror(errno))));
    writable_ = false;
    if (fs::is_regular_file(path_, ec)) ReadLockFree("they stay as they are on disk");
    return;
  }
  wait_ = kOpenWait;
  Connect();
}

SqliteSettingsStore::~SqliteSettingsStore() {
  if (!unsaved_.empty()) Flush(kWriteWait);
}

// The stored settings of a file the game cannot open normally still count
// for this session.
void SqliteSettingsStore::ReadLockFree(const std::string& then) {
  DbError error;
  MemorySettingsStore file;
  Keys foreign;
  if (Connection::ReadLockFree(path_, file, foreign, error)) {
    Log::Info("read the stored settings from " + path_.string() + "; " + then);
    Adopt(file, std::move(foreign));
  } else
    Log::Error("could not read the settings file " + path_.string() + " either (" + error.text +
               "); this session starts from the defaults");
}

void SqliteSettingsStore::Set(std::string_view key, SettingValue value, Write how) {
  if (how == Write::Raise) {
    cache_.RaiseInt(key, std::get<int>(value));
  } else {
    cache_.Set(key, value);
  }
  Keep(key, how);
  Save();
}

void SqliteSettingsStore::SetFloats(std::span<const std::pair<std::string_view, float>> values) {
  if (values.empty()) return;
  for (const auto& [key, value] : values) {
    cache_.Set(key, value);
    Keep(key, Write::Set);
  }
  Save();
}

void SqliteSettingsStore::RaiseInt(std::string_view key, int value) { Set(key, value, Write::Raise); }

void SqliteSettingsStore::DeleteKey(std::string_view key) {
  cache_.DeleteKey(key);
  Keep(key, Write::Delete);
  Save();
}

// Queues the key's write; a key whose stored value is not a number is left as
// it is in the file.
void SqliteSettingsStore::Keep(std::string_view key, Write how) {
  if (!writable_ || foreign_.contains(key)) return;
  unsaved_[std::string(key)] = how;
}

void SqliteSettingsStore::RetryIfDue() {
  if (!unsaved_.empty() && std::chrono::steady_clock::now() >= nextTry_) Save();
}

bool SqliteSettingsStore::Flush(milliseconds wait) {
  wait_ = wait;
  if (db_) db_->Wait(wait);
  Save();
  wait_ = troubled_ ? milliseconds{0} : kWriteWait;
  if (db_) db_->Wait(wait_);
  return unsaved_.empty();
}

std::vector<std::string> SqliteSettingsStore::UnsavedKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : unsaved_) keys.push_back(entry.first);
  return keys;
}

// Takes the file's values for the keys this session has not changed. A key
// holding no number is said once and left alone from now on.
void SqliteSettingsStore::Adopt(const MemorySettingsStore& file, Keys foreign) {
  for (const auto& [key, value] : file.All())
    if (!unsaved_.contains(key)) cache_.Set(key, value);
  for (const std::string& key : foreign) {
    if (!foreign_.contains(key))
      Log::Warning("settings file " + path_.string() + ": key '" + key +
                   "' holds no number; the game does not use it and leaves it as it is");
    unsaved_.erase(key);
  }
  foreign_ = std::move(foreign);
}

// Opens and reads the file; a file that is not a store goes aside. A busy or
// unreachable one is read without its locks at the start, and opened again by
// a later try.
bool SqliteSettingsStore::Connect() {
  DbError error;
  db_ = Connection::Open(path_, wait_, error);
  if (db_ && Load(*db_, error)) return true;
  db_.reset();
  if (IsNotAStore(path_, error.code)) return StartFresh(error.text);
  Trouble(error);
  if (!tried_) ReadLockFree("the game goes on from them");
  tried_ = true;
  return false;
}

// Reads the file into the cache. Keys changed in this session keep their
// new value; the rest come from the file.
bool SqliteSettingsStore::Load(Connection& db, DbError& error) {
  MemorySettingsStore file;
  Keys foreign;
  if (!db.Read(file, foreign, error)) return false;
  if (!loaded_) Adopt(file, std::move(foreign));
  loaded_ = tried_ = true;
  if (!troubled_) wait_ = kWriteWait;
  db.Wait(wait_);
  return true;
}
// Renames the file that is not a readable store aside (its bytes kept, and its
// WAL files under matching names) and opens a fresh, empty one in its place.
bool SqliteSettingsStore::StartFresh(const std::string& why) {
  db_.reset();
  // The first free name: an earlier file set aside is never overwritten.
  fs::path aside;
  std::error_code ec;
  fs::file_type type;
  int n = 0;
  do {
    aside = path_;
    aside += ".corrupt-" + std::to_string(++n);
    type = fs::symlink_status(aside, ec).type();
  } while (type != fs::file_type::not_found && type != fs::file_type::none);
  if (type == fs::file_type::not_found) fs::rename(path_, aside, ec);
  if (ec) {
    LogMemoryOnly("the settings file " + path_.string(),
                  why + "; and it could not be moved aside: " + ec.message());
    writable_ = false;
    return false;
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    fs::path from = path_, to = aside;
    from += suffix;
    to += suffix;
    std::error_code ignored;
    if (fs::exists(from, ignored)) fs::rename(from, to, ignored);
  }
  Log::Error("settings file " + path_.string() + " is not a readable store (" + why + "); moved it to " +
             aside.string() + " and started a fresh one");
  DbError error;
  db_ = Connection::Open(path_, wait_, error);
  if (!db_) {
    LogMemoryOnly("the settings file " + path_.string(), error.text);
    writable_ = false;
    return false;
  }
  loaded_ = tried_ = true;
  foreign_.clear();
  return true;
}

// Writes every unsaved change, in one transaction. The file deleted or
// replaced behind us gets the whole cache again; a file found corrupt now is
// handled as at open.
void SqliteSettingsStore::Save() {
  if (!writable_ || unsaved_.empty()) return;
  nextTry_ = std::chrono::steady_clock::now() + kRetryEvery;
  if (db_ && !db_->IsAt(path_)) {
    Log::Warning("settings file " + path_.string() +
                 " was deleted or replaced while the game ran; writing the current settings to it again");
    db_.reset();
    if (!Connect()) return;
    ResendAll();
  }
  if (!db_ && !Connect()) return;
  DbError error;
  bool saved = db_->Prepare(path_, error) && SaveKeys(error);
  if (!saved && IsCorrupt(error.code) && StartFresh(error.text)) {
    ResendAll();
    saved = db_->Prepare(path_, error) && SaveKeys(error);
  }
  if (!saved) {
    Trouble(error);
    db_.reset();  // the next try opens it afresh, seeing any change to its tables
    return;
  }
  if (troubled_) Log::Info("settings saved to " + path_.string() + " again");
  troubled_ = false;
  wait_ = kWriteWait;
  db_->Wait(wait_);
}

// Tries every unsaved key in one transaction; false on a failure of the whole
// file, which saves none of them. A key the table refuses is logged once and kept.
bool SqliteSettingsStore::SaveKeys(DbError& error) {
  if (!db_->Begin(error)) return false;
  std::vector<std::string> saved;
  const auto& all = cache_.All();
  for (const auto& [key, how] : unsaved_) {
    const auto cached = all.find(key);
    if (db_->WriteKey(key, cached == all.end() ? nullptr : &cached->second, how == Write::Raise, error)) {
      saved.push_back(key);
      continue;
    }
    if (!RefusesKey(error.code)) return db_->Rollback();
    if (refusedKeys_.insert(key).second)
      Log::Error("settings file " + path_.string() + " refuses the value of key '" + key + "' (" + error.text +
                 "); keeping it in memory and trying again, the other keys are saved");
  }
  if (!db_->Commit(error)) return false;
  for (const std::string& key : saved) {
    refusedKeys_.erase(key);
    unsaved_.erase(key);
  }
  return true;
}

void SqliteSettingsStore::ResendAll() {
  for (const auto& entry : cache_.All())
    if (!unsaved_.contains(entry.first)) unsaved_.emplace(entry.first, Write::Set);
}

// Says once that the file cannot be written; the tries that follow do not
// wait for a busy file.
void SqliteSettingsStore::Trouble(const DbError& error) {
  if (!troubled_)
    Log::Error("could not save settings to " + path_.string() + " (" + (IsBusy(error.code) ? "it is busy: " : "") +
               error.text + "); changes are kept in memory and saved as soon as it can");
  troubled_ = true;
  wait_ = milliseconds{0};
}

}  // namespace platform

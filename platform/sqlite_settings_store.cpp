// The settings store on SQLite: one file, one table, a cache in memory.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "platform/log.h"
#include "platform/settings_store.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// How long a write waits for another process holding the file's lock before it
// counts as failed (milliseconds); the frame stalls at most this long.
constexpr int kBusyTimeoutMs = 250;

struct DbError {
  int code = SQLITE_OK;
  std::string text;
};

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

class SqliteSettingsStore::Connection {
 public:
  ~Connection() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(remove_);
    sqlite3_close_v2(db_);
  }

  /// Opens (creating if needed) the store at `path` and reads every row into
  /// `values`. Null on failure, with `error` set.
  static std::unique_ptr<Connection> Open(const fs::path& path, MemorySettingsStore& values,
                                          DbError& error) {
    std::unique_ptr<Connection> c(new Connection);
    const int rc = sqlite3_open_v2(path.c_str(), &c->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      error = {rc, c->db_ ? sqlite3_errmsg(c->db_) : sqlite3_errstr(rc)};
      return nullptr;
    }
    sqlite3_extended_result_codes(c->db_, 1);
    sqlite3_busy_timeout(c->db_, kBusyTimeoutMs);
    if (!c->SetUp(path, values, error)) return nullptr;
    c->id_ = IdOf(path);
    return c;
  }

  /// Reads every row of the store at `path` into `values` without writing to
  /// its folder: for a folder the game cannot write to. A plain read-only
  /// open reads a write-ahead log left by a killed game (its shared-memory
  /// file is there); a cleanly closed file has neither, and SQLite could not
  /// make them, so it is opened as immutable (no locks, no such files).
  static bool Read(const fs::path& path, MemorySettingsStore& values, DbError& error) {
    const std::string immutable = "file:" + UriPath(path) + "?immutable=1";
    for (const auto& [name, flags] : {std::pair{path.string(), SQLITE_OPEN_READONLY},
                                      std::pair{immutable, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI}}) {
      Connection c;
      MemorySettingsStore read;
      if (sqlite3_open_v2(name.c_str(), &c.db_, flags, nullptr) != SQLITE_OK) {
        c.Fail(error);
        continue;
      }
      if (!c.ReadRows(path, read, error)) continue;
      values = std::move(read);
      return true;
    }
    return false;
  }

  /// Writes the cached state of `keys` (set: stored; missing: deleted) in one
  /// transaction; on failure nothing of it is applied.
  bool Write(const MemorySettingsStore::Values& values, const std::set<std::string, std::less<>>& keys,
             DbError& error) {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(error);
    for (const std::string& key : keys) {
      auto it = values.find(key);
      sqlite3_stmt* st = it == values.end() ? remove_ : upsert_;
      sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (it != values.end()) {
        if (const int* i = std::get_if<int>(&it->second)) {
          sqlite3_bind_int(st, 2, *i);
        } else {
          sqlite3_bind_double(st, 2, std::get<float>(it->second));
        }
      }
      const bool done = sqlite3_step(st) == SQLITE_DONE;
      if (!done) Fail(error);
      sqlite3_reset(st);
      if (!done) return Rollback();
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      Fail(error);
      return Rollback();
    }
    return true;
  }

  /// True while `path` still names the file this connection writes to.
  bool IsAt(const fs::path& path) const { return id_ && IdOf(path) == id_; }

 private:
  Connection() = default;

  bool SetUp(const fs::path& path, MemorySettingsStore& values, DbError& error) {
    // The first statement reads the file: a file of garbage fails here.
    std::string mode;
    const auto readMode = [&](sqlite3_stmt* st) {
      if (const unsigned char* text = sqlite3_column_text(st, 0)) mode = reinterpret_cast<const char*>(text);
    };
    if (!Query("PRAGMA journal_mode=WAL", readMode, error)) return false;
    if (mode != "wal") {
      Log::Warning("settings file " + path.string() + " stays in journal mode " + mode +
                   " (no WAL on this file system); writes are still committed before they return");
    }
    if (sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value)", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
      return Fail(error);
    }
    if (!ReadRows(path, values, error)) return false;
    return Prepare("INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                   &upsert_, error) &&
           Prepare("DELETE FROM prefs WHERE key = ?1", &remove_, error);
  }

  bool ReadRows(const fs::path& path, MemorySettingsStore& values, DbError& error) {
    const auto readRow = [&](sqlite3_stmt* st) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      if (!text) return;
      const std::string key(text, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
      switch (sqlite3_column_type(st, 1)) {
        case SQLITE_INTEGER: values.Set(key, ClampToInt(sqlite3_column_int64(st, 1))); break;
        case SQLITE_FLOAT: values.Set(key, ClampToFloat(sqlite3_column_double(st, 1))); break;
        default:
          Log::Warning("settings file " + path.string() + ": ignoring key '" + key + "', its value is not a number");
      }
    };
    return Query("SELECT key, value FROM prefs", readRow, error);
  }

  // Runs `sql` (no parameters), calling `row` on each result row.
  template <typename RowFn>
  bool Query(const char* sql, RowFn row, DbError& error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return Fail(error);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
    if (rc != SQLITE_DONE) Fail(error);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
  }

  bool Prepare(const char* sql, sqlite3_stmt** st, DbError& error) {
    return sqlite3_prepare_v2(db_, sql, -1, st, nullptr) == SQLITE_OK || Fail(error);
  }

  bool Fail(DbError& error) {
    error = {sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
    return false;
  }

  bool Rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  std::optional<FileId> id_;
};

SqliteSettingsStore::SqliteSettingsStore(fs::path dataDir) : path_(dataDir / "settings.sqlite3") {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec || ::access(dataDir.c_str(), W_OK) != 0) {
    LogMemoryOnly("the settings folder " + dataDir.string(),
                  "cannot write there: " + (ec ? ec.message() : std::string(std::strerror(errno))));
    ReadWithoutWriting();
    return;
  }
  Connect(&cache_);
}

// The stored settings of a folder the game cannot write to still count for
// this session; the file itself is left as it is.
void SqliteSettingsStore::ReadWithoutWriting() {
  std::error_code ec;
  if (!fs::is_regular_file(path_, ec)) return;
  DbError error;
  if (Connection::Read(path_, cache_, error))
    Log::Info("read the stored settings from " + path_.string() + "; they stay as they are on disk");
  else
    Log::Error("could not read the settings file " + path_.string() + " either (" + error.text +
               "); this session starts from the defaults");
}

SqliteSettingsStore::~SqliteSettingsStore() {
  if (!unsaved_.empty()) Save();
}

bool SqliteSettingsStore::persistent() const { return db_ != nullptr; }

void SqliteSettingsStore::Set(std::string_view key, SettingValue value) {
  cache_.Set(key, value);
  unsaved_.emplace(key);
  Save();
}

void SqliteSettingsStore::DeleteKey(std::string_view key) {
  cache_.DeleteKey(key);
  unsaved_.emplace(key);
  Save();
}

// Opens the file, reading its values into `loadInto` when given.
bool SqliteSettingsStore::Connect(MemorySettingsStore* loadInto) {
  MemorySettingsStore loaded;
  DbError error;
  db_ = Connection::Open(path_, loaded, error);
  if (!db_ && IsNotAStore(path_, error.code)) return StartFresh(error.text);
  if (!db_) {
    LogMemoryOnly("the settings file " + path_.string(), error.text);
    return false;
  }
  if (loadInto) *loadInto = std::move(loaded);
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
  MemorySettingsStore nothing;
  DbError error;
  db_ = Connection::Open(path_, nothing, error);
  if (!db_) LogMemoryOnly("the settings file " + path_.string(), error.text);
  return db_ != nullptr;
}

// Writes every unsaved change. The file deleted or replaced behind us gets the
// whole cache again; a file found corrupt now is handled as at open.
void SqliteSettingsStore::Save() {
  if (!db_) return;
  auto resendAll = [this] {
    for (const auto& entry : cache_.All()) unsaved_.insert(entry.first);
  };
  if (!db_->IsAt(path_)) {
    Log::Warning("settings file " + path_.string() +
                 " was deleted or replaced while the game ran; writing the current settings to it again");
    db_.reset();
    if (!Connect(nullptr)) return;
    resendAll();
  }
  DbError error;
  if (db_->Write(cache_.All(), unsaved_, error)) {
    unsaved_.clear();
    return;
  }
  if (IsCorrupt(error.code)) {
    if (!StartFresh(error.text)) return;
    resendAll();
    if (db_->Write(cache_.All(), unsaved_, error)) {
      unsaved_.clear();
      return;
    }
  }
  Log::Error("could not save settings to " + path_.string() + " (" + error.text + "); keeping " +
             std::to_string(unsaved_.size()) + " unsaved change(s) in memory, saved with the next change");
}

}  // namespace platform

// The settings store on SQLite: one file, the values' table and the journal's, a cache in memory.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <utility>

#include "platform/core/decimal.h"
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
// Time between two tries of the writes that could not be made, and the quiet
// time after the last write before the log is folded into the file.
constexpr milliseconds kRetryEvery{500};
// The write-ahead log stays small, for a nearly full disk: new files have small
// pages, a commit folds the log into the file once it holds this many pages,
// and the log's file is cut back to this many bytes when it starts over.
constexpr int kPageSize = 1024;
constexpr int kLogPages = 8;
constexpr int kLogBytes = 16 * 1024;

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

fs::path Beside(const fs::path& path, const char* suffix) {
  fs::path side = path;
  side += suffix;
  return side;
}

// `<path><stem><n>` with the first n that names nothing: what is set aside
// never overwrites what was set aside before.
fs::path FreeName(const fs::path& path, const std::string& stem) {
  for (int n = 1;; ++n) {
    const fs::path name = Beside(path, (stem + std::to_string(n)).c_str());
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(name, ec).type();
    if (type == fs::file_type::not_found || type == fs::file_type::none) return name;
  }
}

// The tag in the header of the database file at `path` (its user_version, set
// once by the store to tell its own write-ahead log from another's); 0 when
// it has none or is no database.
std::uint32_t HeaderTag(const fs::path& path) {
  unsigned char header[100] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  if (!read || std::memcmp(header, "SQLite format 3", 16) != 0) return 0;
  return std::uint32_t(header[60]) << 24 | std::uint32_t(header[61]) << 16 | std::uint32_t(header[62]) << 8 | header[63];
}

// A new file's tag: random, never 0.
std::uint32_t NewTag() {
  std::random_device random;
  std::uint32_t tag = 0;
  while (tag == 0) tag = random() & 0x7fffffff;
  return tag;
}

// The file exists but this process may not open it (its mode, another owner).
bool Forbidden(const fs::path& path) {
  return ::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), R_OK | W_OK) != 0 &&
         (errno == EACCES || errno == EPERM);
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

// A failure of the journal alone (one of RefusesKey's, or a journal table of
// another shape): the keys may still be saved.
bool RefusesJournal(int code) { return RefusesKey(code) || (code & 0xff) == SQLITE_ERROR; }

// A file that cannot serve as the store at all, as opposed to a folder that
// cannot be written, a file this user may not open or a lock held by someone
// else: the file goes aside.
bool IsNotAStore(const fs::path& path, int code) {
  if (IsCorrupt(code)) return true;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  return !ec && fs::exists(st) && !fs::is_regular_file(st);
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
  if (auto [p, ec] = DecimalFromChars(text.data(), end, d); ec == std::errc() && p == end && !std::isnan(d))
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
  /// `foreign`; the journal's text rows into `values` too, in order, with what
  /// is wrong in it in `journalNote`. A file with no table yet reads as empty;
  /// a file of garbage fails.
  bool Read(MemorySettingsStore& values, Keys& foreign, DbError& error) {
    bool hasJournal = false;
    if (!Run("SELECT 1 FROM sqlite_master WHERE name = 'prefs'", {}, nullptr, [&](sqlite3_stmt*) { hasTable_ = true; },
             error) ||
        !Run("SELECT 1 FROM sqlite_master WHERE name = 'journal'", {}, nullptr, [&](sqlite3_stmt*) { hasJournal = true; },
             error) ||
        !Run("PRAGMA user_version", {}, nullptr, [&](sqlite3_stmt* st) { tag_ = std::uint32_t(sqlite3_column_int64(st, 0)); },
             error))
      return false;
    if (hasTable_ && !Run("SELECT key, value FROM prefs", {}, nullptr, RowInto(values, foreign), error)) return false;
    journalNote.clear();
    if (!hasJournal) return true;
    int skipped = 0;
    const auto row = [&](sqlite3_stmt* st) {
      if (sqlite3_column_type(st, 0) != SQLITE_TEXT) {
        ++skipped;
        return;
      }
      values.AppendJournal({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                            static_cast<size_t>(sqlite3_column_bytes(st, 0))});
    };
    DbError journalError;
    if (!Run("SELECT row FROM journal ORDER BY seq", {}, nullptr, row, journalError)) {
      // A journal of another shape is not the file's fault: the values still count.
      if (IsBusy(journalError.code) || IsCorrupt(journalError.code)) {
        error = journalError;
        return false;
      }
      values.ClearJournal();
      journalNote = "its journal table cannot be read (" + journalError.text + "); the game keeps its journal in memory";
    } else if (skipped > 0) {
      journalNote = std::to_string(skipped) + " journal row(s) hold no text; the game skips them and leaves them as they are";
    }
    return true;
  }

  /// Reads the store at `path` without writing to its folder or taking its
  /// locks: for a folder the game cannot write to, or a file another process
  /// keeps locked. A plain read-only open reads a write-ahead log left by a
  /// killed game (its shared-memory file is there); failing that, the file is
  /// opened as immutable (no locks, no such files), as it is when the log
  /// belongs to another database.
  static bool ReadLockFree(const fs::path& path, MemorySettingsStore& values, Keys& foreign, std::string& journalNote,
                           DbError& error) {
    const std::string immutable = "file:" + UriPath(path) + "?immutable=1";
    const std::uint32_t own = HeaderTag(path);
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
      if (flags == SQLITE_OPEN_READONLY && own != 0 && c.tag_ != own) {
        Log::Error("the write-ahead log " + Beside(path, "-wal").string() + " belongs to another database, not to " +
                   path.string() + "; read the file without it");
        continue;
      }
      values = std::move(read);
      foreign = std::move(unread);
      journalNote = c.journalNote;
      return true;
    }
    return false;
  }

  /// Checks the file's structure; a damaged one fails as corrupt, naming the first fault.
  bool Check(DbError& error) {
    std::string verdict;
    const auto readVerdict = [&](sqlite3_stmt* st) {
      if (const unsigned char* text = sqlite3_column_text(st, 0)) verdict = reinterpret_cast<const char*>(text);
    };
    if (!Run("PRAGMA quick_check(1)", {}, nullptr, readVerdict, error)) return false;
    if (verdict == "ok") return true;
    std::replace(verdict.begin(), verdict.end(), '\n', ' ');  // said in one line
    error = {SQLITE_CORRUPT, "its check finds: " + verdict};
    return false;
  }

  /// What can be read from a damaged file: the rows a scan reaches before the
  /// first damaged page, then each key its index names that the scan missed.
  void Salvage(MemorySettingsStore& values, Keys& foreign) {
    DbError ignored;
    // Reads a file shorter than its header says, as far as it goes.
    Run("PRAGMA writable_schema=ON", {}, nullptr, nullptr, ignored);
    Run("SELECT key, value FROM prefs", {}, nullptr, RowInto(values, foreign), ignored);
    std::vector<std::string> listed;
    const auto list = [&](sqlite3_stmt* st) {
      if (const unsigned char* text = sqlite3_column_text(st, 0))
        listed.emplace_back(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    };
    Run("SELECT key FROM prefs INDEXED BY sqlite_autoindex_prefs_1", {}, nullptr, list, ignored);
    for (const std::string& key : listed)
      if (!values.HasKey(key) && !foreign.contains(key))
        Run("SELECT key, value FROM prefs WHERE key = ?1", key, nullptr, RowInto(values, foreign), ignored);
  }

  /// True when the write-ahead log beside the file belongs to another
  /// database: the tag read through it is not the one in the file's header.
  bool LogIsForeign(const fs::path& path, milliseconds wait) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(Beside(path, "-wal"), ec);
    if (ec || size <= 32) return false;  // no frames
    const std::uint32_t own = HeaderTag(path);
    if (own == 0) return false;  // a file with no tag yet
    std::optional<std::uint32_t> seen;
    DbError error;
    Wait(milliseconds{0});
    const bool read = Run("PRAGMA user_version", {}, nullptr,
                          [&](sqlite3_stmt* st) { seen = std::uint32_t(sqlite3_column_int64(st, 0)); }, error);
    Wait(wait);
    if (!read) return !IsBusy(error.code);  // a busy file is checked by its reader, a broken one is not ours
    return seen != own;
  }

  /// Makes the file ready for writes (WAL, full sync, a small log), once.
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
        (pages == 0 && !Run(("PRAGMA page_size=" + std::to_string(kPageSize)).c_str(), {}, nullptr, nullptr, error)) ||
        (pages == 0 && !Run("PRAGMA journal_mode=OFF", {}, nullptr, nullptr, error)) ||
        !Run("PRAGMA journal_mode=WAL", {}, nullptr, readMode, error) ||
        (pages == 0 && mode != "wal" && !Run("PRAGMA journal_mode=DELETE", {}, nullptr, readMode, error)) ||
        !Run("PRAGMA synchronous=FULL", {}, nullptr, nullptr, error) ||
        !Run(("PRAGMA wal_autocheckpoint=" + std::to_string(kLogPages)).c_str(), {}, nullptr, nullptr, error) ||
        !Run(("PRAGMA journal_size_limit=" + std::to_string(kLogBytes)).c_str(), {}, nullptr, nullptr, error))
      return false;
    if (mode != "wal") {
      Log::Warning("settings file " + path.string() + " stays in journal mode " + mode +
                   " (no WAL here); writes are still committed before they return");
    }
    return ready_ = true;
  }

  /// Begins the transaction that writes keys. The table, when missing, is
  /// made in it (a new file costs no commit of its own), and so is the tag.
  /// The pages it reads come from the file, not from memory: bytes another
  /// program wrote over the file are seen, not written back over.
  bool Begin(DbError& error) {
    sqlite3_db_release_memory(db_);
    if (!Run("BEGIN IMMEDIATE", {}, nullptr, nullptr, error)) return false;
    if (!hasTable_ && !Run("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value)", {}, nullptr, nullptr, error))
      return Rollback();
    if (tag_ == 0) {
      const std::uint32_t tag = NewTag();
      if (!Run(("PRAGMA user_version=" + std::to_string(tag)).c_str(), {}, nullptr, nullptr, error)) return Rollback();
      newTag_ = tag;
    }
    return true;
  }

  /// Writes one key under a savepoint of its own, in the transaction begun:
  /// `value` (none: the key is deleted); with `raise`, a larger number already
  /// in the file stays. A row is changed in place, never deleted and put back,
  /// so a write a trigger drops leaves the old row; such a key fails like one
  /// the table refuses. A key that fails is undone alone. Works on any table
  /// with key and value columns, a unique key or not.
  bool WriteKey(const std::string& key, const SettingValue* value, bool raise, DbError& error) {
    if (!Run("SAVEPOINT key", {}, nullptr, nullptr, error)) return false;
    int rows = 0;
    bool keep = false;  // the file's value stands
    const auto look = [&](sqlite3_stmt* st) {
      ++rows;
      const std::optional<SettingValue> stored = ValueOf(st, 0);
      keep = keep || (raise && value && (!stored || AsDouble(*stored) >= AsDouble(*value)));
    };
    if (!Run("SELECT value FROM prefs WHERE key = ?1", key, nullptr, look, error)) return Undo();
    if (!keep) {
      const char* sql = !value ? "DELETE FROM prefs WHERE key = ?1"
                        : rows ? "UPDATE prefs SET value = ?2 WHERE key = ?1"
                               : "INSERT INTO prefs(key, value) VALUES(?1, ?2)";
      if (!Run(sql, key, value, nullptr, error)) return Undo();
      if (sqlite3_changes(db_) < (value ? 1 : rows)) {
        error = {SQLITE_CONSTRAINT, "a trigger drops the write"};
        return Undo();
      }
    }
    return Run("RELEASE key", {}, nullptr, nullptr, error) || Undo();
  }

  /// Writes the journal's waiting change under a savepoint of its own, in the
  /// transaction begun: with `clear`, its text rows go first (a row of another
  /// type stays, as a value that is no number does); then `rows`, in order.
  /// The table is made for the first row. Undone alone when it fails.
  bool WriteJournal(bool clear, std::span<const std::string> rows, DbError& error) {
    if (!Run("SAVEPOINT journal", {}, nullptr, nullptr, error)) return false;
    bool exists = false;
    if (!Run("SELECT 1 FROM sqlite_master WHERE name = 'journal'", {}, nullptr, [&](sqlite3_stmt*) { exists = true; },
             error))
      return Undo("journal");
    if (clear && exists && !Run("DELETE FROM journal WHERE typeof(row) = 'text'", {}, nullptr, nullptr, error))
      return Undo("journal");
    if (!rows.empty() && !exists &&
        !Run("CREATE TABLE journal(seq INTEGER PRIMARY KEY, row TEXT NOT NULL)", {}, nullptr, nullptr, error))
      return Undo("journal");
    for (const std::string& row : rows) {
      if (!Run("INSERT INTO journal(row) VALUES(?1)", row, nullptr, nullptr, error)) return Undo("journal");
      if (sqlite3_changes(db_) < 1) {
        error = {SQLITE_CONSTRAINT, "a trigger drops the write"};
        return Undo("journal");
      }
    }
    return Run("RELEASE journal", {}, nullptr, nullptr, error) || Undo("journal");
  }

  /// Commits the keys written; none of them when it fails.
  bool Commit(const fs::path& path, DbError& error) {
    if (!Run("COMMIT", {}, nullptr, nullptr, error)) {
      newTag_ = 0;
      return Rollback();
    }
    if (newTag_) tag_ = newTag_;
    for (int i = 0; i < 2; ++i) sideIds_[i] = IdOf(Beside(path, kSides[i]));
    return hasTable_ = true;
  }

  bool Rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }

  /// Folds the log into the file and empties it; without waiting for a reader.
  void Checkpoint(milliseconds wait) {
    Wait(milliseconds{0});
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    Wait(wait);
  }

  /// Closing will not fold the log into the file.
  void KeepLogAtClose() { sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }

  /// For a file deleted or replaced behind this connection: the log and index
  /// it wrote beside the old name go, so they never meet the file now there.
  void Leave(const fs::path& path) {
    KeepLogAtClose();
    for (int i = 0; i < 2; ++i) {
      const fs::path side = Beside(path, kSides[i]);
      if (sideIds_[i] && IdOf(side) == sideIds_[i]) ::unlink(side.c_str());
    }
  }

  /// True while `path` still names the file this connection writes to.
  bool IsAt(const fs::path& path) const { return id_ && IdOf(path) == id_; }

  /// What the last Read found wrong in the journal; empty when nothing.
  std::string journalNote;

 private:
  static constexpr const char* kSides[2] = {"-wal", "-shm"};

  Connection() = default;

  // A row handler putting `key, value` rows into `values`; a key on several
  // rows (a damaged index, a table with no unique key) counts with its largest number.
  static std::function<void(sqlite3_stmt*)> RowInto(MemorySettingsStore& values, Keys& foreign) {
    return [&values, &foreign](sqlite3_stmt* st) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      if (!text) return;
      const std::string key(text, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
      if (const std::optional<SettingValue> v = ValueOf(st, 1)) {
        const auto known = values.All().find(key);
        if (known == values.All().end() || AsDouble(known->second) < AsDouble(*v)) values.Set(key, *v);
        foreign.erase(key);
      } else if (!values.HasKey(key)) {
        foreign.insert(key);
      }
    };
  }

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

  // Undoes what was written since the savepoint `name`; the transaction,
  // unless the failure ended it, goes on.
  bool Undo(const std::string& name = "key") {
    if (!sqlite3_get_autocommit(db_))
      sqlite3_exec(db_, ("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), nullptr, nullptr, nullptr);
    return false;
  }

  sqlite3* db_ = nullptr;
  bool ready_ = false;
  bool hasTable_ = false;  // the prefs table is known to be in the file
  std::uint32_t tag_ = 0, newTag_ = 0;  // the file's tag; the one being written
  std::optional<FileId> id_;
  std::optional<FileId> sideIds_[2];  // the -wal and -shm as of the last commit
};

SqliteSettingsStore::SqliteSettingsStore(fs::path dataDir) : path_(dataDir / "settings.sqlite3") {
  if (dataDir.empty()) {
    LogMemoryOnly("a settings folder", "there is none: HOME is not set and this user has no home folder");
    writable_ = false;
    return;
  }
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (!ec && !fs::is_directory(dataDir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec || ::access(dataDir.c_str(), W_OK) != 0) {
    LogMemoryOnly("the settings folder " + dataDir.string(),
                  "cannot write there: " + (ec ? ec.message() : std::string(std::strerror(errno))));
    writable_ = false;
    if (fs::is_regular_file(path_, ec)) ReadLockFree("they stay as they are on disk");
    return;
  }
  wait_ = kOpenWait;
  Connect();
  Save();  // what was kept from a damaged file
}

SqliteSettingsStore::~SqliteSettingsStore() {
  if (Waiting()) Flush(kWriteWait);
}

// The stored settings of a file the game cannot open normally still count
// for this session.
void SqliteSettingsStore::ReadLockFree(const std::string& then) {
  DbError error;
  MemorySettingsStore file;
  Keys foreign;
  std::string journalNote;
  if (Connection::ReadLockFree(path_, file, foreign, journalNote, error)) {
    Log::Info("read the stored settings from " + path_.string() + "; " + then);
    NoteJournal(journalNote);
    Adopt(file, std::move(foreign));
  } else
    Log::Error("could not read the settings file " + path_.string() + " either (" + error.text +
               "); this session starts from the defaults");
}

void SqliteSettingsStore::Set(std::string_view key, SettingValue value, Write how) {
  if (how == Write::Raise) {
    cache_.RaiseInt(key, std::get<int>(value));
    if (!raised_.contains(key)) raised_.emplace(key);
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
// it is in the file. A store that saves nothing keeps the list too: it is
// what the end of the game names as not saved.
void SqliteSettingsStore::Keep(std::string_view key, Write how) {
  if (foreign_.contains(key)) return;
  unsaved_[std::string(key)] = how;
}

void SqliteSettingsStore::AppendJournal(std::string_view row) {
  cache_.AppendJournal(row);
  ++journalUnsaved_;
  journalWritten_ = true;
  Save();
}

void SqliteSettingsStore::ClearJournal() {
  cache_.ClearJournal();
  journalClear_ = true;
  journalUnsaved_ = 0;
  journalWritten_ = true;
  Save();
}

void SqliteSettingsStore::OnBatchEnd() {
  if (--batches_ == 0) Save();
}

void SqliteSettingsStore::RetryIfDue() {
  if (!writable_ || batches_ > 0 || (!Waiting() && !logged_)) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextTry_) return;
  if (Waiting()) {
    Save();
  } else if (logged_ && db_) {
    // Quiet since the last writes (a level's): the log goes into the file.
    db_->Checkpoint(wait_);
    logged_ = false;
    if (written_) written_();
  }
}

bool SqliteSettingsStore::Flush(milliseconds wait) {
  wait_ = wait;
  if (db_) db_->Wait(wait);
  Save();
  wait_ = troubled_ ? milliseconds{0} : kWriteWait;
  if (db_) db_->Wait(wait_);
  return !Waiting();
}

std::vector<std::string> SqliteSettingsStore::UnsavedKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : unsaved_) keys.push_back(entry.first);
  if (journalClear_ || journalUnsaved_ > 0) {
    const std::string journal = "journal";
    keys.insert(std::lower_bound(keys.begin(), keys.end(), journal), journal);
  }
  return keys;
}

// Takes the file's values for the keys this session has not changed. A key
// holding no number is said once and left alone from now on.
void SqliteSettingsStore::Adopt(const MemorySettingsStore& file, Keys foreign) {
  for (const auto& [key, value] : file.All())
    if (!unsaved_.contains(key)) cache_.Set(key, value);
  AdoptJournal(file, false);
  LeaveAlone(std::move(foreign));
}

// The journal of a file read at open: the rows this session appended since
// wait behind it, unless the session cleared it. A file put in place of the
// one read keeps its journal unless this session has written one (it is the
// level in play) or the file has none: then the session's goes to it.
void SqliteSettingsStore::AdoptJournal(const MemorySettingsStore& file, bool replaced) {
  const std::vector<std::string>& mine = cache_.Journal();
  if (replaced && (journalWritten_ || file.Journal().empty())) {
    const bool same = file.Journal() == mine;
    if (!same && !file.Journal().empty())
      Log::Warning("settings file " + path_.string() + ": the " + std::to_string(file.Journal().size()) +
                   " journal row(s) of the file now in its place give way to this session's " +
                   std::to_string(mine.size()));
    journalClear_ = !same;
    journalUnsaved_ = same ? 0 : mine.size();
    return;
  }
  std::vector<std::string> rows = journalClear_ ? std::vector<std::string>{} : file.Journal();
  rows.insert(rows.end(), mine.end() - static_cast<std::ptrdiff_t>(journalUnsaved_), mine.end());
  cache_.ClearJournal();
  for (const std::string& row : rows) cache_.AppendJournal(row);
}

// Says once what a read found wrong in the file's journal.
void SqliteSettingsStore::NoteJournal(const std::string& note) {
  if (!note.empty() && note != journalNote_) Log::Warning("settings file " + path_.string() + ": " + note);
  journalNote_ = note;
}

void SqliteSettingsStore::LeaveAlone(Keys foreign) {
  for (const std::string& key : foreign) {
    if (!foreign_.contains(key))
      Log::Warning("settings file " + path_.string() + ": key '" + key +
                   "' holds no number; the game does not use it and leaves it as it is");
    unsaved_.erase(key);
  }
  foreign_ = std::move(foreign);
}

// A file put in the place of the one this session read is taken as it is
// found: its values stand, but for the keys this session changed and not yet
// saved, and the keys it raised, which are raised into it, never lowered.
// What the file lacks is written to it from memory.
void SqliteSettingsStore::TakeOver(const MemorySettingsStore& file, Keys foreign) {
  for (const auto& [key, value] : file.All()) {
    if (raised_.contains(key)) {
      if (AsDouble(value) > cache_.GetFloat(key)) cache_.Set(key, value);
      unsaved_.emplace(key, Write::Raise);
    } else if (!unsaved_.contains(key)) {
      cache_.Set(key, value);
    }
  }
  for (const auto& entry : cache_.All())
    if (!file.HasKey(entry.first)) Resend(entry.first);
  AdoptJournal(file, true);
  LeaveAlone(std::move(foreign));
}

// Opens and reads the file. A file that is not a store (or fails its check)
// goes aside, keeping what could be read of it; a log beside it that belongs
// to another database goes aside too. A file this user may not open is left
// alone. A busy or unreachable one is read without its locks at the start,
// and opened again by a later try.
bool SqliteSettingsStore::Connect() {
  DbError error;
  db_ = Connection::Open(path_, wait_, error);
  if (db_ && (!loaded_ || replaced_) && db_->LogIsForeign(path_, wait_) && !SetLogAside(error)) return false;
  const bool opened = db_ != nullptr;
  if (db_ && Load(*db_, error)) return true;
  if (IsNotAStore(path_, error.code)) {
    MemorySettingsStore kept;
    Keys foreign;
    if (db_) db_->Salvage(kept, foreign);
    return StartFresh(error.text, kept);
  }
  db_.reset();
  if (!opened && Forbidden(path_)) {
    Log::Error("cannot open the settings file " + path_.string() + " (" + std::strerror(EACCES) +
               "); it is left as it is, and settings are kept in memory only and will not be saved");
    writable_ = false;
    tried_ = true;
    return false;
  }
  Trouble(error);
  if (!tried_) ReadLockFree("the game goes on from them");
  tried_ = true;
  return false;
}

// Moves the log of another database aside (its bytes kept), drops the index
// beside it, and opens the file again without them.
bool SqliteSettingsStore::SetLogAside(DbError& error) {
  db_->KeepLogAtClose();
  db_.reset();
  const fs::path log = Beside(path_, "-wal"), aside = FreeName(path_, "-wal.foreign-");
  std::error_code ec;
  fs::rename(log, aside, ec);
  if (ec) {
    LogMemoryOnly("the settings file " + path_.string(),
                  "the write-ahead log beside it belongs to another database, and it could not be moved aside: " +
                      ec.message());
    writable_ = false;
    return false;
  }
  fs::remove(Beside(path_, "-shm"), ec);
  Log::Error("the write-ahead log " + log.string() + " belongs to another database, not to " + path_.string() +
             "; moved it to " + aside.string() + " and read the file without it");
  db_ = Connection::Open(path_, wait_, error);
  return db_ != nullptr;
}

// Reads the file into the cache. Keys changed in this session keep their
// new value; the rest come from the file. A file read for the first time is
// checked first.
bool SqliteSettingsStore::Load(Connection& db, DbError& error) {
  MemorySettingsStore file;
  Keys foreign;
  const bool fresh = !loaded_ || replaced_;
  if (!db.Read(file, foreign, error) || (fresh && !db.Check(error))) return false;
  NoteJournal(db.journalNote);
  if (!loaded_) {
    Adopt(file, std::move(foreign));
  } else if (replaced_) {
    TakeOver(file, std::move(foreign));
  }
  loaded_ = tried_ = true;
  replaced_ = false;
  if (!troubled_) wait_ = kWriteWait;
  db.Wait(wait_);
  return true;
}

// Renames the file that is not a readable store aside (its bytes kept, and its
// WAL files under matching names) and opens a fresh, empty one in its place,
// to which the settings in memory and `kept` (read from the old file) go.
bool SqliteSettingsStore::StartFresh(const std::string& why, const MemorySettingsStore& kept) {
  db_.reset();
  const fs::path aside = FreeName(path_, ".corrupt-");
  std::error_code ec;
  fs::rename(path_, aside, ec);
  if (ec) {
    LogMemoryOnly("the settings file " + path_.string(),
                  why + "; and it could not be moved aside: " + ec.message());
    writable_ = false;
    return false;
  }
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    if (fs::exists(Beside(path_, suffix), ignored)) fs::rename(Beside(path_, suffix), Beside(aside, suffix), ignored);
  }
  // What could be read counts: the largest of a raised key, and where this
  // session holds nothing else, the file's value.
  for (const auto& [key, value] : kept.All()) {
    if (!cache_.HasKey(key) || (raised_.contains(key) && AsDouble(value) > cache_.GetFloat(key)))
      cache_.Set(key, value);
  }
  const std::string saved =
      kept.All().empty() ? "" : " with the " + std::to_string(kept.All().size()) + " settings that could be read from it";
  Log::Error("settings file " + path_.string() + " is not a readable store (" + why + "); moved it to " +
             aside.string() + " and started a fresh one" + saved);
  DbError error;
  db_ = Connection::Open(path_, wait_, error);
  if (!db_) {
    LogMemoryOnly("the settings file " + path_.string(), error.text);
    writable_ = false;
    return false;
  }
  loaded_ = tried_ = true;
  replaced_ = false;
  foreign_.clear();
  journalNote_.clear();
  ResendAll();
  return true;
}

// Writes every unsaved change, in one transaction. A file deleted or
// replaced behind us is taken as found (TakeOver); a file found corrupt now
// is handled as at open.
void SqliteSettingsStore::Save() {
  if (!writable_ || batches_ > 0 || !Waiting()) return;
  nextTry_ = std::chrono::steady_clock::now() + kRetryEvery;
  if (db_ && !db_->IsAt(path_)) {
    Log::Warning("settings file " + path_.string() +
                 " was deleted or replaced while the game ran; taking it as it is and writing this session's "
                 "settings to it, progress only ever raised");
    db_->Leave(path_);
    db_.reset();
    replaced_ = true;
  }
  if (!db_ && !Connect()) return;
  DbError error;
  bool saved = db_->Prepare(path_, error) && SaveKeys(error);
  if (!saved && IsCorrupt(error.code)) {
    MemorySettingsStore kept;
    Keys foreign;
    db_->Salvage(kept, foreign);
    if (StartFresh(error.text, kept)) saved = db_->Prepare(path_, error) && SaveKeys(error);
  }
  if (!saved) {
    Trouble(error);
    db_.reset();  // the next try opens it afresh, seeing any change to its tables
    return;
  }
  logged_ = true;
  if (written_) written_();
  if (troubled_) Log::Info("settings saved to " + path_.string() + " again");
  troubled_ = false;
  wait_ = kWriteWait;
  db_->Wait(wait_);
}

// Tries every unsaved key and the journal's change in one transaction; false
// on a failure of the whole file, which saves none of them. A key the table
// refuses is logged once and kept, and so is a journal change.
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
  bool journalSaved = false;
  if (journalClear_ || journalUnsaved_ > 0) {
    const std::span<const std::string> rows = std::span(cache_.Journal()).last(journalUnsaved_);
    journalSaved = db_->WriteJournal(journalClear_, rows, error);
    if (!journalSaved && !RefusesJournal(error.code)) return db_->Rollback();
    if (!journalSaved && !journalRefused_)
      Log::Error("settings file " + path_.string() + " refuses the journal's change (" + error.text +
                 "); keeping its rows in memory and trying again, the keys are saved");
    journalRefused_ = !journalSaved;
  }
  if (!db_->Commit(path_, error)) return false;
  for (const std::string& key : saved) {
    refusedKeys_.erase(key);
    unsaved_.erase(key);
  }
  if (journalSaved) {
    journalClear_ = false;
    journalUnsaved_ = 0;
  }
  return true;
}

// Queues a key to be written again: raised if the session ever raised it.
void SqliteSettingsStore::Resend(const std::string& key) {
  if (!foreign_.contains(key)) unsaved_.emplace(key, raised_.contains(key) ? Write::Raise : Write::Set);
}

// Everything in memory, to a fresh file: the values and the whole journal.
void SqliteSettingsStore::ResendAll() {
  for (const auto& entry : cache_.All()) Resend(entry.first);
  journalClear_ = false;
  journalUnsaved_ = cache_.Journal().size();
}

// Says once that the file cannot be written; the tries that follow do not
// wait for a busy file.
void SqliteSettingsStore::Trouble(const DbError& error) {
  if (!troubled_) {
    const bool forbidden = ::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0;
    Log::Error("could not save settings to " + path_.string() + " (" + (IsBusy(error.code) ? "it is busy: " : "") +
               error.text + (forbidden ? ": this user may not write it" : "") +
               "); changes are kept in memory and saved as soon as it can");
  }
  troubled_ = true;
  wait_ = milliseconds{0};
}

}  // namespace platform

// The settings store: values and types through both stores, and the SQLite file
// surviving a kill, corrupt files, a locked or deleted file and a folder it
// cannot write.
#include "platform/store/settings_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>

#include "platform/core/log.h"
#include "tests/temp_dir.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

using testing_harness::TempDir;

// Copies the stream's raw characters, so zero bytes and line ends come through unchanged. A file
// that cannot be opened gives an empty string and no error, which makes a later comparison with
// known bytes fail.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// caller's next line opens the file.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Rows of `sql` as "col|col" lines, read with plain SQLite as a player's sqlite3 would.
std::string RawQuery(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  // Read-only mode creates no file, so a missing one gives an empty result here. SQLite can hand
  // back a handle even when opening fails, which is why the close below runs on both paths;
  // closing null does nothing.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, sql,
        [](void* o, int n, char** cols, char**) {
          // SQLite takes a plain function pointer, so the lambda captures nothing and receives the
          // output string through the void pointer.
          auto& s = *static_cast<std::string*>(o);
          // A null column pointer means SQL NULL and is spelled out as a word. A row of "volume"
          // and 0.5 becomes "volume|0.5" and a line end.
          for (int i = 0; i < n; ++i) s += std::string(i ? "|" : "") + (cols[i] ? cols[i] : "NULL");
          s += "\n";
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

// True when the file passes SQLite's full integrity check.
bool Intact(const fs::path& file) { return RawQuery(file, "PRAGMA integrity_check") == "ok\n"; }

void RawExec(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

// True when one captured log line names every one of `parts`.
bool LoggedLineWith(std::initializer_list<std::string> parts) {
  // The parts may stand in any order but must share a line: two lines holding one part each do not
  // count. An empty list matches the first line there is.
  for (const LogLine& line : Log::Lines()) {
    bool all = true;
    for (const std::string& p : parts) all = all && line.text.find(p) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// Turns log capture on around each test, since many of them check what the store reported. The
// folder is a member, so it outlives the stores that are local to a test body.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    Log::StartCapture();
    Log::SetPrintLevel(LogLevel::Error);
  }
  void TearDown() override {
    Log::StopCapture();
    Log::SetPrintLevel(LogLevel::Info);
  }
  // The name the store gives its file inside its folder; FileIsOnePrefsTableOfIntegersAndReals
  // checks it against the store's own path().
  fs::path File() const { return dir_.path() / "settings.sqlite3"; }
  TempDir dir_;
};

// --- Values and types, through both stores ---------------------------------

struct StoreKind {
  // Also becomes the end of the generated test's name, where GoogleTest accepts letters, digits
  // and underscores.
  const char* name;
  // Called a second time with the same folder to reopen what the first store wrote.
  std::function<std::unique_ptr<SettingsStore>(const fs::path&)> open;
  bool persists;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a parameter, where it
// would otherwise dump the struct's bytes.
void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

class RoundTripTest : public StoreTest, public testing::WithParamInterface<StoreKind> {};

struct Write {
  const char* key;
  std::optional<SettingValue> value;  // none: delete the key
};
struct Read {
  const char* key;
  bool has;
  // The default of -1 is written under no key, so it shows plainly that a read fell back.
  int asInt;  // what GetInt(key, -1) gives
  float asFloat;  // what GetFloat(key, -1) gives
};

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Applied from first to last, so the order matters: "retyped" goes from an integer to a real, and
// "gone" exists before it is deleted. The empty string is a key like the others.
const Write kWrites[] = {
    {"pp_launch_count", 2}, {"volume", 0.75f}, {"big", kMax}, {"small", kMin}, {"tenth", 0.1f},
    {"half", 2.5f}, {"negative", -2.4f}, {"too_big", 3e9f}, {"retyped", 7}, {"retyped", 1.25f},
    {"gone", 5}, {"gone", std::nullopt}, {"", 9},
};
// Integer reads of a real round to the nearest number and stop at the range's ends: 0.75 gives 1,
// 2.5 gives 3, -2.4 gives -2 and 3e9 gives kMax. Read as a float, kMax becomes 2147483648, because
// a float cannot hold 2147483647.
const Read kReads[] = {
    {"pp_launch_count", true, 2, 2.0f},
    {"volume", true, 1, 0.75f},
    {"big", true, kMax, 2147483648.0f},
    {"small", true, kMin, -2147483648.0f},
    {"tenth", true, 0, 0.1f},
    {"half", true, 3, 2.5f},
    {"negative", true, -2, -2.4f},
    {"too_big", true, kMax, 3e9f},
    {"retyped", true, 1, 1.25f},
    {"gone", false, -1, -1.0f},
    {"never_set", false, -1, -1.0f},
    {"", true, 9, 9.0f},
};

// Floats are compared exactly: a value such as 0.1f must come back as the same float, from memory
// and from the file alike.
void ExpectReads(const SettingsStore& store, const char* when) {
  for (const Read& r : kReads) {
    SCOPED_TRACE(std::string(when) + ", key '" + r.key + "'");
    EXPECT_EQ(store.HasKey(r.key), r.has);
    EXPECT_EQ(store.GetInt(r.key, -1), r.asInt);
    EXPECT_EQ(store.GetFloat(r.key, -1.0f), r.asFloat);
  }
}

TEST_P(RoundTripTest, ValuesAndTypesRoundTrip) {
  auto store = GetParam().open(dir_.path());
  for (const Write& w : kWrites) {
    // Tested first because the branches below dereference the optional.
    if (!w.value) {
      store->DeleteKey(w.key);
    } else if (const int* i = std::get_if<int>(&*w.value)) {
      store->SetInt(w.key, *i);
    } else {
      store->SetFloat(w.key, std::get<float>(*w.value));
    }
  }
  ExpectReads(*store, "as written");
  if (!GetParam().persists) return;
  // Closes the first store before the second one opens, so the reads below come from the file and
  // not from the first store's memory.
  store.reset();
  ExpectReads(*GetParam().open(dir_.path()), "after reopening");
  // The message is built when the check fails, and then there is a line to index; with an empty
  // log, Lines()[0] is not evaluated.
  EXPECT_EQ(Log::Lines().size(), 0u) << "a clean round trip logs nothing, first line: " << Log::Lines()[0].text;
}

// The test creates no "data" folder, so the Sqlite kind also has to make its own folder on
// opening.
INSTANTIATE_TEST_SUITE_P(
    BothStores, RoundTripTest,
    testing::Values(StoreKind{"Memory", [](const fs::path&) { return std::make_unique<MemorySettingsStore>(); },
                              false},
                    StoreKind{"Sqlite",
                              [](const fs::path& d) { return std::make_unique<SqliteSettingsStore>(d / "data"); },
                              true}),
    [](const testing::TestParamInfo<StoreKind>& info) { return info.param.name; });

TEST_F(StoreTest, FileIsOnePrefsTableOfIntegersAndReals) {
  {
    SqliteSettingsStore store(dir_.path());
    ASSERT_TRUE(store.persistent());
    EXPECT_EQ(store.path(), File());
    store.SetInt("pp_launch_count", 2);
    store.SetFloat("volume", 0.5f);
  }
  EXPECT_EQ(RawQuery(File(), "select value from prefs where key='pp_launch_count'"), "2\n");
  // typeof shows the storage class SQLite kept, so a float saved as text or an integer saved as a
  // real would fail even if its value read back right.
  EXPECT_EQ(RawQuery(File(), "select key, typeof(value), value from prefs order by key"),
            "pp_launch_count|integer|2\nvolume|real|0.5\n");
}

TEST_F(StoreTest, ANewOrEmptyFileIsWrittenAheadFromItsFirstKey) {
  for (const bool empty : {false, true}) {
    // Takes the first round's database and any journal files with it, so the second round starts
    // from nothing but the empty file.
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    if (empty) WriteBytes(File(), "");
    {
      SqliteSettingsStore store(dir_.path());
      store.SetInt("pp_launch_count", 1);
    }
    // Write-ahead mode is recorded in the database file, so a separate read-only connection still
    // reports it after the store has closed.
    EXPECT_EQ(RawQuery(File(), "PRAGMA journal_mode"), "wal\n") << (empty ? "empty file" : "no file");
    EXPECT_EQ(RawQuery(File(), "select key, value from prefs"), "pp_launch_count|1\n") << (empty ? "empty file" : "no file");
  }
}

TEST_F(StoreTest, KeysWithQuotesAndSqlStayPlainKeys) {
  const char* keys[] = {"x'); DROP TABLE prefs; --", "a' OR '1'='1", "\"double\"", "semi;colon", "plain"};
  {
    SqliteSettingsStore store(dir_.path());
    for (int i = 0; i < 5; ++i) store.SetInt(keys[i], i + 10);
    // Pasted into the SQL text, this key would make the condition true for every row and empty the
    // table. As a bound value it matches no key.
    store.DeleteKey("' OR 1=1 --");
  }
  SqliteSettingsStore store(dir_.path());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(store.GetInt(keys[i], -1), i + 10) << keys[i];
  // "a" is what stands before the quote in the second key; it would exist if that quote had ended
  // the string.
  EXPECT_FALSE(store.HasKey("a"));
  EXPECT_EQ(RawQuery(File(), "select key from prefs order by key"),
            "\"double\"\na' OR '1'='1\nplain\nsemi;colon\nx'); DROP TABLE prefs; --\n");
}

// --- Durability and bad files ------------------------------------------------

// Runs `writes` on a store in `dir` in a child process killed right after
// them; the child's wait status.
int WriteThenKill(const fs::path& dir, const std::function<void(SqliteSettingsStore&)>& writes) {
  // The store is opened in the child, after the fork, because an SQLite connection must not be
  // carried across one. SIGKILL runs no destructors, so the file is left as an unclosed store
  // leaves it.
  const pid_t child = fork();
  if (child == 0) {
    SqliteSettingsStore store(dir);
    writes(store);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  // A failed fork gives -1, and waitpid(-1) would wait for any child at all, so the sign is
  // checked first.
  return child > 0 && waitpid(child, &status, 0) == child ? status : -1;
}

TEST_F(StoreTest, WriteSurvivesKillRightAfterItReturns) {
  const int status = WriteThenKill(dir_.path(), [](SqliteSettingsStore& store) {
    store.SetInt("pp_launch_count", 1);
    store.SetInt("pp_launch_count", 2);
    store.SetFloat("volume", 0.25f);
    const std::pair<std::string_view, float> both[] = {{"music_volume", 1.0f}, {"sfx_volume", 0.8f}};
    store.SetFloats(both);
  });
  // Confirms that the child reached its own kill; a crash or an early exit would make the reads
  // below meaningless.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  SqliteSettingsStore store(dir_.path());
  EXPECT_EQ(store.GetInt("pp_launch_count"), 2);
  EXPECT_EQ(store.GetFloat("volume"), 0.25f);
  EXPECT_EQ(store.GetFloat("music_volume"), 1.0f);
  EXPECT_EQ(store.GetFloat("sfx_volume"), 0.8f);
}

// A child runs `round` on a store in `dir` without pause and says which
// rounds have returned; it is killed after `rounds` of them, most likely in the
// middle of a commit. The last round said to have returned; -1 when the child
// was not killed.
int LastRoundBeforeAKill(const fs::path& dir, int rounds, const std::function<void(SqliteSettingsStore&, int)>& round) {
  int said[2];
  if (::pipe(said) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    ::close(said[0]);
    SqliteSettingsStore store(dir);
    for (int n = 1;; ++n) {
      round(store, n);
      if (::write(said[1], &n, sizeof n) != sizeof n) ::_exit(1);
    }
  }
  ::close(said[1]);
  int n = 0, last = 0;
  while (last < rounds && ::read(said[0], &n, sizeof n) == sizeof n) last = n;
  ::kill(child, SIGKILL);
  int status = 0;
  const bool reaped = waitpid(child, &status, 0) == child;
  while (::read(said[0], &n, sizeof n) == sizeof n) last = n;
  ::close(said[0]);
  return reaped && WIFSIGNALED(status) ? last : -1;
}

TEST_F(StoreTest, EveryWriteThatReturnedSurvivesAKillAtAnyMoment) {
  for (const int rounds : {1, 7, 30}) {
    SCOPED_TRACE("killed after " + std::to_string(rounds) + " rounds");
    TempDir dir;
    const int last = LastRoundBeforeAKill(dir.path(), rounds, [](SqliteSettingsStore& store, int round) {
      store.SetInt("round", round);
      const std::pair<std::string_view, float> both[] = {{"a", float(round)}, {"b", float(round)}};
      store.SetFloats(both);
    });
    ASSERT_GE(last, rounds);
    SqliteSettingsStore store(dir.path());
    EXPECT_GE(store.GetInt("round"), last);
    EXPECT_GE(store.GetFloat("a"), float(last));
    EXPECT_EQ(store.GetFloat("a"), store.GetFloat("b")) << "keys written together are committed together";
  }
}

// A store file of a few pages, cut in the middle.
std::string TruncatedStore(const fs::path& dir) {
  {
    SqliteSettingsStore store(dir);
    // The long key names and the number of rows spread the table over several pages, so that a cut
    // in the middle loses some of them.
    for (int i = 0; i < 300; ++i) store.SetInt("level_" + std::to_string(i) + "_best_score", i);
  }
  const std::string bytes = ReadBytes(dir / "settings.sqlite3");
  // The extra 100 bytes put the cut inside a page and keep the file's header: of 16384 bytes, 8292
  // remain. It still looks like a database at its start.
  return bytes.substr(0, bytes.size() / 2 + 100);
}

TEST_F(StoreTest, UnreadableFileIsMovedAsideAndAFreshStoreStarts) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path&)> bytes;
  };
  const Case cases[] = {
      {"garbage", [](const fs::path&) { return std::string(5000, 'x') + "not a database"; }},
      {"truncated", TruncatedStore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    const std::string bad = c.bytes(dir.path());
    // Twice: a second bad file goes aside under a new name, keeping the first.
    for (int n = 1; n <= 2; ++n) {
      WriteBytes(file, bad);
      Log::StartCapture();
      SqliteSettingsStore store(dir.path());
      const fs::path aside = file.string() + ".corrupt-" + std::to_string(n);
      EXPECT_TRUE(LoggedLineWith({file.string() + " ", aside.string()}))
          << "expected a line naming " << file << " and " << aside;
      EXPECT_TRUE(ReadBytes(aside) == bad) << aside << " keeps the bad file's bytes";
      ASSERT_TRUE(store.persistent());
      for (int i = 0; i < 300; ++i) {  // what could be read is kept, each key with its own value
        const std::string key = "level_" + std::to_string(i) + "_best_score";
        if (store.HasKey(key)) {
          EXPECT_EQ(store.GetInt(key), i) << key;
        }
      }
      store.SetInt("fresh", n);
      EXPECT_EQ(SqliteSettingsStore(dir.path()).GetInt("fresh"), n);
    }
    EXPECT_TRUE(ReadBytes(file.string() + ".corrupt-1") == bad) << "the first file set aside is kept";
  }
}

TEST_F(StoreTest, FailedWriteStaysInMemoryAndIsSavedWithTheNextOne) {
  SqliteSettingsStore store(dir_.path());
  store.SetInt("coins", 1);
  sqlite3* other = nullptr;  // another process holding the write lock
  ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  store.SetInt("coins", 2);
  store.SetFloat("volume", 0.5f);
  EXPECT_TRUE(LoggedLineWith({"could not save settings to " + File().string()}));
  EXPECT_EQ(store.GetInt("coins"), 2);
  EXPECT_EQ(store.GetFloat("volume"), 0.5f);
  EXPECT_EQ(RawQuery(File(), "select value from prefs where key='coins'"), "1\n") << "the stored value is kept";

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  for (int i = 0; i < 1000 && RawQuery(File(), "select value from prefs where key='coins'") != "2\n"; ++i) {
    store.RetryIfDue();  // tried again on its own, paced
    ::usleep(10000);
  }
  EXPECT_EQ(RawQuery(File(), "select value from prefs where key='coins'"), "2\n") << "saved with no other write";
  EXPECT_TRUE(LoggedLineWith({"settings saved to " + File().string() + " again"}));
  store.SetInt("level", 3);
  SqliteSettingsStore reopened(dir_.path());
  EXPECT_EQ(reopened.GetInt("coins"), 2);
  EXPECT_EQ(reopened.GetFloat("volume"), 0.5f);
  EXPECT_EQ(reopened.GetInt("level"), 3);
  EXPECT_TRUE(Intact(File()));
}

// Where the file lives in memory until copied out (a browser's storage), the
// copy is made when a change is in the file, and only then.
TEST_F(StoreTest, EachChangeInTheFileIsToldAfterItIsThereAndAFailedWriteIsNot) {
  SqliteSettingsStore store(dir_.path());
  std::vector<std::string> seen;  // the stored coins at each call
  store.SetOnWritten([&] { seen.push_back(RawQuery(File(), "select value from prefs where key='coins'")); });
  store.SetInt("coins", 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"1\n"}));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  store.SetInt("coins", 2);
  EXPECT_EQ(seen.size(), 1u) << "nothing new in the file";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  for (int i = 0; i < 1000 && seen.size() < 3; ++i) {
    store.RetryIfDue();  // the retry, then the log folded in
    ::usleep(10000);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1\n", "2\n", "2\n"}));
}

// The destructor's last try writes what the lock released since the last try
// allows, without waiting for the next try to be due.
TEST_F(StoreTest, TheLastTryAtTheEndWritesWhatALockReleasedSinceAllows) {
  auto store = std::make_unique<SqliteSettingsStore>(dir_.path());
  store->SetInt("coins", 1);
  store->RaiseInt("progress", 4);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  store->SetInt("coins", 2);
  store->RaiseInt("progress", 5);
  ASSERT_EQ(store->UnsavedKeys(), (std::vector<std::string>{"coins", "progress"}));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  store.reset();
  EXPECT_EQ(RawQuery(File(), "select key, value from prefs order by key"), "coins|2\nprogress|5\n");
  EXPECT_TRUE(Intact(File()));
}

// A file that is cut short (as by a copy that did not finish) goes aside,
// also when it reads well but fails its check; the fresh store keeps what could be read, a key on
// several rows with its largest value, and one line says so.
TEST_F(StoreTest, DamagedFileGoesAsideAndWhatCanBeReadIsKept) {
  // The file cut to three quarters; or only its last page (an index's, after a
  // VACUUM), with a header that does not vouch for its size: it reads well.
  const auto cut = [](const fs::path& file, bool indexOnly) {
    if (indexOnly) RawExec(file, "VACUUM");
    std::string bytes = ReadBytes(file);
    bytes.resize(indexOnly ? bytes.size() - 1024 : bytes.size() * 3 / 4);
    if (indexOnly) bytes[95] = static_cast<char>(bytes[27] + 1);  // version-valid-for != change counter
    WriteBytes(file, bytes);
  };
  struct Case {
    const char* name;
    const char* table;
    bool indexOnly;
  };
  const Case cases[] = {
      {"unique keys", "CREATE TABLE prefs(key TEXT PRIMARY KEY, value)", false},
      {"a key on several rows", "CREATE TABLE prefs(key, value)", false},
      {"cut in its index", "PRAGMA page_size=1024; CREATE TABLE prefs(key TEXT PRIMARY KEY, value)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    RawExec(file, c.table);
    RawExec(file, "INSERT INTO prefs VALUES('pp_levels_cleared', 27), ('pp_total_score', 5000)");
    if (std::string(c.table).find("PRIMARY") == std::string::npos)
      RawExec(file, "INSERT INTO prefs VALUES('pp_levels_cleared', 3), ('pp_total_score', 4000)");
    std::string many = "INSERT INTO prefs VALUES('k0', 0)";
    for (int i = 1; i < 400; ++i) many += ", ('k" + std::to_string(i) + "', " + std::to_string(i) + ")";
    RawExec(file, many.c_str());
    cut(file, c.indexOnly);
    const std::string bytes = ReadBytes(file);
    Log::StartCapture();
    {
      SqliteSettingsStore store(dir.path());
      EXPECT_EQ(store.GetInt("pp_levels_cleared"), 27) << "the largest";
      EXPECT_EQ(store.GetInt("pp_total_score"), 5000);
      int read = 0;
      for (int i = 0; i < 400; ++i)
        if (store.HasKey("k" + std::to_string(i))) {
          ++read;
          EXPECT_EQ(store.GetInt("k" + std::to_string(i)), i);
        }
      EXPECT_GT(read, 0);
      store.RaiseInt("pp_levels_cleared", 28);
    }
    EXPECT_EQ(Log::CountContaining("moved it to " + file.string() + ".corrupt-1"), 1) << "said in one line";
    EXPECT_TRUE(ReadBytes(file.string() + ".corrupt-1") == bytes) << "the damaged file is kept as it was";
    EXPECT_TRUE(Intact(file));
    EXPECT_EQ(RawQuery(file, "select value from prefs where key in ('pp_levels_cleared', 'pp_total_score') order by key"),
              "28\n5000\n");
  }
}

// Runs in a child process: a store over `dataDir` must fall back to memory and
// still work, starting from `stored` under `key` (-1: nothing). As root, drops
// to "nobody" first so the folder's mode counts.
[[noreturn]] void ExpectMemoryStoreIn(const fs::path& dataDir, const std::string& key, int stored) {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
  SqliteSettingsStore store(dataDir);
  const bool read = store.GetInt(key, -1) == stored;
  store.SetInt(key, 3);
  const bool ok = !store.persistent() && store.GetInt(key) == 3;
  _exit(read && ok ? 0 : 1);
}

// A write-ahead log beside the file that belongs to another database (another
// game's folder, an unrelated program) goes aside; the file is read without it.
TEST_F(StoreTest, ALogOfAnotherDatabaseGoesAsideAndTheFileIsReadWithoutIt) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> leave;  // leaves a log in `dir`, its writer killed
  };
  const Case cases[] = {
      {"another game's store",
       [](const fs::path& d) {
         WriteThenKill(d, [](SqliteSettingsStore& s) { s.SetInt("pp_levels_cleared", 3); });
       }},
      {"an unrelated database",
       [](const fs::path& d) {
         const pid_t child = fork();
         if (child == 0) {
           sqlite3* db = nullptr;
           sqlite3_open((d / "settings.sqlite3").c_str(), &db);
           sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE notes(text); INSERT INTO notes VALUES('x');", nullptr,
                        nullptr, nullptr);
           ::kill(::getpid(), SIGKILL);
         }
         int status = 0;
         waitpid(child, &status, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir ours, theirs;
    const fs::path file = ours.path() / "settings.sqlite3";
    SqliteSettingsStore(ours.path()).SetInt("pp_levels_cleared", 27);
    c.leave(theirs.path());
    const std::string log = ReadBytes(theirs.path() / "settings.sqlite3-wal");
    ASSERT_GT(log.size(), 32u) << "the other database left its log";
    WriteBytes(ours.path() / "settings.sqlite3-wal", log);
    Log::StartCapture();
    {
      SqliteSettingsStore store(ours.path());
      EXPECT_EQ(store.GetInt("pp_levels_cleared"), 27);
      store.SetInt("music_volume", 1);
    }
    EXPECT_EQ(Log::CountContaining("belongs to another database"), 1) << "said in one line";
    EXPECT_TRUE(ReadBytes(file.string() + "-wal.foreign-1") == log) << "the other log is kept as it was";
    EXPECT_TRUE(Intact(file));
    EXPECT_EQ(RawQuery(file, "select value from prefs where key = 'pp_levels_cleared'"), "27\n");
    // In a folder the game cannot write, the file is read without the log.
    WriteBytes(ours.path() / "settings.sqlite3-wal", log);
    fs::permissions(ours.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
    fs::permissions(ours.path() / "settings.sqlite3-wal", fs::perms::others_read, fs::perm_options::add);
    fs::permissions(ours.path().parent_path(), fs::perms::others_exec, fs::perm_options::add);
    EXPECT_EXIT(ExpectMemoryStoreIn(ours.path(), "pp_levels_cleared", 27), testing::ExitedWithCode(0),
                "belongs to another database");
    fs::permissions(ours.path(), fs::perms::owner_all);
  }
}

TEST_F(StoreTest, FileDeletedWhileOpenIsWrittenAgainFromMemory) {
  SqliteSettingsStore store(dir_.path());
  store.SetInt("coins", 7);
  fs::remove(File());
  store.SetInt("level", 4);
  EXPECT_TRUE(LoggedLineWith({File().string(), "deleted or replaced"}));
  SqliteSettingsStore reopened(dir_.path());
  EXPECT_EQ(reopened.GetInt("coins"), 7);
  EXPECT_EQ(reopened.GetInt("level"), 4);
  EXPECT_TRUE(Intact(File()));
}

TEST_F(StoreTest, FileCorruptedWhileOpenIsMovedAsideAndRewrittenFromMemory) {
  SqliteSettingsStore store(dir_.path());
  store.SetInt("coins", 7);
  {  // Fold the WAL into the file, then wreck its first pages in place.
    sqlite3* other = nullptr;
    sqlite3_open(File().c_str(), &other);
    sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    std::fstream(File(), std::ios::in | std::ios::out | std::ios::binary) << std::string(8192, 'z');
  }
  store.SetInt("level", 4);
  EXPECT_TRUE(LoggedLineWith({File().string() + " ", File().string() + ".corrupt-1"}));
  SqliteSettingsStore reopened(dir_.path());
  EXPECT_EQ(reopened.GetInt("coins"), 7);
  EXPECT_EQ(reopened.GetInt("level"), 4);
  EXPECT_TRUE(Intact(File()));
}

// --- What others put in the file --------------------------------------------

TEST_F(StoreTest, RaisedKeysNeverGoDownWhoeverElseWroteThem) {
  SqliteSettingsStore store(dir_.path());
  store.RaiseInt("progress", 7);
  store.RaiseInt("progress", 5);
  EXPECT_EQ(store.GetInt("progress"), 7);
  EXPECT_EQ(RawQuery(File(), "select value from prefs where key='progress'"), "7\n");
  // Changes the row behind the store's back. The store last knew 7, so raising to 8 is right only
  // if it is compared with the 27 in the file.
  RawExec(File(), "update prefs set value = 27 where key = 'progress'");  // another game got further
  store.RaiseInt("progress", 8);
  EXPECT_EQ(RawQuery(File(), "select value from prefs where key='progress'"), "27\n");
  store.SetInt("plain", 9);
  RawExec(File(), "update prefs set value = 30 where key = 'plain'");
  store.SetInt("plain", 10);
  EXPECT_EQ(RawQuery(File(), "select value from prefs where key='plain'"), "10\n") << "a plain key takes the last write";
}

TEST_F(StoreTest, NumbersTypedAsTextAreReadAndOtherValuesAreLeftAsTheyAre) {
  // The temporary store closes at the semicolon, leaving a file with the prefs table for the raw
  // insert.
  SqliteSettingsStore(dir_.path()).SetInt("seed", 1);
  RawExec(File(),
          "insert into prefs values ('three', '3'), ('half', '2.5'), ('huge', '99999999999'), ('spaced', ' 4'), "
          "('word', 'lots'), ('empty', ''), ('blob', x'01'), ('null', NULL)");
  {
    SqliteSettingsStore store(dir_.path());
    EXPECT_EQ(store.GetInt("three", -1), 3);
    EXPECT_EQ(store.GetFloat("half", -1), 2.5f);
    EXPECT_EQ(store.GetInt("huge", -1), std::numeric_limits<int>::max());
    // Text counts as a number only when the whole of it is one: the leading space in ' 4' is
    // enough to refuse it.
    for (const char* key : {"spaced", "word", "empty", "blob", "null"}) {
      EXPECT_FALSE(store.HasKey(key)) << key;
      EXPECT_EQ(Log::CountContaining("key '" + std::string(key) + "' holds no number"), 1) << key;
      store.SetInt(key, 5);
      EXPECT_EQ(store.GetInt(key), 5) << "the session has its own value";
    }
    store.SetInt("three", 4);
  }
  // quote() keeps the types apart: text comes back in quotes and an integer bare. So "three" was
  // rewritten as a number, while the unreadable rows kept their bytes although the session set
  // them to 5.
  EXPECT_EQ(RawQuery(File(), "select key, quote(value) from prefs where key in ('spaced', 'word', 'blob', 'null', "
                              "'three') order by key"),
            "blob|X'01'\nnull|NULL\nspaced|' 4'\nthree|4\nword|'lots'\n");
}

// --- A folder it cannot write ------------------------------------------------

// Leaves a store holding coins = 7 in `dir`: closed cleanly (its journal
// files gone) or killed right after the write (they stay).
void StoreSevenCoins(const fs::path& dir, bool killed) {
  fs::create_directories(dir);
  if (!killed) {
    SqliteSettingsStore(dir).SetInt("coins", 7);
    return;
  }
  WriteThenKill(dir, [](SqliteSettingsStore& store) { store.SetInt("coins", 7); });
}

TEST_F(StoreTest, FolderThatCannotBeWrittenGivesAMemoryStoreStartingFromItsFile) {
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::path blocked = dir_.path() / "a-file";
  WriteBytes(blocked, "in the way");
  struct Case {
    fs::path dataDir;
    int stored;  // -1: no file there
    bool killed;
  };
  const Case cases[] = {
      {dir_.path() / "empty", -1, false},
      {blocked / "ballpit", -1, false},
      {dir_.path() / "closed store #1?%", 7, false},
      {dir_.path() / "store of a killed game", 7, true},
  };
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                        fs::perms::others_exec;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataDir);
    if (c.stored >= 0) StoreSevenCoins(c.dataDir, c.killed);
    if (c.dataDir.parent_path() != blocked) {
      fs::create_directories(c.dataDir);
      fs::permissions(c.dataDir, readOnly);
    }
    EXPECT_EXIT(ExpectMemoryStoreIn(c.dataDir, "coins", c.stored), testing::ExitedWithCode(0),
                "settings folder .*settings are kept in memory only and will not be saved");
    if (c.dataDir.parent_path() == blocked) continue;
    fs::permissions(c.dataDir, fs::perms::owner_all);
    if (c.stored < 0) {
      EXPECT_FALSE(fs::exists(c.dataDir / "settings.sqlite3"));
    } else {
      EXPECT_EQ(SqliteSettingsStore(c.dataDir).GetInt("coins"), 7) << "the file is left as it was";
    }
  }
}

// --- The journal and batches -----------------------------------------------

using Rows = std::vector<std::string>;
// A row appended, or none: the journal cleared.
using JournalOp = std::optional<std::string>;

void Apply(SettingsStore& store, const std::vector<JournalOp>& ops) {
  for (const JournalOp& op : ops) op ? store.AppendJournal(*op) : store.ClearJournal();
}

// The journal's rows in the file, one a line, as the sqlite3 shell quotes them.
std::string FileJournal(const fs::path& file) { return RawQuery(file, "select quote(row) from journal order by seq"); }

struct JournalCase {
  const char* name;
  std::vector<JournalOp> ops;
  Rows rows;
};

const JournalCase kJournalCases[] = {
    {"rows in order", {"12 down 540 300", "30 move 520 310", "41 up 520 310", "90 key space"},
     {"12 down 540 300", "30 move 520 310", "41 up 520 310", "90 key space"}},
    {"cleared", {"a", "b", std::nullopt}, {}},
    {"cleared, then appended to", {"a", "b", std::nullopt, "c", "d", std::nullopt, "e"}, {"e"}},
    {"texts as they are",
     {"", "x'); DROP TABLE journal; --", "two\nlines", "\xc3\xbc" "n\xc3\xaf" "code", std::string(3000, 'r')},
     {"", "x'); DROP TABLE journal; --", "two\nlines", "\xc3\xbc" "n\xc3\xaf" "code", std::string(3000, 'r')}},
};

TEST_P(RoundTripTest, JournalRowsKeepTheirOrderAndAClearEmptiesIt) {
  for (const JournalCase& c : kJournalCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto store = GetParam().open(dir.path());
    store->SetInt("pp_launch_count", 3);
    Apply(*store, c.ops);
    EXPECT_EQ(store->Journal(), c.rows);
    if (!GetParam().persists) continue;
    store.reset();
    auto reopened = GetParam().open(dir.path());
    EXPECT_EQ(reopened->Journal(), c.rows) << "after reopening";
    EXPECT_EQ(reopened->GetInt("pp_launch_count"), 3) << "the values beside it";
  }
  EXPECT_EQ(Log::Lines().size(), 0u) << "first line: " << Log::Lines()[0].text;
}

// A row is in the file once AppendJournal returns; rows and batches written
// without pause come back in order, none doubled, each batch whole or not at all.
TEST_F(StoreTest, EveryJournalRowThatReturnedSurvivesAKill) {
  const int status = WriteThenKill(dir_.path(), [](SqliteSettingsStore& store) {
    store.AppendJournal("a");
    store.ClearJournal();
    store.AppendJournal("b");
    store.AppendJournal("c");
  });
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  EXPECT_EQ(SqliteSettingsStore(dir_.path()).Journal(), (Rows{"b", "c"}));

  for (const int rounds : {3, 40}) {
    SCOPED_TRACE("killed after " + std::to_string(rounds) + " rounds");
    TempDir dir;
    const int last = LastRoundBeforeAKill(dir.path(), rounds, [](SqliteSettingsStore& store, int round) {
      store.AppendJournal("row " + std::to_string(round));
      const SettingsStore::Batch batch = store.BeginBatch();
      store.SetInt("batch", round);
      store.AppendJournal("batch " + std::to_string(round));
    });
    ASSERT_GE(last, rounds);
    SqliteSettingsStore store(dir.path());
    const int batches = store.GetInt("batch");
    EXPECT_GE(batches, last);
    Rows expected;
    for (int round = 1; round <= batches; ++round)
      for (const char* kind : {"row ", "batch "}) expected.push_back(kind + std::to_string(round));
    if (store.Journal().size() == expected.size() + 1) expected.push_back("row " + std::to_string(batches + 1));
    EXPECT_EQ(store.Journal(), expected) << "the batch's key and row together, in order";
  }
}

// While the file is busy, rows and clears wait in order behind what is saved
// and are written once it is free: none doubled, none lost, the written
// callback told only then. A file busy at the start is read without its locks.
TEST_F(StoreTest, JournalChangesWaitInOrderWhileTheFileIsBusyAndLandOnce) {
  struct Case {
    const char* name;
    bool atOpen;
    std::vector<JournalOp> before, whileBusy;
    Rows rows;
  };
  const Case cases[] = {
      {"rows wait behind the saved ones", false, {"a"}, {"b", "c"}, {"a", "b", "c"}},
      {"a clear waits in its place", false, {"a", "b"}, {"c", std::nullopt, "d", "e"}, {"d", "e"}},
      {"busy from the start", true, {"a", "b"}, {"c"}, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    auto store = std::make_unique<SqliteSettingsStore>(dir.path());
    Apply(*store, c.before);
    sqlite3* other = nullptr;  // another process holding the file's lock
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    if (c.atOpen) {
      store.reset();
      ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT", nullptr, nullptr, nullptr),
                SQLITE_OK);
      store = std::make_unique<SqliteSettingsStore>(dir.path());
      EXPECT_EQ(store->Journal(), (Rows{"a", "b"})) << "read without its locks";
    } else {
      ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    int written = 0;
    store->SetOnWritten([&] { ++written; });
    Apply(*store, c.whileBusy);
    store->RetryIfDue();
    EXPECT_EQ(store->Journal(), c.rows);
    EXPECT_EQ(store->UnsavedKeys(), Rows{"journal"});
    EXPECT_EQ(written, 0);
    sqlite3_close(other);
    for (int i = 0; i < 1000 && !store->UnsavedKeys().empty(); ++i) {
      store->RetryIfDue();
      ::usleep(10000);
    }
    EXPECT_EQ(store->UnsavedKeys(), Rows{});
    EXPECT_GE(written, 1) << "told once the rows are in the file";
    store->AppendJournal("z");
    Rows all = c.rows;
    all.push_back("z");
    std::string quoted;
    for (const std::string& row : all) quoted += "'" + row + "'\n";
    EXPECT_EQ(FileJournal(file), quoted);
    store.reset();
    EXPECT_EQ(SqliteSettingsStore(dir.path()).Journal(), all);
    EXPECT_TRUE(Intact(file));
  }
}

// A batch's writes land together at the outermost end: a process killed
// before it leaves none of them in the file, after it all that the file takes
// (a key it refuses waits alone, holding back nothing else).
TEST_F(StoreTest, ABatchLandsWholeAtItsOutermostEndOrNotAtAll) {
  enum Kill { InTheInner, AfterTheInner, AfterTheOuter };
  struct Case {
    const char* name;
    const char* sql;  // run on the file first
    Kill kill;
    const char* prefs;  // "key|value" lines in the file after the kill
    const char* journal;
  };
  const Case cases[] = {
      {"killed inside both", "", InTheInner, "x|1\n", "'a'\n"},
      {"killed after the inner one's end", "", AfterTheInner, "x|1\n", "'a'\n"},
      {"killed after the outer one's end", "", AfterTheOuter, "x|2\ny|3\n", "'c'\n'd'\n"},
      {"a key the file refuses", "CREATE TRIGGER no_y BEFORE INSERT ON prefs WHEN NEW.key = 'y' BEGIN SELECT RAISE(ABORT, 'no'); END;",
       AfterTheOuter, "x|2\n", "'c'\n'd'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    {
      SqliteSettingsStore store(dir.path());
      store.SetInt("x", 1);
      store.AppendJournal("a");
    }
    if (*c.sql) RawExec(file, c.sql);
    const int status = WriteThenKill(dir.path(), [&](SqliteSettingsStore& store) {
      const auto killHere = [&](Kill at) {
        if (at == c.kill) ::kill(::getpid(), SIGKILL);
      };
      {
        const SettingsStore::Batch outer = store.BeginBatch();
        store.SetInt("x", 2);
        store.AppendJournal("b");
        {
          const SettingsStore::Batch inner = store.BeginBatch();
          store.SetInt("y", 3);
          store.ClearJournal();
          store.AppendJournal("c");
          store.Flush(std::chrono::milliseconds{0});  // waits for the batch too
          store.RetryIfDue();
          killHere(InTheInner);
        }
        store.AppendJournal("d");
        killHere(AfterTheInner);
      }
      killHere(AfterTheOuter);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(RawQuery(file, "select key, value from prefs order by key"), c.prefs);
    EXPECT_EQ(FileJournal(file), c.journal);
    EXPECT_TRUE(Intact(file));
  }
  // The written callback, once, at the end; a batch that is moved ends once.
  SqliteSettingsStore store(dir_.path());
  int written = 0;
  store.SetOnWritten([&] { ++written; });
  {
    SettingsStore::Batch batch = store.BeginBatch();
    store.AppendJournal("a");
    store.SetInt("x", 1);
    SettingsStore::Batch moved = std::move(batch);
    store.AppendJournal("b");
    EXPECT_EQ(written, 0);
    EXPECT_EQ(store.UnsavedKeys(), (Rows{"journal", "x"}));
  }
  EXPECT_EQ(written, 1);
  EXPECT_EQ(store.UnsavedKeys(), Rows{});
  EXPECT_EQ(FileJournal(File()), "'a'\n'b'\n");
}

// The file's journal as another program may leave it: a row that is not text
// is skipped, said once and left there, by a clear too; a journal table of
// another shape is said once, left as it is, and the journal kept in memory,
// while the values are saved as ever.
TEST_F(StoreTest, AJournalRowThatIsNoTextIsSkippedAndLeftAndAJournalOfAnotherShapeHoldsBackNoKey) {
  struct Case {
    const char* name;
    const char* sql;
    Rows read;
    const char* said;
    const char* fileQuery;
    const char* fileAfter;  // after a clear, an append of 'c' and a Flush
    Rows unsaved;
  };
  const Case cases[] = {
      {"a row that is no text",
       "CREATE TABLE journal(seq INTEGER PRIMARY KEY, row TEXT NOT NULL); "
       "INSERT INTO journal(row) VALUES('a'), (x'01'), ('b'), (x'');",
       {"a", "b"}, "2 journal row(s) hold no text", "select quote(row) from journal order by seq", "X'01'\nX''\n'c'\n",
       {}},
      {"a journal of another shape", "CREATE TABLE journal(x); INSERT INTO journal VALUES('a');", {},
       "its journal table cannot be read", "select quote(x) from journal", "'a'\n", {"journal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "settings.sqlite3";
    SqliteSettingsStore(dir.path()).SetInt("coins", 1);
    RawExec(file, c.sql);
    Log::StartCapture();
    SqliteSettingsStore store(dir.path());
    EXPECT_EQ(store.Journal(), c.read);
    EXPECT_EQ(store.GetInt("coins"), 1);
    store.ClearJournal();
    store.AppendJournal("c");
    store.SetInt("coins", 5);
    store.Flush(std::chrono::milliseconds{0});
    store.Flush(std::chrono::milliseconds{0});
    EXPECT_EQ(store.Journal(), Rows{"c"});
    EXPECT_EQ(RawQuery(file, c.fileQuery), c.fileAfter);
    EXPECT_EQ(RawQuery(file, "select value from prefs where key = 'coins'"), "5\n") << "the key is saved";
    EXPECT_EQ(store.UnsavedKeys(), c.unsaved);
    EXPECT_EQ(Log::CountContaining(c.said), 1) << "said once";
    EXPECT_LE(Log::CountContaining("refuses the journal's change"), 1) << "said once";
    EXPECT_TRUE(Intact(file));
  }
}

// A file put in the store's place keeps its own journal unless this session
// wrote one (the level in play) or the file has none; a file found corrupt
// goes aside and the fresh one gets the session's journal.
TEST_F(StoreTest, TheSessionsJournalGoesToAFileReplacedUnlessTheFileHasOneAndTheSessionWroteNone) {
  struct Case {
    const char* name;
    bool sessionWrites;  // appends "c" before the change
    std::function<void(const fs::path& dir)> change;
    Rows rows;
    const char* said;
  };
  const auto theirs = [](const fs::path& dir) {
    TempDir other;
    {
      SqliteSettingsStore store(other.path());
      store.AppendJournal("x");
      store.AppendJournal("y");
    }
    fs::rename(other.path() / "settings.sqlite3", dir / "settings.sqlite3");
  };
  const Case cases[] = {
      {"replaced, the session wrote its journal", true, theirs, {"a", "b", "c"}, "give way to this session's 3"},
      {"replaced, the session wrote none", false, theirs, {"x", "y"}, "was deleted or replaced"},
      {"deleted", false, [](const fs::path& dir) { fs::remove(dir / "settings.sqlite3"); }, {"a", "b"},
       "was deleted or replaced"},
      {"corrupted in place", true,
       [](const fs::path& dir) {
         const fs::path file = dir / "settings.sqlite3";
         RawExec(file, "PRAGMA wal_checkpoint(TRUNCATE)");
         std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << std::string(8192, 'z');
       },
       {"a", "b", "c"}, ".corrupt-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      SqliteSettingsStore store(dir.path());
      store.AppendJournal("a");
      store.AppendJournal("b");
    }
    Log::StartCapture();
    {
      SqliteSettingsStore store(dir.path());
      if (c.sessionWrites) store.AppendJournal("c");
      c.change(dir.path());
      store.SetInt("coins", 1);
      EXPECT_EQ(store.Journal(), c.rows);
      EXPECT_EQ(store.UnsavedKeys(), Rows{});
    }
    EXPECT_EQ(Log::CountContaining(c.said), 1) << c.said;
    EXPECT_EQ(SqliteSettingsStore(dir.path()).Journal(), c.rows);
    EXPECT_TRUE(Intact(dir.path() / "settings.sqlite3"));
  }
}

// A folder the game cannot write: the journal starts from the file's rows and
// goes on in memory, named as unsaved; the file is left as it was.
[[noreturn]] void ExpectJournalInMemoryIn(const fs::path& dataDir) {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
  SqliteSettingsStore store(dataDir);
  const bool read = store.Journal() == Rows{"a", "b"};
  store.AppendJournal("c");
  const bool kept = !store.persistent() && store.Journal() == Rows{"a", "b", "c"} &&
                    store.UnsavedKeys() == Rows{"journal"} && !store.Flush(std::chrono::milliseconds{0});
  _exit(read && kept ? 0 : 1);
}

TEST_F(StoreTest, AFolderThatCannotBeWrittenKeepsTheJournalInMemoryFromTheFilesRows) {
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::path data = dir_.path() / "data";
  WriteThenKill(data, [](SqliteSettingsStore& store) {
    store.AppendJournal("a");
    store.AppendJournal("b");
  });
  fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  for (const char* side : {"settings.sqlite3", "settings.sqlite3-wal", "settings.sqlite3-shm"})
    if (fs::exists(data / side)) fs::permissions(data / side, fs::perms::others_read, fs::perm_options::add);
  EXPECT_EXIT(ExpectJournalInMemoryIn(data), testing::ExitedWithCode(0), "settings are kept in memory only");
  fs::permissions(data, fs::perms::owner_all);
  EXPECT_EQ(SqliteSettingsStore(data).Journal(), (Rows{"a", "b"})) << "the file is left as it was";
}

TEST(DefaultDataDirTest, OverrideThenXdgThenHome) {
  struct Case {
    const char* override;
    const char* xdg;  // null: unset
    const char* home;
    const char* expected;
  };
  // An override is used as it stands, while the other two get "ballpit" added. An empty or
  // relative XDG_DATA_HOME counts as unset and falls through to HOME.
  const Case cases[] = {
      {"/data/d", "/xdg", "/home/p", "/data/d"},
      {"", "/xdg", "/home/p", "/xdg/ballpit"},
      {"", nullptr, "/home/p", "/home/p/.local/share/ballpit"},
      {"", "", "/home/p", "/home/p/.local/share/ballpit"},
      {"", "relative", "/home/p", "/home/p/.local/share/ballpit"},
  };
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* oldXdgRaw = std::getenv("XDG_DATA_HOME");
  // Copied before the loop, as setenv may invalidate what getenv returned. The optional keeps an
  // unset variable apart from an empty one, so the right one is restored.
  const std::optional<std::string> oldXdg = oldXdgRaw ? std::optional<std::string>(oldXdgRaw) : std::nullopt;
  for (const Case& c : cases) {
    ::setenv("HOME", c.home, 1);
    if (c.xdg) {
      ::setenv("XDG_DATA_HOME", c.xdg, 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(DefaultDataDir(c.override), fs::path(c.expected)) << "override '" << c.override << "'";
  }
  ::setenv("HOME", oldHome.c_str(), 1);
  if (oldXdg) {
    ::setenv("XDG_DATA_HOME", oldXdg->c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace platform

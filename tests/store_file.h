#pragma once
// The settings file read and changed behind the store's back, with plain
// SQLite, as a player's sqlite3 or another program would.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace store_file {

/// Runs `sql` on the file.
inline void Sql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << error;
  sqlite3_free(error);
  sqlite3_close(db);
}

/// The first column of every row of `sql`, as the sqlite3 shell prints it, one a line.
inline std::string Query(const std::filesystem::path& file, const std::string& sql, const std::string& key = {}) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (!key.empty()) sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
      if (const unsigned char* text = sqlite3_column_text(st, 0)) out += (out.empty() ? "" : "\n") + std::string(reinterpret_cast<const char*>(text));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

/// The value of `key` in the file as the sqlite3 shell prints it; "" when absent.
inline std::string Stored(const std::filesystem::path& file, const std::string& key) {
  return Query(file, "SELECT value FROM prefs WHERE key = ?1", key);
}

/// What `PRAGMA integrity_check` says of the file ("ok" when it is sound).
inline std::string IntegrityCheck(const std::filesystem::path& file) { return Query(file, "PRAGMA integrity_check"); }

}  // namespace store_file

// Sound SQLite files that are not a store of ours, for the programs that must
// refuse them without a change: another program's table (in either journal
// mode) and our table name with other columns, each with the reason the
// store's check gives.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/damaged_store.h"

namespace kttest {

struct ForeignStore {
  const char *name;
  std::string bytes;
  const char *reason;
};

// The bytes of a SQLite file made at `file` by `sql`, in WAL mode or with
// the rollback journal; the file is removed again.
inline std::string sqliteFileBytes(const std::string &file, const char *sql, bool wal) {
  std::remove(file.c_str());
  sqlite3 *db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  if (wal) {
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);  // the last connection folds the WAL into the file
  const std::string bytes = readWholeFile(file);
  std::remove(file.c_str());
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

inline std::vector<ForeignStore> foreignStores(const std::string &scratch) {
  const char *notes =
      "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes(body) VALUES('shopping list');";
  return {
      {"notes", sqliteFileBytes(scratch, notes, false), "the file holds another program's tables (notes)"},
      {"notes in WAL mode", sqliteFileBytes(scratch, notes, true), "the file holds another program's tables (notes)"},
      {"keys with other columns",
       sqliteFileBytes(scratch, "CREATE TABLE keys(k TEXT, v TEXT); INSERT INTO keys VALUES('a', 'b');", false),
       "table keys has other columns"},
  };
}

// The side files SQLite leaves beside `file`, by their suffix ("-wal",
// "-shm", "-journal"); empty when there is none.
inline std::string sideFiles(const std::string &file) {
  std::string found;
  for (const char *suffix : {"-wal", "-shm", "-journal"})
    if (::access((file + suffix).c_str(), F_OK) == 0) found += suffix;
  return found;
}

}  // namespace kttest

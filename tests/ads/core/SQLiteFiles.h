#pragma once
// Runs SQL on a store's file behind the store's back: files made the way another program, an
// older version or a damaged disk would leave them.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace adstest {

inline void runSQL(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace adstest

/*
 * Wraps one SQLite connection and one name/value table for a store that keeps its working copy in
 * memory. The connection is published only after the table exists, so an open database implies a
 * usable table; without one, loading gives an empty map and writing or deleting does nothing.
 * Statements are finalized before the methods return, which lets closing release the connection.
 */
#include "ads/core/storage/GADKeyValueDatabase.h"

#include <sqlite3.h>

#include "ads/core/logging/GADEventLog.h"

namespace {

// SQLite's message describes the latest failed call on the connection, so it must be read before
// another call or the close replaces it.
const char* errorText(sqlite3* database) {
    const char* message = database ? sqlite3_errmsg(database) : nullptr;
    return message ? message : "No error info.";
}

}  // namespace

// The table name is joined into the SQL text unquoted, since SQLite cannot bind table names; it
// must be a plain identifier.
GADKeyValueDatabase::GADKeyValueDatabase(std::string table, std::string insertFailureFormat)
    : table_(std::move(table)), insertFailureFormat_(std::move(insertFailureFormat)) {}

GADKeyValueDatabase::~GADKeyValueDatabase() { close(); }

void GADKeyValueDatabase::close() {
    if (database_) sqlite3_close(database_);
    database_ = nullptr;
}

// Reopening drops the previous connection first, so after a failed open the object is closed even
// if it was open before.
bool GADKeyValueDatabase::open(const std::optional<std::string>& path) {
    close();
    if (!path) return false;
    sqlite3* database = nullptr;
    if (sqlite3_open(path->c_str(), &database) != SQLITE_OK) {
        GADLogErrorEventWithFormat(nullptr, "Couldn't open database.");
        // SQLite usually hands back a handle even when opening fails, and that handle still has to
        // be closed.
        if (database) sqlite3_close(database);
        return false;
    }
    // Waits up to 2000 milliseconds for a lock held by another connection before a statement fails
    // as busy.
    sqlite3_busy_timeout(database, 2000);
    // Backups of this system are whole-folder copies that skip nothing: there is no per-file
    // exclusion to set, so the step that marks the file always succeeds.
    sqlite3_exec(database, "pragma journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(database, "pragma synchronous=NORMAL;", nullptr, nullptr, nullptr);
    std::string create = "create table if not exists " + table_ + " (name text primary key, value text);";
    if (sqlite3_exec(database, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        GADLogErrorEventWithFormat(nullptr, "Couldn't create table. %s", errorText(database));
        sqlite3_close(database);
        return false;
    }
    database_ = database;
    return true;
}

std::map<std::string, std::string> GADKeyValueDatabase::loadValues() {
    std::map<std::string, std::string> values;
    if (!database_) return values;
    std::string select = "select name, value from " + table_ + ";";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_, select.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        GADLogErrorEventWithFormat(nullptr, "Couldn't prepare statement. %s", select);
        return values;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // The types are tested before the text is fetched, because fetching can convert the
        // column. Rows with a null or a blob in either column are skipped.
        if (sqlite3_column_type(statement, 0) != SQLITE_TEXT || sqlite3_column_type(statement, 1) != SQLITE_TEXT) {
            continue;
        }
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // The byte count is taken after the text call, so it is the length of the UTF-8 form;
        // building the strings with it keeps embedded zero bytes.
        int nameLength = sqlite3_column_bytes(statement, 0);
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        int valueLength = sqlite3_column_bytes(statement, 1);
        if (!name || !value) continue;
        values[std::string(name, static_cast<size_t>(nameLength))] = std::string(value, static_cast<size_t>(valueLength));
    }
    sqlite3_finalize(statement);
    return values;
}

void GADKeyValueDatabase::writeValues(const std::map<std::string, std::string>& values) {
    if (!database_) return;
    std::string insert = "insert or replace into " + table_ + " (name, value) values (?, ?);";
    // Each row has its own statement, so a row that fails is passed over and the rest are still
    // written.
    for (const auto& [key, value] : values) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database_, insert.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            GADLogErrorEventWithFormat(nullptr, "Couldn't prepare statement. %s", insert);
            continue;
        }
        // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound text
        // does not depend on the map's storage.
        if (sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_bind_text(statement, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
            sqlite3_finalize(statement);
            continue;
        }
        if (sqlite3_step(statement) != SQLITE_DONE) {
            GADLogErrorEventWithFormat(nullptr, insertFailureFormat_, key, value, errorText(database_));
        }
        sqlite3_finalize(statement);
    }
}

// Empties the table but keeps it, so later writes need no new set-up. A caller's copy in memory is
// not touched.
void GADKeyValueDatabase::deleteAll() {
    if (!database_) return;
    std::string remove = "delete from " + table_ + ";";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_, remove.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        GADLogErrorEventWithFormat(nullptr, "Couldn't prepare statement. %s", remove);
        return;
    }
    if (sqlite3_step(statement) != SQLITE_DONE) {
        GADLogErrorEventWithFormat(nullptr, "Couldn't execute statement. %s", remove);
    }
    sqlite3_finalize(statement);
}

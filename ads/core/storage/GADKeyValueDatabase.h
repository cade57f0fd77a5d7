#pragma once
// One SQLite file holding one table of (name text primary key, value text) rows: the common
// ground of the SDK's three stores. Every failure is reported as an error event with the store's
// texts and leaves the caller working in memory.
//
// Durability: the file runs in write-ahead-log mode with synchronous=NORMAL, so every row that
// was written survives the process being killed at any moment (SQLite's own guarantee); each
// row is its own statement, so a kill loses at most the row being written.
//
// Not thread-safe: each store calls it from its own serial write queue (and once at start).

#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;

class GADKeyValueDatabase {
public:
    // `insertFailureFormat` is the store's report of a failed row, with the key, the value and
    // SQLite's message as its three arguments.
    GADKeyValueDatabase(std::string table, std::string insertFailureFormat);
    ~GADKeyValueDatabase();
    GADKeyValueDatabase(const GADKeyValueDatabase&) = delete;
    GADKeyValueDatabase& operator=(const GADKeyValueDatabase&) = delete;

    // Opens (creating) the file and its table.
    bool open(const std::optional<std::string>& path);
    bool isOpen() const { return database_ != nullptr; }
    std::map<std::string, std::string> loadValues();
    // One insert-or-replace statement per row; no transaction spans the rows.
    void writeValues(const std::map<std::string, std::string>& values);
    // Deletes every row.
    void deleteAll();
    void close();

private:
    sqlite3* database_ = nullptr;
    std::string table_;
    std::string insertFailureFormat_;
};

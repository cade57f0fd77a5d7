#pragma once
// The SDK's persistent string store: the "storage" table of one SQLite file, read once into
// memory and written behind.
//
// Contract:
//  - Reads answer from memory only, synchronously on the lock queue; updates are queued on the
//    same serial queue, so a read issued after an update on the same thread sees it.
//  - Writes run on the write queue, coalesced (one pass writes every row changed since the
//    previous pass); an update that does not change the cached value writes nothing.
//  - Queue order is always write queue, then lock queue, never the reverse.
//  - A store that cannot be opened keeps working in memory for the process.
//  - A missing key reads as the empty string; there is no delete.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/storage/GADKeyValueDatabase.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

class GADSQLStorage : public std::enable_shared_from_this<GADSQLStorage> {
public:
    // The store of the SDK support directory's "storage" file.
    static const std::shared_ptr<GADSQLStorage>& sharedInstance();
    // A store on the given file (none: memory only). Counts one launch, as the shared store does.
    static std::shared_ptr<GADSQLStorage> make(const std::optional<std::string>& path);

    void setString(const std::optional<std::string>& value, const std::string& key);
    void setSynchronousString(const std::optional<std::string>& value, const std::string& key);
    std::string stringForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    platform::Value::Array arrayForKey(const std::string& key) const;
    platform::Value::Dictionary dictionaryForKey(const std::string& key) const;
    void setJSONObject(const platform::Value& object, const std::string& key);
    void setArray(const platform::Value::Array& array, const std::string& key);
    void setDictionary(const platform::Value::Dictionary& dictionary, const std::string& key);
    std::string operator[](const std::string& key) const { return stringForKey(key); }

    bool isPersistent() const;
    // Blocks until every queued update has been written (for orderly tests and shutdown).
    void flush();

private:
    GADSQLStorage();
    void start(const std::optional<std::string>& path);
    void writeUpdatedValues();

    std::unique_ptr<GADKeyValueDatabase> database_;
    std::map<std::string, std::string> values_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::shared_ptr<platform::DispatchQueue> writeQueue_;
    std::map<std::string, std::string> valuesToWrite_;
};

#pragma once
// The settings store of mediation adapters: live values whose keys begin "adapter:", kept in the
// SQLite file "AdapterSettings". It has no defaults: every getter takes the caller's. Storage,
// queues and write-behind are those of GADSettings; updates post no notification.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/storage/GADKeyValueDatabase.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

class GADAdapterSettings : public std::enable_shared_from_this<GADAdapterSettings> {
public:
    // Cleared once at creation when the application object says persistent state is reset.
    static const std::shared_ptr<GADAdapterSettings>& sharedInstance();
    static std::shared_ptr<GADAdapterSettings> make(const std::optional<std::string>& path);

    std::string stringForKey(const std::string& key, const std::string& defaultValue) const;
    int64_t longLongForKey(const std::string& key, int64_t defaultValue) const;
    int64_t integerForKey(const std::string& key, int64_t defaultValue) const;
    double doubleForKey(const std::string& key, double defaultValue) const;
    bool boolForKey(const std::string& key, bool defaultValue) const;
    // Stored text that does not parse gives the empty container, not the default.
    platform::Value::Array arrayForKey(const std::string& key, const platform::Value::Array& defaultValue) const;
    platform::Value::Dictionary dictionaryForKey(const std::string& key,
                                                 const platform::Value::Dictionary& defaultValue) const;
    std::optional<std::string> internalStringForKey(const std::string& key) const;

    // Values are kept as text: numbers as their decimal text, arrays and dictionaries as their JSON
    // text, which the container getters read back.
    void addEntriesFromDictionary(const platform::Value::Dictionary& entries);
    void clearDatabaseValues();
    // Blocks until queued updates have been applied and written.
    void flush();

private:
    GADAdapterSettings();
    void start(const std::optional<std::string>& path);

    std::unique_ptr<GADKeyValueDatabase> database_;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::string> valuesToWrite_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::shared_ptr<platform::DispatchQueue> writeQueue_;
};

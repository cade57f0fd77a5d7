#pragma once
// Every tunable of the ad SDK: the built-in defaults, overlaid by the rows of the SQLite file
// "Settings", overlaid by live values from the servers.
//
// Contract:
//  - Reads answer from memory. A read never misses an update queued earlier on the same thread:
//    while updates are queued, reads wait for them on the lock queue.
//  - Live values are applied asynchronously on the lock queue; changed values are written
//    behind on the write queue (one insert-or-replace per row) and announced once per batch
//    with "com.zivire.settings.update.did" (object: the application object), posted from a
//    global queue. A batch that changes nothing writes and posts nothing.
//  - A key without any value reports "Settings key must have a default value. Key: %@" and reads
//    as the getter's zero value. Values of an unexpected kind convert as the getters say and
//    never fail.
//  - A store that cannot be opened keeps working in memory for the process.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "ads/core/storage/GADKeyValueDatabase.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kGADSettingsUpdateDidNotification = "com.zivire.settings.update.did";

class GADSettings : public std::enable_shared_from_this<GADSettings> {
public:
    // The store of the SDK support directory's "Settings" file; reset once at creation when the
    // application object says so.
    static const std::shared_ptr<GADSettings>& sharedInstance();
    // A store on the given file (none: memory only), without the reset question.
    static std::shared_ptr<GADSettings> make(const std::optional<std::string>& path);

    std::optional<platform::Value> objectForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    std::map<std::string, std::string> stringsForKeys(const std::vector<std::string>& keys) const;
    int64_t longLongForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    platform::Value::Array arrayForKey(const std::string& key) const;
    platform::Value::Dictionary dictionaryForKey(const std::string& key) const;

    // Applies live values (text as a rule; other kinds are kept as given and written as text).
    void addEntriesFromDictionary(const platform::Value::Dictionary& entries);
    void resetToDefaults();

    bool isPersistent() const;
    // Blocks until queued updates have been applied and written.
    void flush();

private:
    GADSettings();
    void start(const std::optional<std::string>& path);
    // Lock queue only.
    void updateValue(const platform::Value& value, const std::string& key);
    void writeUpdates();
    template <typename F>
    auto read(F&& reader) const;

    std::unique_ptr<GADKeyValueDatabase> database_;
    mutable std::shared_mutex valuesLock_;
    std::map<std::string, platform::Value, std::less<>> values_;
    std::map<std::string, platform::Value> valuesToWrite_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::shared_ptr<platform::DispatchQueue> writeQueue_;
    std::atomic<int> pendingUpdates_{0};
};

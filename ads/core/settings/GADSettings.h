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
//  - Intervals and time-outs, live or stored, are held to their ranges (GADSettingsIntervalRanges.h);
//    one that is no finite number is dropped.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ads/core/storage/GADKeyValueDatabase.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kGADSettingsUpdateDidNotification = "com.zivire.settings.update.did";

class GADSettingsEntry;
class GADSettingsSnapshot;

class GADSettings : public std::enable_shared_from_this<GADSettings> {
public:
    // The store of the SDK support directory's "Settings" file; reset once at creation when the
    // application object says so.
    static const std::shared_ptr<GADSettings>& sharedInstance();
    // A store on the given file (none: memory only), without the reset question.
    static std::shared_ptr<GADSettings> make(const std::optional<std::string>& path);

    std::optional<platform::Value> objectForKey(std::string_view key) const;
    std::string stringForKey(std::string_view key) const;
    std::map<std::string, std::string> stringsForKeys(const std::vector<std::string>& keys) const;
    int64_t longLongForKey(std::string_view key) const;
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    platform::Value::Array arrayForKey(std::string_view key) const;
    platform::Value::Dictionary dictionaryForKey(std::string_view key) const;

    // Applies live values (text as a rule; other kinds are kept as given and written as text).
    void addEntriesFromDictionary(const platform::Value::Dictionary& entries);
    void resetToDefaults();

    bool isPersistent() const;
    // Blocks until queued updates have been applied and written.
    void flush();

private:
    GADSettings();
    void start(const std::optional<std::string>& path);
    // The state a read answers from, once the updates queued so far have been applied. The
    // reference stays valid until this thread's next read of any store.
    const GADSettingsSnapshot& current() const;
    // The entry of the key, or nullptr; valid as long as the state it came from (see current()).
    const GADSettingsEntry* entryForKey(std::string_view key) const;
    // The entry's text, copied: the container getters parse it while other reads may happen.
    std::optional<std::string> textForKey(std::string_view key) const;
    // Lock queue only.
    void apply(const platform::Value::Dictionary& entries);
    void publish(std::shared_ptr<const GADSettingsSnapshot> next);
    void writeUpdates();

    std::unique_ptr<GADKeyValueDatabase> database_;
    // The state is immutable, and a change publishes a new one (on the lock queue).
    // `currentAddress_` is the address of the published state, so that a thread that already
    // holds that state reads it without a lock; only a thread that sees a new address takes
    // `currentLock_` to copy the pointer (the standard library's atomic shared pointer of this
    // toolchain releases its load without ordering it before the next exchange).
    mutable std::mutex currentLock_;
    std::shared_ptr<const GADSettingsSnapshot> current_;
    std::atomic<const GADSettingsSnapshot*> currentAddress_{nullptr};
    std::map<std::string, platform::Value> valuesToWrite_;
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::shared_ptr<platform::DispatchQueue> writeQueue_;
    // Batches queued on the lock queue and not yet applied; while there are any, reads wait.
    std::atomic<int> pendingUpdates_{0};
};

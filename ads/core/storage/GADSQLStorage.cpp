/*
 * Keeps string values in a memory map backed by a SQLite table. An update changes the map on the
 * lock queue, notes the row as pending and queues a pass on the write queue, which takes the
 * pending rows and writes them. Numbers, arrays and dictionaries are converted to and from text on
 * top of the string calls. Blocking calls must not be made from the store's own queues, as waiting
 * on the current serial queue deadlocks.
 */
#include "ads/core/storage/GADSQLStorage.h"

#include <filesystem>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/storage/GADSDKSupportDirectory.h"
#include "ads/core/util/GADJSON.h"

// The first call opens the file and loads it on the calling thread; concurrent first callers wait
// for that. Without a support directory the path is empty and the store works in memory.
const std::shared_ptr<GADSQLStorage>& GADSQLStorage::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADSQLStorage>([] {
        std::optional<std::string> directory = GADSDKSupportDirectoryURL();
        std::optional<std::string> path;
        if (directory) path = (std::filesystem::path(*directory) / "storage").string();
        return make(path);
    }());
    return *instance;
}

// Construction and start are separate because start calls setString, which uses weak_from_this,
// and that needs an owning shared_ptr to exist already.
std::shared_ptr<GADSQLStorage> GADSQLStorage::make(const std::optional<std::string>& path) {
    std::shared_ptr<GADSQLStorage> storage(new GADSQLStorage());
    storage->start(path);
    return storage;
}

GADSQLStorage::GADSQLStorage()
    : database_(std::make_unique<GADKeyValueDatabase>(
          "storage", "Couldn't insert key/string. key: %@\nvalue: %@\nError: %s")),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.sql-storage-lock", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInteractive)),
      writeQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.sql-storage-write", GADQueueAttribute::Serial,
                                         GADQualityOfService::Utility)) {}

// The map is filled without the lock queue, which is fine only here, before the store is handed to
// anyone.
void GADSQLStorage::start(const std::optional<std::string>& path) {
    if (database_->open(path)) {
        values_ = database_->loadValues();
    } else {
        GADLogErrorEventWithFormat(nullptr, "Database initialization failed. Keeping values in memory only. %@",
                                   path.value_or("(null)"));
    }
    // A stored "4" becomes "5". The new count takes the normal write path, so a store in memory
    // cannot carry it to the next launch.
    setString(std::to_string(integerForKey("app_starts_no_flags") + 1), "app_starts_no_flags");
}

bool GADSQLStorage::isPersistent() const { return database_->isOpen(); }

// No value or an empty key is ignored, so passing none does not clear an entry. The queued blocks
// hold the store weakly and do nothing once it is gone.
void GADSQLStorage::setString(const std::optional<std::string>& value, const std::string& key) {
    if (!value || key.empty()) return;
    std::weak_ptr<GADSQLStorage> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf, key, value = *value] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto existing = self->values_.find(key);
        if (existing != self->values_.end() && existing->second == value) return;
        self->values_[key] = value;
        // Pending rows are keyed, so the latest value wins: "a", "b", "c" set before a pass runs
        // lead to one row holding "c". The passes queued for the earlier updates or left over find
        // nothing pending.
        self->valuesToWrite_[key] = value;
        self->writeQueue_->async([weakSelf] {
            if (auto s = weakSelf.lock()) s->writeUpdatedValues();
        });
    });
}

// Returns after the write pass has run. An unchanged value leaves just the first block, so the
// pass still runs and writes an update of the same value that was pending.
void GADSQLStorage::setSynchronousString(const std::optional<std::string>& value, const std::string& key) {
    if (!value || key.empty()) return;
    lockQueue_->sync([&] {
        auto existing = values_.find(key);
        if (existing != values_.end() && existing->second == *value) return;
        values_[key] = *value;
        valuesToWrite_[key] = *value;
    });
    // This must stay outside the lock queue block: the pass itself waits on the lock queue, and
    // nesting the two would deadlock.
    writeQueue_->sync([this] { writeUpdatedValues(); });
}

// Runs on the write queue. Without a database it returns before the swap, and the pending map
// keeps the latest value of each changed key.
void GADSQLStorage::writeUpdatedValues() {
    if (!database_->isOpen()) return;
    std::map<std::string, std::string> pending;
    // The swap is the only part under the lock queue, so readers do not wait for the disk. Updates
    // that arrive later go into the emptied map and are left to the next pass.
    lockQueue_->sync([&] { pending.swap(valuesToWrite_); });
    database_->writeValues(pending);
}

// The order matters: draining the lock queue first lets queued updates add their write passes,
// which the second wait then covers. The other way round, those passes could be missed.
void GADSQLStorage::flush() {
    lockQueue_->sync([] {});
    writeQueue_->sync([] {});
}

std::string GADSQLStorage::stringForKey(const std::string& key) const {
    std::string value;
    lockQueue_->sync([&] {
        auto it = values_.find(key);
        if (it != values_.end()) value = it->second;
    });
    return value;
}

// Numbers are kept as text and converted on each read.
int64_t GADSQLStorage::integerForKey(const std::string& key) const { return platform::Value(stringForKey(key)).integerValue(); }

double GADSQLStorage::doubleForKey(const std::string& key) const { return platform::Value(stringForKey(key)).doubleValue(); }

platform::Value::Array GADSQLStorage::arrayForKey(const std::string& key) const {
    std::string text = stringForKey(key);
    // A missing key is answered here, before parsing, so it is not reported as a broken entry.
    if (text.empty()) return {};
    platform::Error error;
    std::optional<platform::Value::Array> array = GADJSONArrayFromString(std::string_view(text), &error);
    if (!array) {
        GADLogErrorEventWithFormat(nullptr, "Error deserializing the array in SQL storage.\nkey: %@\nvalue: %@\nerror: %@",
                                   key, text, error);
        return {};
    }
    return std::move(*array);
}

platform::Value::Dictionary GADSQLStorage::dictionaryForKey(const std::string& key) const {
    std::string text = stringForKey(key);
    if (text.empty()) return {};
    platform::Error error;
    std::optional<platform::Value::Dictionary> dictionary = GADJSONDictionaryFromString(std::string_view(text), &error);
    // Text that does not parse is reported and read as empty; the stored text stays until it is
    // overwritten.
    if (!dictionary) {
        GADLogErrorEventWithFormat(nullptr,
                                   "Error deserializing the dictionary in SQL storage.\nkey: %@\nvalue: %@\nerror: %@",
                                   key, text, error);
        return {};
    }
    return std::move(*dictionary);
}

// An object that is no valid JSON or fails to serialize is reported and leaves the earlier value
// in place. Otherwise the text goes through setString, so the write is asynchronous and identical
// text writes nothing.
void GADSQLStorage::setJSONObject(const platform::Value& object, const std::string& key) {
    if (key.empty()) return;
    if (!GADIsValidJSONObject(object)) {
        GADLogErrorEventWithFormat(nullptr, "Cannot save invalid JSON object to storage. Object: %@", object);
        return;
    }
    platform::Error error;
    std::optional<std::string> text = GADJSONStringFromObject(object, &error);
    if (!text) {
        GADLogErrorEventWithFormat(nullptr, "Serializing and storing JSON object failed. Error: %@", error);
        return;
    }
    setString(*text, key);
}

void GADSQLStorage::setArray(const platform::Value::Array& array, const std::string& key) {
    setJSONObject(platform::Value(array), key);
}

void GADSQLStorage::setDictionary(const platform::Value::Dictionary& dictionary, const std::string& key) {
    setJSONObject(platform::Value(dictionary), key);
}

/*
 * Keeps adapter values as text in memory and writes changes behind to a key-value database. The
 * in-memory maps belong to the serial lock queue once the store is shared: getters wait on it, and
 * updates run on it asynchronously. An update compares incoming texts with those in memory and
 * passes only the changed rows to a second serial queue, which does the database writes and
 * deletions. Typed getters convert the stored text on each read.
 */
#include "ads/core/settings/GADAdapterSettings.h"

#include <filesystem>

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsValueText.h"
#include "ads/core/storage/GADSDKSupportDirectory.h"
#include "ads/core/util/GADJSON.h"

const std::shared_ptr<GADAdapterSettings>& GADAdapterSettings::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADAdapterSettings>([] {
        std::optional<std::string> directory = GADSDKSupportDirectoryURL();
        std::optional<std::string> path;
        if (directory) path = (std::filesystem::path(*directory) / "AdapterSettings").string();
        std::shared_ptr<GADAdapterSettings> settings = make(path);
        // Asks the main settings, so this store's first use also creates that one.
        if (GADApplication::shouldResetPersistentStateWithSettings(*GADSettings::sharedInstance())) {
            // The clearing is asynchronous, yet getters called after this point already see the
            // empty store, because they line up behind it on the serial lock queue.
            settings->clearDatabaseValues();
        }
        return settings;
    }());
    return *instance;
}

// The store has to be owned by a shared pointer: updates and clearing capture weak_from_this(),
// which is empty for an object without such an owner, and their queued work would then do nothing.
std::shared_ptr<GADAdapterSettings> GADAdapterSettings::make(const std::optional<std::string>& path) {
    std::shared_ptr<GADAdapterSettings> settings(new GADAdapterSettings());
    settings->start(path);
    return settings;
}

GADAdapterSettings::GADAdapterSettings()
    : database_(std::make_unique<GADKeyValueDatabase>(
          "adapter_settings", "Couldn't insert key/string. key: %@\nstring: %@\nError: %s")),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.adapter-settings-lock", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInteractive)),
      writeQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.adapter-settings-write", GADQueueAttribute::Serial,
                                         GADQualityOfService::Utility)) {}

void GADAdapterSettings::start(const std::optional<std::string>& path) {
    try {
        // Touches the map without the lock queue because no other thread has the object yet. If
        // opening or loading fails, the map stays empty and the store goes on working from memory.
        if (database_->open(path)) values_ = database_->loadValues();
    } catch (...) {
        GADLogErrorEventWithFormat(nullptr, "Exception raised when initializing GADAdapterSettings.");
    }
}

// Waiting on the serial queue means updates queued earlier by the same thread are already visible.
// It must not be called from a block on that queue, which would wait for itself.
std::optional<std::string> GADAdapterSettings::internalStringForKey(const std::string& key) const {
    std::optional<std::string> value;
    lockQueue_->sync([&] {
        auto it = values_.find(key);
        if (it != values_.end()) value = it->second;
    });
    return value;
}

std::string GADAdapterSettings::stringForKey(const std::string& key, const std::string& defaultValue) const {
    return internalStringForKey(key).value_or(defaultValue);
}

// The default stands in only for a missing key. A stored text that is not a number gets whatever
// the value conversion gives, here and in the double and boolean getters.
int64_t GADAdapterSettings::longLongForKey(const std::string& key, int64_t defaultValue) const {
    std::optional<std::string> value = internalStringForKey(key);
    return value ? platform::Value(*value).integerValue() : defaultValue;
}

int64_t GADAdapterSettings::integerForKey(const std::string& key, int64_t defaultValue) const {
    return longLongForKey(key, defaultValue);
}

double GADAdapterSettings::doubleForKey(const std::string& key, double defaultValue) const {
    std::optional<std::string> value = internalStringForKey(key);
    return value ? platform::Value(*value).doubleValue() : defaultValue;
}

bool GADAdapterSettings::boolForKey(const std::string& key, bool defaultValue) const {
    std::optional<std::string> value = internalStringForKey(key);
    return value ? platform::Value(*value).boolValue() : defaultValue;
}

platform::Value::Array GADAdapterSettings::arrayForKey(const std::string& key,
                                                       const platform::Value::Array& defaultValue) const {
    std::optional<std::string> value = internalStringForKey(key);
    if (!value) return defaultValue;
    return GADJSONArrayFromString(std::string_view(*value)).value_or(platform::Value::Array{});
}

platform::Value::Dictionary GADAdapterSettings::dictionaryForKey(const std::string& key,
                                                                 const platform::Value::Dictionary& defaultValue) const {
    std::optional<std::string> value = internalStringForKey(key);
    if (!value) return defaultValue;
    return GADJSONDictionaryFromString(std::string_view(*value)).value_or(platform::Value::Dictionary{});
}

void GADAdapterSettings::addEntriesFromDictionary(const platform::Value::Dictionary& entries) {
    std::weak_ptr<GADAdapterSettings> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf, entries] {
        auto self = weakSelf.lock();
        if (!self) return;
        for (const auto& [key, value] : entries) {
            std::string text = GADSettingsValueText(value);
            auto it = self->values_.find(key);
            // The comparison is between texts, so a number arriving again with the same decimal
            // text causes no database write.
            if (it != self->values_.end() && it->second == text) continue;
            self->values_[key] = text;
            self->valuesToWrite_[key] = text;
        }
        if (self->valuesToWrite_.empty()) return;
        std::map<std::string, std::string> rows;
        // Swapping hands the collected rows to this batch and leaves the shared map empty, so the
        // next batch does not write them again.
        rows.swap(self->valuesToWrite_);
        // Queued from within the lock queue, so database writes happen in the order of the
        // updates, while getters do not wait for the disk.
        self->writeQueue_->async([weakSelf, rows = std::move(rows)] {
            if (auto s = weakSelf.lock()) s->database_->writeValues(rows);
        });
    });
}

void GADAdapterSettings::clearDatabaseValues() {
    if (!database_->isOpen()) return;
    std::weak_ptr<GADAdapterSettings> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || (self->values_.empty() && self->valuesToWrite_.empty())) return;
        self->values_.clear();
        self->valuesToWrite_.clear();
        // Lands after the writes of earlier updates and before those of later ones, so old rows
        // cannot come back and new ones are not deleted.
        self->writeQueue_->async([weakSelf] {
            if (auto s = weakSelf.lock()) s->database_->deleteAll();
        });
    });
}

// The order matters: blocks on the lock queue are what add work to the write queue. Waiting for
// the write queue first could miss the rows of an update still to be applied. Neither queue may
// call this itself.
void GADAdapterSettings::flush() {
    lockQueue_->sync([] {});
    writeQueue_->sync([] {});
}

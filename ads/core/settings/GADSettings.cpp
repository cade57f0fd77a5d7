#include "ads/core/settings/GADSettings.h"

#include <filesystem>
#include <mutex>

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/settings/GADSettingsValueText.h"
#include "ads/core/storage/GADSDKSupportDirectory.h"
#include "ads/core/util/GADJSON.h"

namespace {

std::string stringOf(const std::optional<platform::Value>& value) {
    if (!value) return std::string();
    if (const std::string* s = value->asString()) return *s;
    if (value->isNumber()) return value->stringValue();
    return value->description();
}

bool hasNumericReading(const platform::Value& value) { return value.isNumber() || value.isString(); }

void reportMissingDefault(const std::string& key) {
    GADLogErrorEventWithFormat(nullptr, "Settings key must have a default value. Key: %@", key);
}

}  // namespace

const std::shared_ptr<GADSettings>& GADSettings::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADSettings>([] {
        std::optional<std::string> directory = GADSDKSupportDirectoryURL();
        std::optional<std::string> path;
        if (directory) path = (std::filesystem::path(*directory) / "Settings").string();
        std::shared_ptr<GADSettings> settings = make(path);
        if (GADApplication::shouldResetPersistentStateWithSettings(*settings)) settings->resetToDefaults();
        return settings;
    }());
    return *instance;
}

std::shared_ptr<GADSettings> GADSettings::make(const std::optional<std::string>& path) {
    std::shared_ptr<GADSettings> settings(new GADSettings());
    settings->start(path);
    return settings;
}

GADSettings::GADSettings()
    : database_(std::make_unique<GADKeyValueDatabase>(
          "settings", "Couldn't insert key/string. key: %@\nstring: %@\nError: %s")),
      lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.settings-lock", GADQueueAttribute::Serial,
                                        GADQualityOfService::UserInteractive)),
      writeQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.settings-write", GADQueueAttribute::Serial,
                                         GADQualityOfService::Utility)) {}

void GADSettings::start(const std::optional<std::string>& path) {
    platform::Value::Dictionary defaults = GADSettingsDefaultValues();
    values_.insert(defaults.begin(), defaults.end());
    try {
        if (database_->open(path)) {
            for (auto& [key, value] : database_->loadValues()) values_[key] = platform::Value(std::move(value));
        }
    } catch (...) {
        GADLogErrorEventWithFormat(nullptr, "Exception raised when initializing GADSettings.");
    }
}

bool GADSettings::isPersistent() const { return database_->isOpen(); }

template <typename F>
auto GADSettings::read(F&& reader) const {
    if (pendingUpdates_.load(std::memory_order_acquire) == 0) {
        std::shared_lock<std::shared_mutex> lock(valuesLock_);
        return reader();
    }
    decltype(reader()) result{};
    lockQueue_->sync([&] {
        std::shared_lock<std::shared_mutex> lock(valuesLock_);
        result = reader();
    });
    return result;
}

std::optional<platform::Value> GADSettings::objectForKey(const std::string& key) const {
    std::optional<platform::Value> value = read([&]() -> std::optional<platform::Value> {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    });
    if (!value) reportMissingDefault(key);
    return value;
}

std::string GADSettings::stringForKey(const std::string& key) const { return stringOf(objectForKey(key)); }

std::map<std::string, std::string> GADSettings::stringsForKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> missing;
    std::map<std::string, std::string> strings = read([&] {
        std::map<std::string, std::string> out;
        for (const std::string& key : keys) {
            auto it = values_.find(key);
            if (it == values_.end()) {
                missing.push_back(key);
                out[key] = std::string();
            } else {
                out[key] = stringOf(it->second);
            }
        }
        return out;
    });
    for (const std::string& key : missing) reportMissingDefault(key);
    return strings;
}

int64_t GADSettings::longLongForKey(const std::string& key) const { return integerForKey(key); }

int64_t GADSettings::integerForKey(const std::string& key) const {
    std::optional<platform::Value> value = objectForKey(key);
    return value && hasNumericReading(*value) ? value->integerValue() : 0;
}

double GADSettings::doubleForKey(const std::string& key) const {
    std::optional<platform::Value> value = objectForKey(key);
    return value && hasNumericReading(*value) ? value->doubleValue() : 0.0;
}

bool GADSettings::boolForKey(const std::string& key) const {
    std::optional<platform::Value> value = objectForKey(key);
    return value && hasNumericReading(*value) ? value->boolValue() : false;
}

platform::Value::Array GADSettings::arrayForKey(const std::string& key) const {
    std::optional<platform::Value> value = objectForKey(key);
    if (!value) return {};
    std::string text = stringOf(value);
    platform::Error error;
    std::optional<platform::Value::Array> array = GADJSONArrayFromString(std::string_view(text), &error);
    if (!array) {
        GADLogErrorEventWithFormat(nullptr, "Error deserializing JSON object.\nkey: %@\nvalue: %@\nerror: %@", key, text,
                                   error);
        return {};
    }
    return std::move(*array);
}

platform::Value::Dictionary GADSettings::dictionaryForKey(const std::string& key) const {
    std::optional<platform::Value> value = objectForKey(key);
    if (!value) return {};
    std::string text = stringOf(value);
    platform::Error error;
    std::optional<platform::Value::Dictionary> dictionary = GADJSONDictionaryFromString(std::string_view(text), &error);
    if (!dictionary) {
        GADLogErrorEventWithFormat(nullptr, "Error deserializing JSON object.\nkey: %@\nvalue: %@\nerror: %@", key, text,
                                   error);
        return {};
    }
    return std::move(*dictionary);
}

void GADSettings::addEntriesFromDictionary(const platform::Value::Dictionary& entries) {
    pendingUpdates_.fetch_add(1, std::memory_order_acq_rel);
    std::weak_ptr<GADSettings> weakSelf = weak_from_this();
    lockQueue_->async([weakSelf, entries] {
        auto self = weakSelf.lock();
        if (!self) return;
        for (const auto& [key, value] : entries) self->updateValue(value, key);
        self->writeUpdates();
        self->pendingUpdates_.fetch_sub(1, std::memory_order_acq_rel);
    });
}

void GADSettings::updateValue(const platform::Value& value, const std::string& key) {
    std::unique_lock<std::shared_mutex> lock(valuesLock_);
    auto it = values_.find(key);
    // A text never equals a number, so the first live text of a numeric default counts as a change.
    if (it != values_.end() && it->second == value) return;
    values_[key] = value;
    valuesToWrite_[key] = value;
}

void GADSettings::writeUpdates() {
    if (valuesToWrite_.empty()) return;
    std::map<std::string, std::string> rows;
    for (const auto& [key, value] : valuesToWrite_) rows[key] = GADSettingsValueText(value);
    valuesToWrite_.clear();
    std::weak_ptr<GADSettings> weakSelf = weak_from_this();
    writeQueue_->async([weakSelf, rows = std::move(rows)] {
        if (auto self = weakSelf.lock()) self->database_->writeValues(rows);
    });
    platform::DispatchQueue::global()->async([] {
        GADPostNotification(kGADSettingsUpdateDidNotification, GADApplication::sharedInstance());
    });
}

void GADSettings::resetToDefaults() {
    platform::Value::Dictionary defaults = GADSettingsDefaultValues();
    lockQueue_->sync([&] {
        std::unique_lock<std::shared_mutex> lock(valuesLock_);
        values_.clear();
        values_.insert(defaults.begin(), defaults.end());
    });
}

void GADSettings::flush() {
    lockQueue_->sync([] {});
    writeQueue_->sync([] {});
}

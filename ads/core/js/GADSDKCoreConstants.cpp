// The page's SDK constants as live settings.

#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADAdapterSettings.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADJSON.h"

using platform::Value;

namespace {

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void appendPieces(const std::string& text, Value::Array& list) {
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        list.emplace_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return;
        start = comma + 1;
    }
}

}  // namespace

void GADSDKCoreContext::updateSDKCoreConstants(const Value::Dictionary& constants, bool updateExperimentIDs) {
    Value::Dictionary adapterSettings;
    Value::Dictionary settings;
    Value::Array experimentIDs;
    for (const auto& [key, value] : constants) {
        const bool adapter = startsWith(key, "adapter:");
        Value::Dictionary& target = adapter ? adapterSettings : settings;
        if (const std::string* text = value.asString()) {
            target[key] = Value(*text);
            if (!adapter && endsWith(key, "experiment_id")) appendPieces(*text, experimentIDs);
        } else if (value.isNumber()) {
            target[key] = Value(value.stringValue());
        } else if (auto json = GADJSONStringFromObject(value); json && !json->empty()) {
            target[key] = Value(*json);
        } else {
            GADLogErrorEventWithFormat(nullptr, "Invalid value for SDK Core constant. Key: %@\nValue: %@", key,
                                       value.toJSON());
        }
    }
    if (updateExperimentIDs) settings["experiment_ids"] = Value(Value(std::move(experimentIDs)).toJSON());

    GADAdapterSettings::sharedInstance()->addEntriesFromDictionary(adapterSettings);
    GADSettings::sharedInstance()->addEntriesFromDictionary(settings);
    const auto& application = GADApplication::sharedInstance();
    if (!settings.empty()) {
        GADPostNotification(kGADSDKCoreSettingsUpdateNotification, application);
        GADSQLStorage::sharedInstance()->setString(std::string("0"), "app_starts_no_flags");
    }
    if (updateExperimentIDs) GADPostNotification(kGADSDKCoreExperimentIDUpdateNotification, application);
}

// The page's SDK constants as live settings.

#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/rules/GADPatternMatchingRules.h"
#include "ads/core/settings/GADAdapterSettings.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADJSON.h"

using platform::Value;

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of a long text is
// never scanned.
bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The size check must come first: without it the unsigned subtraction would wrap for a text
// shorter than the suffix.
bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Empty pieces are kept: "12,34" adds "12" and "34", "12," adds "12" and an empty text, and an
// empty text adds one empty piece.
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

GADSDKCoreConstantsUpdate GADSDKCoreConstantsUpdateFromAnswer(const Value::Dictionary& constants,
                                                              bool updateExperimentIDs) {
    GADSDKCoreConstantsUpdate update;
    Value::Array experimentIDs;
    for (const auto& [key, value] : constants) {
        // Adapter keys keep their prefix in the target dictionary, and their texts never feed the
        // experiment list, even when the key ends in "experiment_id".
        const bool adapter = startsWith(key, "adapter:");
        Value::Dictionary& target = adapter ? update.adapterSettings : update.settings;
        if (const std::string* text = value.asString()) {
            target[key] = Value(*text);
            if (!adapter && endsWith(key, "experiment_id")) appendPieces(*text, experimentIDs);
        } else if (value.isNumber()) {
            target[key] = Value(value.stringValue());
        } else if (auto json = GADJSONStringFromObject(value); json && !json->empty()) {
            target[key] = Value(*json);
        } else {
            update.invalidKeys.push_back(key);
        }
    }
    // Set after the loop, so the collected list replaces any "experiment_ids" the page sent
    // itself. For {"a_experiment_id": "1,2"} the settings hold that text unchanged plus a list of
    // "1" and "2".
    if (updateExperimentIDs) update.settings["experiment_ids"] = Value(Value(std::move(experimentIDs)).toJSON());
    return update;
}

void GADSDKCoreContext::updateSDKCoreConstants(const Value::Dictionary& constants, bool updateExperimentIDs) {
    const GADSDKCoreConstantsUpdate update = GADSDKCoreConstantsUpdateFromAnswer(constants, updateExperimentIDs);
    for (const std::string& key : update.invalidKeys) {
        GADLogErrorEventWithFormat(nullptr, "Invalid value for SDK Core constant. Key: %@\nValue: %@", key,
                                   constants.at(key).toJSON());
    }
    // Both stores are filled before the notifications below go out, so observers that read
    // settings see the new values.
    GADAdapterSettings::sharedInstance()->addEntriesFromDictionary(update.adapterSettings);
    GADSettings::sharedInstance()->addEntriesFromDictionary(update.settings);
    // Runs on its own queue and may finish after the notifications, so an observer can't count on
    // the rules being updated yet.
    platform::DispatchQueue::global()->async([] { GADPatternMatchingFlagCache::sharedInstance()->updatePatternMatchingRules(); });
    const auto& application = GADApplication::sharedInstance();
    // With `updateExperimentIDs` the settings always hold at least "experiment_ids", so even an
    // empty answer gets in here.
    if (!update.settings.empty()) {
        GADPostNotification(kGADSDKCoreSettingsUpdateNotification, application);
        GADSQLStorage::sharedInstance()->setString(std::string("0"), "app_starts_no_flags");
    }
    if (updateExperimentIDs) GADPostNotification(kGADSDKCoreExperimentIDUpdateNotification, application);
}

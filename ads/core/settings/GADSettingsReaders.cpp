/*
 * Resolves settings that hold a list or a dictionary into results for callers. The experiment list
 * is returned as it stands, while the other two functions treat the setting as a list of names to
 * look up in a second store, the user defaults or the key/value storage. Nothing is kept between
 * calls, so a live settings update shows in the next result.
 */
#include "ads/core/settings/GADSettingsReaders.h"

#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "platform/foundation/UserDefaults.h"

platform::Value::Array GADExperimentIDs() { return GADSettings::sharedInstance()->arrayForKey("experiment_ids"); }

platform::Value::Dictionary GADForwardedUserDefaults() {
    platform::Value::Dictionary out;
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
    for (const platform::Value& key : GADSettings::sharedInstance()->arrayForKey("gads:fwd_ud")) {
        const std::string* name = key.asString();
        // An entry that is not text cannot name a default and is skipped without dropping the
        // rest.
        if (!name) continue;
        platform::Value value = defaults->objectForKey(*name);
        if (!value.isNull()) out[*name] = std::move(value);
    }
    return out;
}

platform::Value::Dictionary GADForwardedDefaultsForLogging() {
    platform::Value::Dictionary out;
    platform::Value::Dictionary cached = GADSQLStorage::sharedInstance()->dictionaryForKey("cached_defaults");
    for (const auto& [storedKey, parameter] : GADSettings::sharedInstance()->dictionaryForKey("log_fwd_ud")) {
        const std::string* parameterName = parameter.asString();
        auto found = cached.find(storedKey);
        // With the setting {"a": "p", "b": "q"} and cached values {"a": 5}, the result is {"p":
        // "5"}.
        if (!parameterName || found == cached.end()) continue;
        const platform::Value& value = found->second;
        if (const std::string* text = value.asString()) {
            out[*parameterName] = platform::Value(*text);
        } else if (value.isNumber()) {
            out[*parameterName] = platform::Value(value.stringValue());
        }
    }
    return out;
}

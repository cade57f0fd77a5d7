/*
 * Reads one web view's configuration out of a loosely typed dictionary. Each value is looked up
 * under its own key; one that is missing or of the wrong kind falls back to a setting where one is
 * consulted, and otherwise to the field's default. Extra user scripts are parsed separately and
 * appended to those already held, in array order. The constructor does all its reading at once, so
 * a setting that changes later does not reach an existing configuration.
 */
#include "ads/render/web/GADWebViewConfiguration.h"

#include "ads/core/settings/GADSettings.h"

namespace {

// Numbers and strings answer integer and boolean values; nothing else does.
const platform::Value* lenientValue(const platform::Value::Dictionary& dictionary, const char* key) {
    auto entry = dictionary.find(key);
    if (entry == dictionary.end()) return nullptr;
    const platform::Value& value = entry->second;
    // The pointer leads into the caller's dictionary and lasts only as long as that entry. An
    // entry of another kind, such as an array, counts as absent, so callers take their fallback.
    return value.isNumber() || value.isString() ? &value : nullptr;
}

// The setting is read only when the dictionary has no usable entry: a false in the dictionary wins
// over a true setting.
bool boolFor(const platform::Value::Dictionary& dictionary, const char* key, const char* settingsKey) {
    if (const platform::Value* value = lenientValue(dictionary, key)) return value->boolValue();
    return GADSettings::sharedInstance()->boolForKey(settingsKey);
}

}  // namespace

std::vector<GADWKScriptConfiguration> GADWKScriptConfigurationsFromArray(const platform::Value::Array& array) {
    std::vector<GADWKScriptConfiguration> configurations;
    for (const platform::Value& entry : array) {
        const platform::Value::Dictionary* dictionary = entry.asDictionary();
        if (!dictionary) continue;
        auto script = dictionary->find("script");
        if (script == dictionary->end() || !script->second.isString() || script->second.asString()->empty()) continue;
        GADWKScriptConfiguration configuration;
        configuration.script = *script->second.asString();
        if (const platform::Value* time = lenientValue(*dictionary, "injection_time")) {
            // Without this entry the struct's default of 0 stands.
            configuration.injectionTime = time->integerValue();
        }
        if (const platform::Value* mainOnly = lenientValue(*dictionary, "for_main_frame_only")) {
            configuration.forMainFrameOnly = mainOnly->boolValue();
        }
        configurations.push_back(std::move(configuration));
    }
    return configurations;
}

GADWebViewConfiguration::GADWebViewConfiguration(const platform::Value::Dictionary& configuration) {
    const auto& settings = GADSettings::sharedInstance();
    // No setting stands in here: without the entry the field stays 0.
    if (const platform::Value* value = lenientValue(configuration, "media_types_action")) {
        mediaTypesRequiringUserAction_ = value->unsignedIntegerValue();
    }
    loadOnIframeScriptEnabled_ = boolFor(configuration, "enable_iframe_script", "wk_iframe_load");
    mediaVisibilityControlsEnabled_ = boolFor(configuration, "media_viewability", "media_vis_control");
    resizeScriptEnabled_ = boolFor(configuration, "enable_resize_script", "enable_wv_resize_script");
    if (const platform::Value* value = lenientValue(configuration, "preferred_content_mode")) {
        preferredContentMode_ = value->integerValue();
    } else {
        preferredContentMode_ = settings->integerForKey("preferred_content_mode");
    }
    std::string userAgent;
    if (auto entry = configuration.find("user_agent"); entry != configuration.end() && entry->second.isString()) {
        userAgent = *entry->second.asString();
    }
    // An empty string in the dictionary counts as none, so the setting is tried next. When both
    // are empty customUserAgent_ stays unset, not empty.
    if (userAgent.empty()) userAgent = settings->stringForKey("custom_user_agent");
    if (!userAgent.empty()) customUserAgent_ = userAgent;
    suppressIncrementalRendering_ =
        boolFor(configuration, "suppress_incremental_rendering", "suppress_incremental_rendering");
    if (auto entry = configuration.find("script_configuration_array"); entry != configuration.end()) {
        if (const platform::Value::Array* array = entry->second.asArray()) {
            addScriptConfigurations(GADWKScriptConfigurationsFromArray(*array));
        }
    }
    if (const platform::Value* value = lenientValue(configuration, "inactive_scheduling_policy")) {
        // Without an entry the value stays -1, and a negative policy makes GADWebViewController
        // leave the web view's own preference alone.
        inactiveSchedulingPolicy_ = value->integerValue();
    }
    if (const platform::Value* value = lenientValue(configuration, "data_detector_types")) {
        dataDetectorType_ = value->unsignedIntegerValue();
    }
}

// Appends without removing duplicates, so a script added twice is injected twice. The argument
// must not be this object's own list, because a vector cannot insert a range of itself.
void GADWebViewConfiguration::addScriptConfigurations(const std::vector<GADWKScriptConfiguration>& configurations) {
    scriptConfigurations_.insert(scriptConfigurations_.end(), configurations.begin(), configurations.end());
}

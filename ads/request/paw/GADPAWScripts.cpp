/*
 * Builds, as plain text, the JavaScript that other code evaluates in a web view. One part wraps an
 * identifier and a signal or error text into a postMessage call. The other collects
 * application-level values into a dictionary, then encodes that dictionary into a script template
 * read from the settings; the two steps fit together because the collector stores only text
 * values, the one type the encoder accepts.
 */
#include "ads/request/paw/GADPAWScripts.h"

#include <set>

#include "ads/core/app/GADApplication.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/settings/GADSettingsReaders.h"
#include "ads/core/util/GADBase64.h"

using platform::Value;

namespace {

constexpr const char* kPayloadPlaceholder = "@PAW_APP_LEVEL_SIGNALS_BASE_64@";

// The key, "signal" or "error", is how the page tells the outcomes apart. The '*' lets the message
// arrive whatever the origin of the frame's page.
std::string reply(const char* key, const std::string& identifier, const std::string& text, int64_t timeToLiveMs) {
    const Value message(Value::Dictionary{
        {"paw_id", Value(identifier)}, {"sdk_ttl_ms", Value(timeToLiveMs)}, {key, Value(text)}});
    return "window.postMessage(" + message.toJSON() + ", '*');";
}

}  // namespace

std::string GADPAWSignalMessageScript(const std::string& identifier, const std::string& signal, int64_t timeToLiveMs) {
    return reply("signal", identifier, signal, timeToLiveMs);
}

std::string GADPAWErrorMessageScript(const std::string& identifier, const std::string& error, int64_t timeToLiveMs) {
    return reply("error", identifier, error, timeToLiveMs);
}

Value::Dictionary GADPAWAppLevelSignalsDictionary() {
    Value::Dictionary signals;
    std::set<std::string> active;
    for (const Value& identifier : GADExperimentIDs()) active.insert(identifier.stringValue());
    Value::Array allowed;
    // Walks the allow list, not the active set, so the result follows the list's order: with 1, 2
    // and 3 active and a list of 3, 9, 1 it holds 3 and 1.
    for (const Value& identifier :
         GADSettings::sharedInstance()->arrayForKey("paw:app_level_signals_experiment_ids_allow_list")) {
        if (active.contains(identifier.stringValue())) allowed.push_back(identifier);
    }
    // The array is stored as JSON text, since a non-text value would make the script builder give
    // up.
    if (!allowed.empty()) signals["eid"] = Value(Value(std::move(allowed)).toJSON());
    const auto& application = GADApplication::sharedInstance();
    signals["pn"] = Value(application->mainBundleIdentifier().value_or(""));
    signals["vc"] = Value(application->version().value_or(""));
    signals["js"] = Value(kGADSDKRequestIdentifier);
    return signals;
}

std::optional<std::string> GADPAWAppLevelSignalsScript(const Value::Dictionary& signals) {
    Value::Dictionary encoded;
    for (const auto& [key, value] : signals) {
        // One value of another type abandons the whole script, so a page never receives a partial
        // set.
        if (!value.isString()) {
            GADLogErrorEventWithFormat(nullptr, "Error converting to app level signals to JSON. Error:%@",
                                       std::string("value of ") + key + " is not text");
            return std::nullopt;
        }
        encoded[key] = Value(GADBase64EncodedStringFromString(value.stringValue()));
    }
    const std::string payload = GADBase64EncodedStringFromString(Value(std::move(encoded)).toJSON());
    std::string script = GADSettings::sharedInstance()->stringForKey("paw:app_level_signals_script");
    const std::string placeholder = kPayloadPlaceholder;
    // The search resumes behind the inserted payload: a match at 10 with a payload of 8 characters
    // continues at 18. A template without the placeholder comes back unchanged.
    for (size_t at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at + payload.size()))
        script.replace(at, placeholder.size(), payload);
    return script;
}

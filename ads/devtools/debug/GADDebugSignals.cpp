/*
 * Asks the ad server whether this device is linked for debugging, sends it an ad's debug signals,
 * and decides what may reach the ad inspector. One stored identifier ties the first two together:
 * the status request creates it when there is none, while the signal ping merely reads it. The
 * inspector functions go through one gate, evaluated afresh on each call, so turning test mode off
 * or unlinking the device takes effect at the next call. Settings supply both server addresses.
 */
#include "ads/devtools/debug/GADDebugSignals.h"

#include <cctype>

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADJSON.h"
#include "ads/devtools/inspector/GADInspector.h"
#include "platform/core/Clock.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/util/UUID.h"

namespace {

// Carried by the errors built here; a transport error is handed on with its own code.
constexpr int64_t kDebugSignalErrorCode = 22;

// An empty string from storage means that no identifier exists yet. The new UUID is stored before
// it is returned, so later requests carry the same value and the server can recognise the device.
std::string debugDeviceIdentifier() {
    const auto& storage = GADSQLStorage::sharedInstance();
    std::string identifier = storage->stringForKey("debug_device_identifier");
    if (identifier.empty()) {
        identifier = platform::UUID().UUIDString();
        storage->setString(identifier, "debug_device_identifier");
    }
    return identifier;
}

// Returns false so that a check can log, fill the error and leave in one return statement. The
// error pointer may be null; the log entry is written either way.
bool fail(const std::string& description, platform::Error* error) {
    GADLogErrorEventWithFormat(nullptr, "%@", description);
    if (error) *error = GADInternalErrorWithCode(kDebugSignalErrorCode, description);
    return false;
}

}  // namespace

void GADFetchDebugSignalStatus(const std::optional<std::string>& adUnitID, GADDebugSignalStatusCompletion completion) {
    platform::Value::Dictionary parameters{{"linkedDeviceId", platform::Value(debugDeviceIdentifier())},
                                           {"adSlotPath", platform::Value(adUnitID.value_or(""))}};
    // A URL that can't be built stays empty through these steps, so that failure and a failed
    // request build meet in the single check below.
    std::optional<platform::URL> url = GADURLWithString(GADSettings::sharedInstance()->stringForKey("debug_signal_status_url"));
    if (url) url = GADURLByAddingQueryParameters(*url, parameters);
    std::optional<platform::URLRequest> request = GADPOSTURLRequest(url, std::nullopt, std::nullopt, std::nullopt);
    // Here the completion runs before the function returns, on the caller's own thread, so a
    // caller must be ready for the answer at that point.
    if (!request) {
        if (completion) {
            completion(false, GADInternalErrorWithCode(kDebugSignalErrorCode,
                                                       "Couldn't fetch debug signal status. Couldn't build debug signals URL."));
        }
        return;
    }
    GADURLSession::make()->sendRequest(
        std::move(*request), GADApplication::sharedInstance()->context(), 3,
        [completion](std::shared_ptr<const platform::HTTPURLResponse> response, std::optional<std::vector<uint8_t>> body,
                     std::optional<platform::Error> transportError) {
            if (transportError) {
                GADLogErrorEventWithFormat(nullptr, "Couldn't fetch debug signal status. Error: %@",
                                           transportError->localizedDescription());
                if (completion) completion(false, transportError);
                return;
            }
            // The handler reports through a plain error object, so an untouched one is recognised
            // by its empty domain. A "debug_mode" of "0" thus completes with false and no error,
            // while an empty body completes with false and an error.
            platform::Error error;
            bool linked = GADHandleDebugSignalStatusResponse(response, body, &error);
            std::optional<platform::Error> reported;
            if (!error.domain().empty()) reported = error;
            if (completion) completion(linked, reported);
        });
}

bool GADHandleDebugSignalStatusResponse(const std::shared_ptr<const platform::HTTPURLResponse>& response,
                                        const std::optional<std::vector<uint8_t>>& data, platform::Error* error) {
    if (!response) return fail("Couldn't fetch debug signal status. Response was not an HTTP response.", error);
    if (!data || data->empty()) return fail("Couldn't fetch debug signal status. Server returned an empty response.", error);
    platform::Error parseError;
    std::optional<platform::Value::Dictionary> answer =
        GADJSONDictionaryFromString(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), &parseError);
    if (!answer) {
        // The parser's detail goes to the log only; the caller gets the general text. That is why
        // this branch does not use fail(), which logs and returns the same words.
        GADLogErrorEventWithFormat(nullptr, "Could not decode response into JSON. Error: %@",
                                   parseError.localizedDescription());
        if (error) *error = GADInternalErrorWithCode(kDebugSignalErrorCode, "Could not decode response into JSON.");
        return false;
    }
    // The type check must come before asString() is dereferenced. {"debug_mode": "1"} means
    // linked; the number 1, the value true or a missing key means not linked, and none of these is
    // an error.
    auto mode = answer->find("debug_mode");
    return mode != answer->end() && mode->second.isString() && *mode->second.asString() == "1";
}

void GADSendDebugSignals(const platform::Value::Dictionary& adConfiguration, std::shared_ptr<GADEventContext> context) {
    const platform::Value* adUnitID =
        GADObjectForKeyOfClass(&adConfiguration, "initial_ad_unit_id", platform::Value::Type::String);
    const platform::Value* signals =
        GADObjectForKeyOfClass(&adConfiguration, "debug_signals", platform::Value::Type::Dictionary);
    const std::string urlText = GADSettings::sharedInstance()->stringForKey("debug_signal_data_url");
    if (!GADApplication::sharedInstance()->troubleShootingEnabled() || urlText.empty() || !signals) return;
    platform::Value::Dictionary parameters;
    // Read straight from storage, not through debugDeviceIdentifier(), so a ping never creates an
    // identifier. On a device without one the parameter is left out.
    const std::string identifier = GADSQLStorage::sharedInstance()->stringForKey("debug_device_identifier");
    if (!identifier.empty()) parameters["linkedDeviceId"] = platform::Value(identifier);
    if (adUnitID) parameters["adSlotPath"] = *adUnitID;
    // Signals that can't be turned into JSON are logged, and the ping still goes out without
    // "debugData".
    if (std::optional<std::string> data = GADJSONStringFromObject(*signals)) {
        parameters["debugData"] = platform::Value(*data);
    } else {
        GADLogErrorEventWithFormat(nullptr, "Received invalid debug signals. Signals:%@", signals->description());
    }
    std::optional<platform::URL> url = GADURLWithString(urlText);
    if (url) url = GADURLByAddingQueryParameters(*url, parameters);
    if (!url) return;
    // The caller's context is preferred; the application's stands in when it is null.
    GADPinger::sharedInstance().pingURL(url, context ? std::move(context) : GADApplication::sharedInstance()->context(),
                                        nullptr, nullptr);
}

// Test mode answers at once, without reading the setting or the link state.
bool GADIsInspectorAllowedInTestMode(bool testMode) {
    if (testMode) return true;
    return GADSettings::sharedInstance()->boolForKey("inspector_enabled_debug_menu") &&
           GADApplication::sharedInstance()->debugDeviceIsLinked();
}

bool GADIsInspectorAllowed() { return GADIsInspectorAllowedInTestMode(GADApplication::sharedInstance()->testMode().testModeEnabled); }

void GADSetInspectorGestureIfAllowed(const std::optional<std::string>& gesture) {
    if (!GADIsInspectorAllowed()) return;
    std::optional<std::string> upperCased = gesture;
    if (upperCased) {
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char can hold for non-ASCII bytes.
        for (char& c : *upperCased) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The text is captured by value because the block may run after this function has returned.
    // The gate is checked on the calling thread, not again inside the block.
    GADRunOnMainThread([upperCased] { GADInspector::sharedInstance()->setGesture(upperCased); });
}

void GADSetInspectorServerDataIfAllowed(const platform::Value::Dictionary& serverData) {
    if (GADIsInspectorAllowed()) GADInspector::sharedInstance()->setServerData(serverData);
}

std::optional<std::string> GADInspectorNetworkExtras(bool testMode) {
    // A closed gate returns before storage is touched, so stored extras survive until it opens
    // again.
    if (!GADIsInspectorAllowedInTestMode(testMode)) return std::nullopt;
    const auto& storage = GADSQLStorage::sharedInstance();
    const std::string expiration = storage->stringForKey("inspector_expiration");
    const std::string extras = storage->stringForKey("inspector_extras");
    if (expiration.empty() || extras.empty()) return std::nullopt;
    // The comparison is strict: with an expiry of "1000", a clock at 1000 still returns the extras
    // and one at 1000.5 erases them. Both keys are overwritten with empty text, which the check
    // above treats as absent on the next read.
    if (platform::Value(expiration).doubleValue() < platform::Clock::current().now()) {
        storage->setString("", "inspector_expiration");
        storage->setString("", "inspector_extras");
        return std::nullopt;
    }
    return extras;
}

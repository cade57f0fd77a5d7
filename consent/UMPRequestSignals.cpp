/*
 * Assembles the data of an update request and wraps it in a POST. UMPRequestSignals checks the
 * application identifier first, then gathers tracking, debug, device, screen, app and language
 * values into one dictionary, with the help of the smaller functions above it.
 * UMPInfoUpdateRequest takes such a dictionary, validates it, builds the URL from the bundle's
 * host and serialises the body. Both report failure as an error result, so the first must be
 * checked before its value goes to the second.
 */
#include "consent/UMPRequestSignals.h"

#include <sys/utsname.h>

#include <cmath>
#include <sstream>

#include "consent/UMPError.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/device/IdentifierForVendor.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/util/Locale.h"

using platform::Value;

namespace {

std::optional<std::string> infoString(const platform::Bundle& bundle, std::string_view key) {
    const Value* value = bundle.objectForInfoDictionaryKey(key);
    if (!value) return std::nullopt;
    // A number or other non-string value counts as missing, so callers fall through to their next
    // source.
    if (const std::string* s = value->asString()) return *s;
    return std::nullopt;
}

// The localized info dictionary is the bundle's "InfoPlist" string table.
std::optional<std::string> localizedInfoString(const platform::Bundle& bundle, const std::string& key) {
    std::string text = bundle.localizedString(key, "", "InfoPlist");
    // An empty text or the key echoed back means no translation was found, so UMPDisplayName can
    // go on to the plain info value.
    if (text.empty() || text == key) return std::nullopt;
    return text;
}

bool isTrackingAskable() {
    if (!platform::UIDevice::currentDevice().systemVersionAtLeast("14.0")) return false;
    auto usage = infoString(*platform::Bundle::main(), "NSUserTrackingUsageDescription");
    return usage && !usage->empty() && platform::ATTrackingManager::isAvailable();
}

std::string machineName() {
    struct utsname name {};
    if (uname(&name) != 0) return "";
    return name.machine;
}

// Reads at most three dot-separated parts and pads with zeros: "17.4" gives 17 and 4, then one 0,
// so "17.4.0".
std::string systemVersionTriple() {
    std::vector<int64_t> parts;
    std::stringstream stream(platform::UIDevice::currentDevice().systemVersion());
    std::string part;
    while (std::getline(stream, part, '.') && parts.size() < 3) parts.push_back(Value(part).integerValue());
    while (parts.size() < 3) parts.push_back(0);
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

}  // namespace

std::optional<std::string> UMPApplicationIdentifierFromBundle() {
    auto bundle = platform::Bundle::main();
    // An empty string counts as found: the second key is not tried, and UMPRequestSignals then
    // reports the missing identifier.
    if (auto id = infoString(*bundle, "UMPApplicationIdentifier")) return id;
    return infoString(*bundle, "GADApplicationIdentifier");
}

int64_t UMPTrackingCode() {
    if (!isTrackingAskable()) return 100;
    // The shift means that a status of 0 is sent as 1 and a status of 3 as 4.
    return static_cast<int64_t>(platform::ATTrackingManager::trackingAuthorizationStatus()) + 1;
}

std::string UMPDisplayName() {
    auto bundle = platform::Bundle::main();
    // Both forms of the first key are tried before the second key, so a plain CFBundleDisplayName
    // wins over a localized CFBundleName.
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (auto name = localizedInfoString(*bundle, key)) return *name;
        if (auto name = infoString(*bundle, key)) return *name;
    }
    return "";
}

std::string UMPNormalizedVersion(const std::string& version) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 3) {
        const size_t dot = version.find('.', start);
        parts.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    std::string out;
    for (size_t i = 0; i < 3; ++i) {
        int64_t number = i < parts.size() ? Value(parts[i]).integerValue() : 0;
        if (number < 0) number = 0;
        if (i > 0) out += ".";
        out += std::to_string(number);
    }
    return out;
}

bool UMPDebugModeEnabled(const std::shared_ptr<UMPDebugSettings>& settings) {
    auto identifier = platform::IdentifierForVendor::current();
    if (!settings || !identifier || identifier->empty()) return false;
    for (const std::string& device : settings->testDeviceIdentifiers()) {
        if (device == *identifier) return true;
    }
    return false;
}

std::vector<int64_t> UMPDebugParams(UMPDebugGeography geography) {
    std::vector<int64_t> params;
    switch (geography) {
        case UMPDebugGeographyEEA: params.push_back(2); break;
        case UMPDebugGeographyNotEEA: params.push_back(3); break;
        case UMPDebugGeographyRegulatedUSState: params.push_back(5); break;
        case UMPDebugGeographyOther: params.push_back(6); break;
        // Disabled and unknown geographies add nothing, leaving only the 4 below;
        // UMPDebugGeographyRegulatedUSState gives [5, 4].
        default: break;
    }
    params.push_back(4);
    return params;
}

platform::Result<Value> UMPRequestSignals(const std::shared_ptr<UMPRequestParameters>& given,
                                          Value::Dictionary storedInfos) {
    // Null parameters act like new ones: no tag is sent and debug mode is off.
    const std::shared_ptr<UMPRequestParameters> parameters = given ? given : UMPRequestParameters::make();
    auto appID = UMPApplicationIdentifierFromBundle();
    if (!appID || appID->empty()) return UMPErrorWithCode(UMPRequestErrorCodeInvalidAppID, ump_text::kMissingApplicationID);

    auto bundle = platform::Bundle::main();
    const platform::UIDevice& device = platform::UIDevice::currentDevice();
    Value signals = Value::dictionary({{"vorov_app_id", Value(*appID)}});

    if (device.systemVersionAtLeast("14.0")) {
        // When permission cannot be asked, `att` is still sent on these system versions, with 100
        // as its code.
        Value att = Value::dictionary({{"attmas", Value(UMPTrackingCode())}});
        if (auto usage = infoString(*bundle, "NSUserTrackingUsageDescription")) att.set("attud", Value(*usage));
        signals.set("att", std::move(att));
    }
    // True only for non-null settings, which makes the dereference below valid.
    if (UMPDebugModeEnabled(parameters->debugSettings())) {
        Value codes = Value::array();
        for (int64_t code : UMPDebugParams(parameters->debugSettings()->geography())) codes.push(Value(code));
        signals.set("debug_params", std::move(codes));
    }
    signals.set("device_info", Value::dictionary({{"os_type", Value(2)},
                                                  {"version", Value(systemVersionTriple())},
                                                  {"model", Value(machineName())},
                                                  {"is_simulator", Value(false)}}));
    const auto& screen = platform::UIScreen::mainScreen();
    signals.set("screen_info", Value::dictionary({{"width", Value(static_cast<double>(screen->bounds().size.width))},
                                                  {"height", Value(static_cast<double>(screen->bounds().size.height))},
                                                  {"density", Value(static_cast<double>(screen->scale()))}}));
    signals.set("app_info",
                Value::dictionary({{"package_name", Value(bundle->bundleIdentifier())},
                                   {"publisher_display_name", Value(UMPDisplayName())},
                                   {"version", Value(UMPNormalizedVersion(
                                                   infoString(*bundle, "CFBundleShortVersionString").value_or("")))}}));
    signals.set("sdk_info", Value::dictionary({{"version", Value(UMPSDKVersion)}}));
    const auto languages = platform::Locale::preferredLanguages();
    if (!languages.empty()) signals.set("language_code", Value(languages.front()));
    // Tests the optional, not the flag, so an explicit false is sent and an unset tag is omitted.
    if (auto tag = parameters->tagForUnderAgeOfConsentValue()) signals.set("tag_for_under_age_of_consent", Value(*tag));
    signals.set("stored_infos_map", Value(std::move(storedInfos)));
    return signals;
}

// Walks the tree and stops at the first value JSON cannot hold; NaN and infinity have no JSON
// notation. The top level must be a dictionary, while nested arrays and dictionaries may be empty.
bool UMPIsValidJSONObject(const Value& value) {
    struct Check {
        static bool json(const Value& v) {
            switch (v.type()) {
                case Value::Type::Data:
                case Value::Type::Date: return false;
                case Value::Type::Float:
                case Value::Type::Double: return std::isfinite(v.doubleValue());
                case Value::Type::Array:
                    for (const Value& item : *v.asArray())
                        if (!json(item)) return false;
                    return true;
                case Value::Type::Dictionary:
                    for (const auto& [key, item] : *v.asDictionary())
                        if (!json(item)) return false;
                    return true;
                default: return true;
            }
        }
    };
    return value.isDictionary() && Check::json(value);
}

platform::Result<platform::URLRequest> UMPInfoUpdateRequest(const Value& signals) {
    // Checked before anything else so that toJSON below only receives values it can express as
    // JSON.
    if (!UMPIsValidJSONObject(signals)) return UMPErrorWithCode(UMPRequestErrorCodeInternal, ump_text::kInvalidJSONSignals);
    auto host = infoString(*platform::Bundle::main(), "ConsentServiceHost");
    std::optional<platform::URL> url;
    // Only a bare host passes: these characters could end the host part of the URL early or turn
    // the text before an @ into user information. "host/x" is rejected, which leaves `url` unset.
    if (host && !host->empty() && host->find_first_of("/?#@ ") == std::string::npos) {
        url = platform::URL::fromString("https://" + *host + UMPConsentServicePath);
    }
    // Reached for a missing host, a rejected host and a URL that fails to parse; all three give
    // the default text.
    if (!url) return UMPErrorWithCode(UMPRequestErrorCodeInternal);
    platform::URLRequest request(*url);
    request.setHTTPMethod("POST");
    // Makes the request bypass caches, so the answer comes from the service.
    request.setCachePolicy(platform::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    request.setTimeoutInterval(UMPConsentRequestTimeout);
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    request.setHTTPBody(signals.toJSON(Value::JSONStyle::Compact));
    return request;
}

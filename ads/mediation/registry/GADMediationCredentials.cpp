/*
 * Turns loosely typed server values into credentials that hold a format and a settings dictionary.
 * A bad settings value is softened to an empty dictionary, whereas an unknown format rejects the
 * whole entry.
 */
#include "ads/mediation/registry/GADMediationCredentials.h"

#include "ads/core/logging/GADEventLog.h"

namespace {

platform::Value::Dictionary settingsFrom(const std::optional<platform::Value>& credentials) {
    // An explicit null counts as absent, so it does not reach the error event below.
    if (!credentials || credentials->isNull()) return {};
    if (const auto* dictionary = credentials->asDictionary()) return *dictionary;
    GADLogErrorEventWithFormat(nullptr, "Invalid value for credentials. Credentials: %@", *credentials);
    return {};
}

}  // namespace

GADMediationCredentials::GADMediationCredentials(GADAdFormat format, const std::optional<platform::Value>& credentials)
    : settings_(settingsFrom(credentials)), format_(format) {}

GADMediationCredentials::GADMediationCredentials(GADAdFormat format, platform::Value::Dictionary settings)
    : settings_(std::move(settings)), format_(format) {}

std::shared_ptr<GADMediationCredentials> GADMediationCredentials::fromDictionary(
    const platform::Value::Dictionary& dictionary) {
    std::optional<std::string_view> name;
    if (auto it = dictionary.find("format"); it != dictionary.end() && it->second.isString()) {
        name = *it->second.asString();
    }
    // A missing or non-string "format" arrives here as nullopt, so this one check covers it
    // together with unrecognised names.
    const GADAdFormat format = GADAdFormatFromString(name);
    if (format == kGADAdFormatUnknown) {
        GADLogErrorEventWithFormat(nullptr, "Unknown or unsupported ad format in mediation configuration: %@",
                                   dictionary);
        return nullptr;
    }
    // Missing or non-dictionary "data" leaves the settings empty and still yields credentials,
    // with no error event.
    platform::Value::Dictionary settings;
    if (auto it = dictionary.find("data"); it != dictionary.end() && it->second.isDictionary()) {
        settings = *it->second.asDictionary();
    }
    return std::make_shared<GADMediationCredentials>(format, std::move(settings));
}

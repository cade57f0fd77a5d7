/*
 * Reads mediation values out of an ad configuration through lookups that check the type and return
 * copies. The single readers work on their own, and the combined function calls them and adds the
 * custom event, flag and timeout values. The result owns its data and does not depend on the
 * configuration staying alive.
 */
#include "ads/mediation/config/GADMediationEntries.h"

#include <cmath>

#include "ads/core/util/GADCollectionHelpers.h"
#include "platform/util/Base64.h"

namespace {

// Takes a pointer because the credentials may be missing, in which case the combined reader passes
// null. Empty text is returned as text, not as absent.
std::optional<std::string> stringForKey(const platform::Value::Dictionary* dictionary, std::string_view key) {
    const platform::Value* value = GADObjectForKeyOfClass(dictionary, key, platform::Value::Type::String);
    if (!value) return std::nullopt;
    return *value->asString();
}

}  // namespace

std::optional<std::string> GADMediationBidResponse(const platform::Value::Dictionary& adConfiguration) {
    return stringForKey(&adConfiguration, "bid_response");
}

std::optional<std::vector<uint8_t>> GADMediationWatermark(const platform::Value::Dictionary& adConfiguration) {
    std::optional<std::string> text = stringForKey(&adConfiguration, "watermark");
    // Empty text counts as no watermark, just like a missing entry.
    if (!text || text->empty()) return std::nullopt;
    return platform::base64Decode(*text);
}

std::optional<platform::Value::Dictionary> GADMediationCredentialData(const platform::Value::Dictionary& adConfiguration) {
    const platform::Value* data = GADObjectForKeyOfClass(&adConfiguration, "data", platform::Value::Type::Dictionary);
    if (!data) return std::nullopt;
    return *data->asDictionary();
}

std::vector<std::string> GADMediationAdapterNames(const platform::Value::Dictionary& adConfiguration) {
    std::vector<std::string> names;
    const platform::Value* adapters = GADObjectForKeyOfClass(&adConfiguration, "adapters", platform::Value::Type::Array);
    if (!adapters) return names;
    // Order and duplicates are kept: a list of "A", 7, "B", "A" gives A, B, A.
    for (const platform::Value& name : *adapters->asArray()) {
        if (name.isString()) names.push_back(*name.asString());
    }
    return names;
}

GADMediationEntries GADMediationEntriesFromAdConfiguration(const platform::Value::Dictionary& adConfiguration) {
    GADMediationEntries entries;
    entries.adapters = GADMediationAdapterNames(adConfiguration);
    entries.data = GADMediationCredentialData(adConfiguration);
    // Points into the copy held by the result, so the data must be filled in before this line and
    // not be replaced while the four reads below use it.
    const platform::Value::Dictionary* data = entries.data ? &*entries.data : nullptr;
    entries.customEventClassName = stringForKey(data, "class_name");
    entries.customEventParameter = stringForKey(data, "parameter");
    entries.customEventLabel = stringForKey(data, "label");
    entries.publisherID = stringForKey(data, "pubid");
    entries.bidResponse = GADMediationBidResponse(adConfiguration);
    entries.watermark = GADMediationWatermark(adConfiguration);
    entries.testModeEnabled = GADBoolForKey(&adConfiguration, "test_mode_enabled");
    entries.preferNewProtocol = GADBoolForKey(&adConfiguration, "prefer_new_protocol");
    entries.customEventResponse = GADBoolForKey(&adConfiguration, "custom_event_response");
    entries.adType = stringForKey(&adConfiguration, "ad_type");
    // A text such as "inf" or "nan" reads as a number that no timer can wait for: treated as absent.
    const double timeout = GADDoubleForKey(&adConfiguration, "presentation_error_timeout_ms", 0) / 1000.0;
    // A value of 2500 gives 2.5 seconds. Dividing leaves infinity and NaN non-finite, so one check
    // after the conversion catches both.
    entries.presentationErrorTimeout = std::isfinite(timeout) ? timeout : 0;
    return entries;
}

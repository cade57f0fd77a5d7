/*
 * Reads click data out of loosely typed dictionaries, taking text through stringAt so that a
 * missing key and a value of another kind both come out as none.
 */
#include "ads/native/monitor/GADNativeClickParameters.h"

#include "ads/core/util/GADCollectionHelpers.h"

using platform::Value;

namespace {

std::optional<std::string> stringAt(const Value::Dictionary* dictionary, std::string_view key) {
    const Value* value = GADObjectForKeyOfClass(dictionary, key, Value::Type::String);
    // Copies the text, so the result does not depend on the dictionary staying alive.
    return value ? std::optional<std::string>(*value->asString()) : std::nullopt;
}

}  // namespace

std::optional<GADNativeClick> GADNativeClickFromUserInfo(const Value::Dictionary& userInfo) {
    auto assetName = stringAt(&userInfo, "tapped_asset_name");
    if (!assetName) return std::nullopt;
    GADNativeClick click;
    click.assetName = std::move(*assetName);
    click.clickType = GADIntegerForKey(&userInfo, "click_type", 0);
    // Without a dictionary here the click keeps its empty environment and is still returned.
    if (const Value* environment = GADObjectForKeyOfClass(&userInfo, "environment", Value::Type::Dictionary)) {
        click.environment = *environment->asDictionary();
    }
    return click;
}

GADNativeUnconfirmedClick GADNativeUnconfirmedClickFromParameters(const Value::Dictionary* parameters) {
    GADNativeUnconfirmedClick click;
    // 1500 milliseconds reads as 1.5 seconds; a missing timestamp gives 0.
    click.timestampSeconds = GADDoubleForKey(parameters, "timestamp", 0) / 1000.0;
    click.assetID = stringAt(parameters, "asset_id");
    click.identifier = stringAt(parameters, "id");
    return click;
}

#pragma once
// The parameters of native clicks as they arrive from outside: a click notification's user info
// (from the publisher, a view or a custom gesture) and the native ad page's "unconfirmedClick"
// reply. Readers only: a value of the wrong kind reads as absent.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

// "tapped_asset_name", "click_type" (default 0) and "environment".
struct GADNativeClick {
    std::string assetName;
    int64_t clickType = 0;
    platform::Value::Dictionary environment;
};
// None without an asset name.
std::optional<GADNativeClick> GADNativeClickFromUserInfo(const platform::Value::Dictionary& userInfo);

// "timestamp" (milliseconds, default 0) as seconds, "asset_id" and "id".
struct GADNativeUnconfirmedClick {
    double timestampSeconds = 0;
    std::optional<std::string> assetID;
    std::optional<std::string> identifier;
};
GADNativeUnconfirmedClick GADNativeUnconfirmedClickFromParameters(const platform::Value::Dictionary* parameters);

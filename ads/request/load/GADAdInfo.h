#pragma once
// The ad string a load renders instead of asking the ad server, as the ad source read it: the
// string itself, its "fetch_url" and the source signals of the query info it was requested with,
// which the load then sends instead of collecting its own.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

struct GADAdInfo {
    std::string adString;
    std::optional<std::string> fetchURLString;
    std::optional<platform::Value::Dictionary> queryDictionary;
};

#pragma once
// Reads the SDK Core normaliser's answer, {"responses": [configuration, ...], "actions":
// [{"name", "info"}, ...]}. The page is outside the SDK, so nothing in it is trusted: only the
// first response is used and only when it is a dictionary; actions that are not dictionaries
// with a string "name" are dropped, and an "info" that is not a dictionary reads as empty.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

struct GADServerResponseAction {
    std::string name;
    platform::Value::Dictionary info;
    bool operator==(const GADServerResponseAction&) const = default;
};

struct GADNormalizedAnswer {
    std::optional<platform::Value::Dictionary> firstResponse;
    std::vector<GADServerResponseAction> actions;
};

// Takes the answer by value: its first response (with the creatives in it) is moved out, not copied.
GADNormalizedAnswer GADNormalizedAnswerFromValue(platform::Value answer);

#pragma once
// One message of a creative to the script session service: the JSON text of
// {"method": "startSession" | "finishSession", "data": {"adSessionId": …}}. Anything else, and
// an identifier that could not stand inside a quoted script literal, is no message.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

struct GADOMIDSessionServiceMessage {
    enum class Method { StartSession, FinishSession };

    Method method;
    std::string adSessionId;

    static std::optional<GADOMIDSessionServiceMessage> parse(const platform::Value& body);
    // No quote, backslash or line break: the identifier is placed as it is between quotes.
    static bool isUsableSessionIdentifier(std::string_view identifier);
};

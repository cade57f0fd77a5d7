#pragma once
// What an ad string says about itself: the JSON object a publisher's server hands back to be
// rendered, with the request identifier of the query info it was requested with, an optional
// "render_id" (standard base64 of "<render identifier>:<maximum render count>") and an optional
// "fetch_url". The text comes from outside the SDK: every key is checked for its kind, and an
// unusable "render_id" reads as none. Stateless.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GADAdStringFields {
    std::optional<std::string> requestID;
    std::optional<std::string> renderID;
    uint64_t maxRenderCount = 0;
    // "fetch_url" when it is a string.
    std::optional<std::string> fetchURLString;
};

// None when the text is no JSON object ("Failed to deserialize JSON object from ad string.
// Error: %@" is logged). A "render_id" that is no base64, or whose text does not have exactly
// one ":", logs "Ad grouping: Has render_id, but invalid format - request_id %@, render_id %@."
// and gives no render identifier and a maximum of 0.
std::optional<GADAdStringFields> GADAdStringFieldsFromAdString(std::string_view adString);

/*
 * Builds the nested dictionaries that describe a request, a response or a body. The request
 * builder draws on the others: it takes its header list from the header function and merges the
 * body record into its own top level. The body record is in turn the digest-and-length summary
 * plus the bytes themselves. Text and bytes are base64-encoded, while the status code and the body
 * length stay integers.
 */
#include "ads/core/net/GADNetworkLogRecords.h"

#include <algorithm>
#include <cctype>

#include "ads/core/util/GADBase64.h"
#include "platform/util/Digest.h"

namespace {

std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

platform::Value::Array GADNetworkLogHeaderArray(const platform::HTTPHeaderFields& fields,
                                                const GADExcludedHeaderNames& excluded) {
    platform::Value::Array headers;
    for (const auto& [name, value] : fields) {
        // Only the field's name is lower-cased, not the set's entries, so an entry written
        // "Cookie" would match nothing; callers must supply lower-case names. The logged name
        // keeps its own case.
        if (excluded.count(lowerCased(name))) continue;
        headers.push_back(platform::Value::dictionary({{"name", platform::Value(GADBase64EncodedStringFromString(name))},
                                                       {"value", platform::Value(GADBase64EncodedStringFromString(value))}}));
    }
    return headers;
}

platform::Value::Dictionary GADNetworkLogRequestDictionary(const platform::URLRequest& request,
                                                           const GADExcludedHeaderNames& excluded) {
    // Without a URL the "uri" entry is still present, encoded from empty text, so the record keeps
    // its shape.
    const std::string uri = request.url() ? request.url()->absoluteString() : std::string();
    platform::Value::Dictionary record = {
        {"firstline", platform::Value::dictionary({{"uri", platform::Value(GADBase64EncodedStringFromString(uri))},
                                                   {"verb", platform::Value(GADBase64EncodedStringFromString(
                                                                request.httpMethod()))}})},
        {"headers", platform::Value(GADNetworkLogHeaderArray(request.allHTTPHeaderFields(), excluded))},
    };
    // The body's keys sit beside "firstline" and "headers" and share no name with them, so the
    // merge cannot collide. Without a body the three keys are absent.
    if (const auto& body = request.httpBody()) record.merge(GADNetworkLogBodyDictionary(*body));
    return record;
}

platform::Value::Dictionary GADNetworkLogResponseDictionary(const platform::HTTPURLResponse& response,
                                                            const GADExcludedHeaderNames& excluded) {
    return {
        {"firstline", platform::Value::dictionary({{"code", platform::Value(static_cast<int64_t>(response.statusCode()))}})},
        {"headers", platform::Value(GADNetworkLogHeaderArray(response.allHeaderFields(), excluded))},
    };
}

platform::Value::Dictionary GADNetworkLogBodyDictionary(std::span<const uint8_t> body) {
    // Digest and length describe the raw bytes, not their encoding: a body of 3 bytes has length
    // 3, though its "body" text is 4 characters long.
    platform::Value::Dictionary record =
        GADNetworkLogBodySummaryDictionary(platform::digest(platform::DigestAlgorithm::MD5, body),
                                           static_cast<int64_t>(body.size()));
    record["body"] = platform::Value(GADBase64EncodedStringFromData(body));
    return record;
}

// Works from a finished digest, so a caller that no longer holds the body can still describe it.
// The length is recorded as given.
platform::Value::Dictionary GADNetworkLogBodySummaryDictionary(std::span<const uint8_t> digest, int64_t length) {
    return {{"bodydigest", platform::Value(GADBase64EncodedStringFromData(digest))},
            {"bodylength", platform::Value(length)}};
}

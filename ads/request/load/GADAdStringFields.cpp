/*
 * Turns an ad string into plain fields by decoding it as JSON and picking keys out one by one.
 * GADAdStringFieldsFromAdString gives nothing when the decoding fails, while a bad "render_id"
 * costs just the render fields and leaves the request identifier and fetch URL in place.
 * readRenderID splits the decoded text and writes to the fields after its format check has passed.
 */
#include "ads/request/load/GADAdStringFields.h"
#include "ads/request/load/GADStringForKey.h"

#include <charconv>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/util/GADBase64.h"
#include "ads/core/util/GADJSON.h"

namespace {

// "<id>:<count>" with exactly one colon; the count as its leading decimal digits (0 without).
bool readRenderID(const std::string& text, GADAdStringFields& fields) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
    fields.renderID = text.substr(0, colon);
    const std::string count = text.substr(colon + 1);
    uint64_t value = 0;
    // The result of from_chars is not looked at because value starts at 0 and stays so on failure:
    // "abc:12x" gives 12, while "abc:", "abc:x" and a count too large for 64 bits give 0.
    std::from_chars(count.data(), count.data() + count.size(), value);
    fields.maxRenderCount = value;
    return true;
}

}  // namespace

std::optional<GADAdStringFields> GADAdStringFieldsFromAdString(std::string_view adString) {
    platform::Error error;
    const auto dictionary = GADJSONDictionaryFromString(adString, &error);
    if (!dictionary) {
        GADLogErrorEventWithFormat(GADEventContext::rootContext(),
                                   "Failed to deserialize JSON object from ad string. Error: %@", error);
        return std::nullopt;
    }
    GADAdStringFields fields;
    fields.requestID = GADStringForKey(*dictionary, "request_id");
    fields.fetchURLString = GADStringForKey(*dictionary, "fetch_url");
    const auto renderID = GADStringForKey(*dictionary, "render_id");
    // An absent or empty "render_id" is ordinary and passes without a log.
    if (renderID && !renderID->empty()) {
        const auto text = GADStringFromBase64String(*renderID);
        if (!text || !readRenderID(*text, fields)) {
            fields.renderID.reset();
            fields.maxRenderCount = 0;
            GADLogErrorEventWithFormat(GADEventContext::rootContext(),
                                       "Ad grouping: Has render_id, but invalid format - request_id %@, render_id %@.",
                                       fields.requestID.value_or(""), *renderID);
        }
    }
    return fields;
}

#pragma once
// Reads an ad request the SDK Core page built: the form items either in the POST body
// ("application/x-www-form-urlencoded", possibly Brotli-compressed under "Content-Encoding: br")
// or in the URL query. The signals travel as "sig" (JSON text of the signal dictionary) or as
// "params" (the page's encrypted signals, see ParamsCipher.h).

#include <map>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "devserver/sdkcore/ParamsCipher.h"

namespace devserver::adserver {

struct AdRequestInput {
    std::string method;
    std::string query;            // without "?"
    std::string contentType;      // "" when absent
    std::string contentEncoding;  // "" when absent
    std::string body;
    // The HTTP server library already undid the Content-Encoding (as the devserver's does): the
    // body is the plain form text, and the encoding only says how it travelled.
    bool bodyAlreadyDecoded = false;
};

struct DecodedAdRequest {
    bool fromBody = false;   // the POST form (else the query form)
    bool compressed = false;
    std::string text;        // the form text after decompression
    std::map<std::string, std::string> items;
    platform::Value signals;  // a dictionary
    std::string adUnit;       // "slotname" of the signals (or the item)
    std::string format;       // "banner", "interstitial", …
    std::string requestID;
};

// Bodies that decompress beyond this are refused.
inline constexpr size_t kMaxDecodedBodySize = 8 * 1024 * 1024;

// Form items of "a=b&c=d" ("+" is a space); an Error for a bad percent-escape.
platform::Result<std::map<std::string, std::string>> parseFormItems(std::string_view text);

// Every failure is an Error whose description says what was wrong, for the 400 answer.
platform::Result<DecodedAdRequest> decodeAdRequest(const AdRequestInput& input, const sdkcore::ParamsCipher& cipher);

}  // namespace devserver::adserver

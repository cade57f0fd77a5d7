/*
 * Turns one ad request into a DecodedAdRequest, or into an Error at the first step that fails.
 * decodeAdRequest picks the form text from the POST body or the query, undoes Brotli where needed,
 * and hands the text to parseFormItems. The signals are then read from one of the resulting items,
 * and the ad unit, format and request ID are drawn from signals and items together, so those
 * lookups must come last. No state is kept between calls.
 */
#include "devserver/adserver/AdRequestDecoder.h"

#include <algorithm>
#include <span>

#include "platform/net/PercentEncoding.h"
#include "platform/util/Brotli.h"
#include "platform/util/TextCase.h"

namespace devserver::adserver {

using platform::Value;

namespace {

// Every failure made here shares one domain and code, so only the description tells them apart.
platform::Error invalid(const std::string& reason) {
    return platform::Error("devserver.adserver", 1, {{"NSLocalizedDescription", Value(reason)}});
}

// The ad types name the format: any full-screen type makes it "interstitial".
std::string formatOf(const Value& signals, const std::map<std::string, std::string>& items) {
    // A full-screen type wins wherever it stands: ["banner", "rewarded"] gives "interstitial".
    // Without one the first entry is the format; if that is not a string, or the list is missing
    // or empty, the "format" item decides, then "banner".
    if (const Value* types = signals.find("ad_types"); types && types->asArray() && !types->asArray()->empty()) {
        for (const auto& type : *types->asArray()) {
            if (!type.isString()) continue;
            const std::string& name = *type.asString();
            if (name == "interstitial" || name == "app_open_ad" || name == "rewarded" || name == "rewarded_interstitial") {
                return "interstitial";
            }
        }
        const Value& first = types->asArray()->front();
        if (first.isString()) return *first.asString();
    }
    auto it = items.find("format");
    return it != items.end() && !it->second.empty() ? it->second : "banner";
}

}  // namespace

platform::Result<std::map<std::string, std::string>> parseFormItems(std::string_view text) {
    std::map<std::string, std::string> items;
    size_t start = 0;
    // `<=` is safe because the last piece sets start to size + 1, which ends the loop; empty text
    // makes one pass and yields no items.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string piece(text.substr(start, end - start));
        start = end + 1;
        if (piece.empty()) continue;
        // Must precede the percent-decoding, or a literal plus sent as "%2B" would become a space
        // too.
        std::replace(piece.begin(), piece.end(), '+', ' ');
        const size_t equals = piece.find('=');
        // Only the first "=" splits, and a piece without one is a name with an empty value. For a
        // repeated name the last value stays: "a=1&a=2+3&b" gives a = "2 3" and b = "".
        const auto name = platform::removingPercentEncoding(piece.substr(0, equals));
        const auto value = platform::removingPercentEncoding(equals == std::string::npos ? "" : piece.substr(equals + 1));
        if (!name || !value) return invalid("bad percent-escape in the form items");
        items[*name] = *value;
    }
    return items;
}

platform::Result<DecodedAdRequest> decodeAdRequest(const AdRequestInput& input, const sdkcore::ParamsCipher& cipher) {
    DecodedAdRequest decoded;
    // A POST with an empty body is read from its query instead.
    decoded.fromBody = input.method == "POST" && !input.body.empty();
    if (decoded.fromBody) {
        const std::string encoding = platform::lowercaseString(input.contentEncoding);
        // The body must not be decompressed twice; `compressed` still records how it travelled.
        if (encoding == "br" && input.bodyAlreadyDecoded) {
            decoded.compressed = true;
            decoded.text = input.body;
        } else if (encoding == "br") {
            const auto bytes = platform::brotliDecompress(
                std::span(reinterpret_cast<const uint8_t*>(input.body.data()), input.body.size()), kMaxDecodedBodySize);
            if (!bytes) return invalid("the body is not a valid Brotli stream");
            decoded.compressed = true;
            decoded.text.assign(bytes->begin(), bytes->end());
        } else if (encoding.empty() || encoding == "identity") {
            decoded.text = input.body;
        } else {
            return invalid("unsupported Content-Encoding: " + input.contentEncoding);
        }
        // Matches a prefix, so parameters such as "; charset=UTF-8" are accepted.
        if (platform::lowercaseString(input.contentType).rfind("application/x-www-form-urlencoded", 0) != 0) {
            return invalid("a POST body must be application/x-www-form-urlencoded");
        }
    } else {
        decoded.text = input.query;
    }
    auto items = parseFormItems(decoded.text);
    if (!items) return items.error();
    decoded.items = std::move(*items);

    std::string signalsText;
    // "sig" takes precedence: when it is present, "params" is never decrypted.
    if (auto sig = decoded.items.find("sig"); sig != decoded.items.end()) {
        signalsText = sig->second;
    } else if (auto params = decoded.items.find("params"); params != decoded.items.end()) {
        auto plaintext = cipher.decrypt(params->second);
        if (!plaintext) return invalid("\"params\" does not decrypt");
        signalsText = std::move(*plaintext);
    } else {
        return invalid("the request carries neither \"sig\" nor \"params\"");
    }
    auto signals = Value::fromJSON(signalsText);
    if (!signals || !signals->isDictionary()) return invalid("the signals are not a JSON object");
    decoded.signals = std::move(*signals);

    // The signals come first here, whereas for the request ID below the form item does. A value
    // found in neither place stays empty and is not an error.
    if (const Value* slot = decoded.signals.find("slotname"); slot && slot->isString()) {
        decoded.adUnit = *slot->asString();
    } else if (auto it = decoded.items.find("slotname"); it != decoded.items.end()) {
        decoded.adUnit = it->second;
    }
    decoded.format = formatOf(decoded.signals, decoded.items);
    if (auto it = decoded.items.find("request_id"); it != decoded.items.end()) {
        decoded.requestID = it->second;
    } else if (const Value* id = decoded.signals.find("request_id"); id && id->isString()) {
        decoded.requestID = *id->asString();
    }
    return decoded;
}

}  // namespace devserver::adserver

/*
 * Builds the HTTP requests that a load sends and translates the failure of the step that describes
 * them. One builder starts from a dictionary of settings, the other from the text of a fetch URL;
 * both hand their pieces to GADPOSTURLRequest. The error translation stands apart from them and
 * sorts by code first, then by domain, then by what the description holds. No state is kept
 * between calls.
 */
#include "ads/request/load/GADAdReferences.h"
#include "ads/request/load/GADStringForKey.h"

#include <vector>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/net/GADCookies.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/util/GADBrotli.h"
#include "ads/core/util/GADJSON.h"

namespace {

// A missing key and a null value both give none, so a caller can tell "not said" from an explicit
// false.
std::optional<bool> boolEntry(const platform::Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || it->second.isNull()) return std::nullopt;
    return it->second.boolValue();
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

GADAdReferences GADAdReferencesFromAdDictionary(const platform::Value::Dictionary& adDictionary) {
    GADAdReferences references;
    references.baseURL = GADURLWithString(GADStringForKey(adDictionary, "base_uri"));
    const auto url = GADURLWithString(GADStringForKey(adDictionary, "url"));
    references.postBodyString = GADStringForKey(adDictionary, "post_body");
    const auto contentType = GADStringForKey(adDictionary, "content_type");
    const bool useCompression = boolEntry(adDictionary, "use_compression").value_or(false);

    std::optional<std::vector<uint8_t>> body;
    bool bodyIsBrotli = false;
    if (references.postBodyString && !references.postBodyString->empty()) {
        // Compression that yields nothing leaves body empty, and the plain bytes are used two
        // lines below; bodyIsBrotli remembers which of the two happened.
        if (useCompression) body = GADBrotliCompressString(*references.postBodyString);
        bodyIsBrotli = body.has_value();
        if (!body) body = bytesOf(*references.postBodyString);
    }
    references.URLRequest = GADPOSTURLRequest(url, body, std::nullopt, contentType);
    if (references.URLRequest) {
        // Without a body there is nothing a server could misread, so the header stays as asked.
        if (useCompression && (bodyIsBrotli || !body)) {
            references.URLRequest->setValueForHTTPHeaderField("br", "Content-Encoding");
        }
        // Only an explicit false matches here: an absent entry is none, which does not equal
        // false, so the cookies stay untouched.
        if (boolEntry(adDictionary, "cookies_include") == false) {
            GADDeleteCookiesForURL(url);
            references.URLRequest->setHTTPShouldHandleCookies(false);
        }
    }
    references.requestID = GADStringForKey(adDictionary, "request_id").value_or("");
    return references;
}

platform::Result<platform::URLRequest> GADFetchURLRequest(const std::string& fetchURLString) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t mark = fetchURLString.find('?', start);
        pieces.push_back(fetchURLString.substr(start, mark == std::string::npos ? std::string::npos : mark - start));
        if (mark == std::string::npos) break;
        start = mark + 1;
    }
    const auto url = pieces.size() > 2 ? std::nullopt : GADURLWithString(pieces.front());
    if (!url) return GADInternalErrorWithCode(8, "Invalid fetch URL.");
    auto request = GADPOSTURLRequest(url, bytesOf(pieces.back()), std::nullopt, std::string(kGADFetchURLContentType));
    return *request;
}

bool GADIsAdDictionaryTimeout(const platform::Error& error) { return error.code() == 2; }

platform::Error GADAdDictionaryCallError(const platform::Error& error) {
    // The time-out test has to come before the domain test, or a public error with code 2 would
    // pass through unchanged.
    if (GADIsAdDictionaryTimeout(error)) return GADInternalErrorWithCode(2, "Building an ad URL timed out.");
    if (error.domain() == kGADErrorDomain) return error;
    std::optional<std::string> message;
    // A description that is not a JSON object leaves message at none, and then nothing is logged.
    if (auto details = GADJSONDictionaryFromString(error.localizedDescription())) {
        message = GADStringForKey(*details, "message");
    }
    if (message) GADLogger::sharedInstance().logFeature("0", "error", "<Zivire> Invalid Request. %@", *message);
    return GADErrorWithCode(GADErrorInvalidRequest, message);
}

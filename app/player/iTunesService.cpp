/*
 * Builds a search address, sends one request and turns the JSON answer into an artwork address or
 * an error. fetchArtworkURL gets its address from searchURL and passes the body to
 * artworkURLFromResponse, which is static and needs no network. The request's handler captures
 * only the completion, so the service object may be destroyed while a request is running.
 */
#include "app/player/iTunesService.h"

#include "app/config/StationHosts.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLComponents.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

namespace app {
namespace {

using platform::Error;
using platform::Result;
using platform::Value;

constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
constexpr int64_t kCoderReadCorrupt = 4864;
constexpr int64_t kCoderValueNotFound = 4865;
constexpr int64_t kCoderTypeMismatch = 4866;

// The text in what must be a clause without a full stop, because it is placed in the middle of a
// sentence.
Error decodingError(int64_t code, const std::string& what) {
    return Error::withDescription(kCocoaErrorDomain, code, "The data couldn’t be read because " + what + ".");
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would match at every position and the loop
// would never end.
std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
    return text;
}

}  // namespace

iTunesService iTunesService::forBundleHost() {
    return iTunesService(stationHTTPSURL(kArtworkSearchHostKey, kArtworkSearchPath).value_or(""));
}

std::optional<std::string> iTunesService::searchURL(const std::string& term) const {
    auto components = platform::URLComponents::fromString(baseURL_);
    if (!components) return std::nullopt;
    components->setQueryItems(std::vector<platform::URLQueryItem>{
        {"term", term}, {"media", std::string("music")}, {"limit", std::string("1")}});
    auto url = components->url();
    if (!url) return std::nullopt;
    return url->absoluteString();
}

void iTunesService::fetchArtworkURL(const std::string& artist, const std::string& title,
                                    Completion completion) const {
    const auto address = searchURL(artist + " " + title);
    const auto url = address ? platform::URL::fromString(*address) : std::nullopt;
    // The empty base needs its own test, because a bare query such as "?term=x" is a valid
    // relative reference and could pass the parse.
    if (!url || baseURL_.empty()) {
        // Keep the promise of a background completion even when nothing is sent.
        platform::DispatchQueue::global()->async([completion = std::move(completion)] {
            completion(Error(platform::kURLErrorDomain, platform::URLErrorBadURL));
        });
        return;
    }
    auto task = platform::URLSession::shared()->dataTask(
        *url, [completion = std::move(completion)](std::optional<std::vector<uint8_t>> data,
                                                   std::shared_ptr<const platform::HTTPURLResponse>,
                                                   std::optional<Error> error) {
            if (error) return completion(*error);
            const std::vector<uint8_t> empty;
            // A missing body is decoded as zero bytes, so it takes the same path as an empty
            // answer.
            const auto& bytes = data ? *data : empty;
            completion(artworkURLFromResponse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        });
    // The limit is set before resume, which is what starts the transfer.
    task->setMaximumBodyLength(kMaxAnswerBytes);
    task->resume();
}

Result<std::optional<std::string>> iTunesService::artworkURLFromResponse(std::string_view body) {
    auto document = Value::fromJSON(body);
    if (!document.ok()) return decodingError(kCoderReadCorrupt, "it isn’t valid JSON");
    const Value::Dictionary* object = document->asDictionary();
    if (!object) return decodingError(kCoderTypeMismatch, "it isn’t in the correct format");
    const Value* results = document->find("results");
    // A JSON null counts as missing and gives the value-not-found code; a value of another type,
    // such as a number, gives the type-mismatch code below.
    if (!results || results->isNull()) return decodingError(kCoderValueNotFound, "“results” is missing");
    const Value::Array* hits = results->asArray();
    if (!hits) return decodingError(kCoderTypeMismatch, "“results” isn’t in the correct format");
    // Every hit must decode, as a standard decoder checks the whole array.
    for (const Value& hit : *hits) {
        // A hit that is not an object is turned into a null artwork here, so it fails with the
        // same error as a hit without the key.
        const Value* artwork = hit.asDictionary() ? hit.find("artworkUrl100") : nullptr;
        if (!artwork || !artwork->asString())
            return decodingError(kCoderValueNotFound, "“artworkUrl100” is missing or isn’t a string");
    }
    // After the loop the first hit, if there is one, is known to hold a string, which is why the
    // next statement dereferences it without a check.
    if (hits->empty()) return std::optional<std::string>();
    // Every occurrence changes, so "art/100x100bb.jpg" becomes "art/600x600bb.jpg"; an address
    // without the pattern passes through as it is.
    const std::string address = replacingAll(*hits->front().find("artworkUrl100")->asString(), "100x100", "600x600");
    if (!platform::URL::fromString(address)) return std::optional<std::string>();
    return std::optional<std::string>(address);
}

}  // namespace app

/*
 * Fetches an ad's answer over HTTP, reads it into a creative and sends the impression and click
 * pings. fetchAnswer does the request and sorts the outcome into a body or an error; the template
 * in the header then applies a reader such as creativeFromAnswer to the body.
 */
#include "adapters/testnetwork/TestNetworkCreative.h"

#include "platform/core/DispatchQueue.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLComponents.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"

namespace testnetwork {

namespace {

platform::Error failure(int64_t code, std::string description) {
    return platform::Error::withDescription(kCreativeErrorDomain, code, std::move(description));
}

}  // namespace

// A number stored under the key reads as empty text, just like a missing key, so callers need only
// one check.
std::string textAt(const platform::Value::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found != dictionary.end() && found->second.isString() ? *found->second.asString() : std::string();
}

bool isWebURL(const std::string& text) {
    auto url = platform::URL::fromString(text);
    return url && (url->scheme() == "https" || url->scheme() == "http");
}

// All or nothing: an answer with HTML but without a valid click URL gives no creative, which
// fetchAnswer's template reports as error 4.
std::optional<Creative> creativeFromAnswer(std::string_view body) {
    auto parsed = platform::Value::fromJSON(body);
    if (!parsed || !parsed.value().isDictionary()) return std::nullopt;
    const platform::Value::Dictionary& answer = *parsed.value().asDictionary();
    Creative creative{textAt(answer, "html"), textAt(answer, "impression_url"), textAt(answer, "click_url")};
    if (creative.html.empty() || !isWebURL(creative.impressionURL) || !isWebURL(creative.clickURL)) return std::nullopt;
    return creative;
}

void fetchCreative(const platform::Value::Dictionary& credentials, CreativeCompletion completion) {
    // Naming the type selects the template overload, which takes a reader, over the one that
    // passes on the raw body.
    fetchAnswer<Creative>(credentials, creativeFromAnswer, std::move(completion));
}

void fetchAnswer(const platform::Value::Dictionary& credentials, BodyCompletion completion) {
    auto components = platform::URLComponents::fromString(textAt(credentials, "ad_url"));
    const std::string placement = textAt(credentials, "placement");
    // These early failures call the completion before fetchAnswer returns, on the caller's thread,
    // and send no request.
    if (!components || placement.empty() || !isWebURL(textAt(credentials, "ad_url"))) {
        completion(std::nullopt, failure(1, "No ad URL or placement."));
        return;
    }
    // A placement of "home" is requested as "?unit=home".
    components->setQueryItems(std::vector<platform::URLQueryItem>{{"unit", placement}});
    auto url = components->url();
    if (!url) {
        completion(std::nullopt, failure(1, "No ad URL or placement."));
        return;
    }
    auto task = platform::URLSession::shared()->dataTask(
        *url, [completion](std::optional<std::vector<uint8_t>> data, std::shared_ptr<const platform::HTTPURLResponse> response,
                           std::optional<platform::Error> error) {
            std::optional<std::string> body;
            std::optional<platform::Error> outcome;
            // The order matters: 204 must be tested before the check for 200, or no fill would be
            // reported as a server failure. A transport error is passed on unchanged.
            if (error) {
                outcome = error;
            } else if (response && response->statusCode() == 204) {
                outcome = failure(3, "No fill.");
            } else if (!response || response->statusCode() != 200 || !data) {
                outcome = failure(2, "The ad server failed.");
            } else {
                body = std::string(data->begin(), data->end());
            }
            // Moves from the session's callback to the main queue, with either the body or the
            // error set and the other empty.
            platform::DispatchQueue::main()->async([completion, body, outcome] { completion(body, outcome); });
        });
    task->resume();
}

void ping(const std::string& url) {
    auto parsed = platform::URL::fromString(url);
    if (!parsed) return;
    // A task starts suspended, so nothing is sent without resume().
    platform::URLSession::shared()->dataTask(*parsed, [](auto, auto, auto) {})->resume();
}

}  // namespace testnetwork

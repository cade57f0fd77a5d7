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

std::string text(const platform::Value::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found != dictionary.end() && found->second.isString() ? *found->second.asString() : std::string();
}

bool isWebURL(const std::string& text) {
    auto url = platform::URL::fromString(text);
    return url && (url->scheme() == "https" || url->scheme() == "http");
}

}  // namespace

std::optional<Creative> creativeFromAnswer(std::string_view body) {
    auto parsed = platform::Value::fromJSON(body);
    if (!parsed || !parsed.value().isDictionary()) return std::nullopt;
    const platform::Value::Dictionary& answer = *parsed.value().asDictionary();
    Creative creative{text(answer, "html"), text(answer, "impression_url"), text(answer, "click_url")};
    if (creative.html.empty() || !isWebURL(creative.impressionURL) || !isWebURL(creative.clickURL)) return std::nullopt;
    return creative;
}

void fetchCreative(const platform::Value::Dictionary& credentials, CreativeCompletion completion) {
    auto components = platform::URLComponents::fromString(text(credentials, "ad_url"));
    const std::string placement = text(credentials, "placement");
    if (!components || placement.empty() || !isWebURL(text(credentials, "ad_url"))) {
        completion(std::nullopt, failure(1, "No ad URL or placement."));
        return;
    }
    components->setQueryItems(std::vector<platform::URLQueryItem>{{"unit", placement}});
    auto url = components->url();
    if (!url) {
        completion(std::nullopt, failure(1, "No ad URL or placement."));
        return;
    }
    auto task = platform::URLSession::shared()->dataTask(
        *url, [completion](std::optional<std::vector<uint8_t>> data, std::shared_ptr<const platform::HTTPURLResponse> response,
                           std::optional<platform::Error> error) {
            std::optional<Creative> creative;
            std::optional<platform::Error> outcome;
            if (error) {
                outcome = error;
            } else if (response && response->statusCode() == 204) {
                outcome = failure(3, "No fill.");
            } else if (!response || response->statusCode() != 200 || !data) {
                outcome = failure(2, "The ad server failed.");
            } else {
                creative = creativeFromAnswer(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
                if (!creative) outcome = failure(4, "Unreadable ad.");
            }
            platform::DispatchQueue::main()->async([completion, creative, outcome] { completion(creative, outcome); });
        });
    task->resume();
}

void ping(const std::string& url) {
    auto parsed = platform::URL::fromString(url);
    if (!parsed) return;
    platform::URLSession::shared()->dataTask(*parsed, [](auto, auto, auto) {})->resume();
}

}  // namespace testnetwork

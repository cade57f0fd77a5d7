#pragma once
// The test network's creative for a placement, fetched from its server over the application's
// URL session: GET <"ad_url">?unit=<"placement">, both from the adapter's credentials, answering
// {"html", "impression_url", "click_url"}. A 204 is no fill; anything unreadable is an error.
// The answer comes on the main queue. Native ads are fetched the same way (TestNetworkNativeAd).

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace testnetwork {

inline constexpr const char* kCreativeErrorDomain = "com.testnetwork.ads";

struct Creative {
    std::string html;
    std::string impressionURL;
    std::string clickURL;
};

using CreativeCompletion = std::function<void(std::optional<Creative> creative, std::optional<platform::Error> error)>;

void fetchCreative(const platform::Value::Dictionary& credentials, CreativeCompletion completion);

// The server's answer for the credentials' placement, read by `read` (none: unreadable).
template <typename Answer>
using AnswerReader = std::function<std::optional<Answer>(std::string_view body)>;
template <typename Answer>
using AnswerCompletion = std::function<void(std::optional<Answer> answer, std::optional<platform::Error> error)>;
using BodyCompletion = AnswerCompletion<std::string>;
void fetchAnswer(const platform::Value::Dictionary& credentials, BodyCompletion completion);

template <typename Answer>
void fetchAnswer(const platform::Value::Dictionary& credentials, AnswerReader<Answer> read,
                 AnswerCompletion<Answer> completion) {
    fetchAnswer(credentials, [read, completion](std::optional<std::string> body, std::optional<platform::Error> error) {
        std::optional<Answer> answer = body ? read(*body) : std::nullopt;
        if (body && !answer) error = platform::Error::withDescription(kCreativeErrorDomain, 4, "Unreadable ad.");
        completion(std::move(answer), std::move(error));
    });
}

// The dictionary's text under the key; empty when absent or not text.
std::string textAt(const platform::Value::Dictionary& dictionary, const char* key);
bool isWebURL(const std::string& text);
// The creative's fields when the answer holds all three as text and both URLs are http(s).
std::optional<Creative> creativeFromAnswer(std::string_view body);
// A GET of the URL, its answer ignored.
void ping(const std::string& url);

}  // namespace testnetwork

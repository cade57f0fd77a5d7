#pragma once
// The test network's creative for a placement, fetched from its server over the application's
// URL session: GET <"ad_url">?unit=<"placement">, both from the adapter's credentials, answering
// {"html", "impression_url", "click_url"}. A 204 is no fill; anything unreadable is an error.
// The answer comes on the main queue.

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
// The creative's fields when the answer holds all three as text and both URLs are http(s).
std::optional<Creative> creativeFromAnswer(std::string_view body);
// A GET of the URL, its answer ignored.
void ping(const std::string& url);

}  // namespace testnetwork

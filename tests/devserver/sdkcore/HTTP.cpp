/*
 * Turns the asynchronous URL session into blocking calls for the tests. The send function starts a
 * task and runs the main run loop until the completion handler raises a flag or the wait gives up.
 * Both postControl and getJSON build on it, and failures are recorded with EXPECT, so the calling
 * test carries on with whatever came back.
 */
#include "HTTP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"

namespace sdkcoretest {

HTTPAnswer send(const std::string& url, const std::string& method, const std::string& body,
                const std::vector<std::pair<std::string, std::string>>& headers) {
    platform::URLRequest request(*platform::URL::fromString(url));
    request.setHTTPMethod(method);
    if (!body.empty()) request.setHTTPBody(std::string_view(body));
    for (const auto& [name, value] : headers) request.setValueForHTTPHeaderField(value, name);
    auto answer = std::make_shared<HTTPAnswer>();
    // The flag and the answer are shared with the handler, which may still run after a wait that
    // gave up. The flag is set last, once the answer is filled in.
    auto done = std::make_shared<std::atomic<bool>>(false);
    platform::URLSession::shared()
        ->dataTask(request,
                   [answer, done](auto data, auto response, auto) {
                       if (response) {
                           answer->status = response->statusCode();
                           answer->headers = response->allHeaderFields();
                       }
                       if (data) answer->body.assign(data->begin(), data->end());
                       *done = true;
                   })
        ->resume();
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done->load(); }, 20)) << url;
    return *answer;
}

void postControl(const std::string& url, const platform::Value& value) {
    const auto answer = send(url, "POST", value.toJSON(), {{"Content-Type", "application/json"}});
    EXPECT_EQ(answer.status, 200) << url << " " << answer.body;
}

platform::Value parse(const std::string& json) {
    auto parsed = platform::Value::fromJSON(json);
    EXPECT_TRUE(parsed.ok()) << json;
    // Text that does not parse gives a default Value, so the test reports the failure and goes on.
    return parsed ? *parsed : platform::Value();
}

platform::Value getJSON(const std::string& url) {
    const auto answer = send(url);
    auto parsed = platform::Value::fromJSON(answer.body);
    EXPECT_TRUE(parsed.ok()) << url << " " << answer.body;
    return parsed ? *parsed : platform::Value();
}

}  // namespace sdkcoretest

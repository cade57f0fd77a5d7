// Transfers reuse curl handles: nothing of one request (method, body, headers, body limit, a
// pause) may reach the plain GET that runs on the same handle next.
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using namespace platform::testing;

struct ReuseCase {
    const char* name;
    const char* method;
    const char* body;
    const char* path;
    std::optional<int64_t> limit;
};

// The shared server as no earlier test left it: no faults, no cookies.
class URLSessionHandleReuse : public ::testing::Test {
protected:
    void SetUp() override {
        server().clearFaults();
        HTTPCookieStorage::shared().removeAllCookies();
    }
};

class URLSessionHandleReuseTest : public URLSessionHandleReuse, public ::testing::WithParamInterface<ReuseCase> {};

// A GET of /echo with nothing set, run right after another exchange on the same session.
void expectPlainGet() {
    const FetchResult result = fetch(URLRequest(serverURL("/echo")));
    ASSERT_FALSE(result.error) << result.error->localizedDescription();
    ASSERT_TRUE(result.data);
    auto echo = Value::fromJSON(text(*result.data));
    ASSERT_TRUE(echo.ok());
    EXPECT_EQ(echo->find("method")->stringValue(), "GET");
    EXPECT_EQ(echo->find("body")->stringValue(), "");
    const Value& headers = *echo->find("headers");
    for (const char* name : {"X-Test", "Cookie", "Content-Type", "Content-Length"}) {
        EXPECT_EQ(headers.find(name), nullptr) << name;
    }
}

TEST_P(URLSessionHandleReuseTest, NextRequestIsAPlainGet) {
    const ReuseCase& c = GetParam();
    URLRequest first(serverURL(c.path));
    first.setHTTPMethod(c.method);
    if (*c.body) first.setHTTPBody(std::string_view(c.body));
    first.setValueForHTTPHeaderField("yes", "X-Test");
    first.setValueForHTTPHeaderField("a=1", "Cookie");
    first.setValueForHTTPHeaderField("text/plain", "Content-Type");
    fetch(URLSession::shared(), first, c.limit);
    expectPlainGet();
}

INSTANTIATE_TEST_SUITE_P(Previous, URLSessionHandleReuseTest,
                         ::testing::Values(ReuseCase{"Post", "POST", "posted", "/echo", std::nullopt},
                                           ReuseCase{"Put", "PUT", "put", "/echo", std::nullopt},
                                           ReuseCase{"Head", "HEAD", "", "/echo", std::nullopt},
                                           ReuseCase{"BodyLimitExceeded", "GET", "", "/bytes/5000", 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(URLSessionHandleReuse, TaskCancelledWhileSuspendedLeavesNoPauseBehind) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate);
    auto task = session->dataTask(URLRequest(serverURL("/stream?chunk=4096&interval=0")));
    task->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->byteCount() > 0; }));
    task->suspend();
    task->cancel();
    ASSERT_TRUE(waitFor([&] { return delegate->completionCount() > 0; }));
    EXPECT_EQ(delegate->lastEvent(), "complete -999");
    session->finishTasksAndInvalidate();
    ASSERT_TRUE(waitFor([&] { return delegate->lastEvent() == "invalid"; }));

    expectPlainGet();
    // A body of more than one read comes whole, so the handle reads on.
    const FetchResult large = fetch(URLRequest(serverURL("/bytes/300000")));
    ASSERT_FALSE(large.error);
    ASSERT_EQ(large.data->size(), 300000u);
    EXPECT_TRUE(isPattern(*large.data));
}

}  // namespace
}  // namespace platform

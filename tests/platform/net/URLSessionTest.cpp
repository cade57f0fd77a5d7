#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SessionTestSupport.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using namespace platform::testing;

class URLSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        server().clearFaults();
        server().clearLog();
        HTTPCookieStorage::shared().removeAllCookies();
    }
};

Value json(const FetchResult& result) {
    EXPECT_TRUE(result.data);
    auto value = Value::fromJSON(result.data ? text(*result.data) : "");
    EXPECT_TRUE(value.ok());
    return value.ok() ? *value : Value();
}

struct ExchangeCase {
    const char* name;
    bool tls;
    const char* method;
    const char* body;
};

class URLSessionExchangeTest : public URLSessionTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(URLSessionExchangeTest, AnswersWithStatusAndBody) {
    const ExchangeCase& c = GetParam();
    URLRequest request(serverURL("/echo?x=1", c.tls));
    request.setHTTPMethod(c.method);
    if (*c.body) request.setHTTPBody(std::string_view(c.body));
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    request.setValueForHTTPHeaderField("yes", "X-Test");

    const FetchResult result = fetch(request);
    EXPECT_EQ(result.calls, 1);
    ASSERT_FALSE(result.error) << result.error->localizedDescription();
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode(), 200);
    EXPECT_EQ(result.response->mimeType(), "application/json");
    EXPECT_EQ(result.response->url(), request.url());
    const Value echo = json(result);
    EXPECT_EQ(echo.find("method")->stringValue(), c.method);
    EXPECT_EQ(echo.find("body")->stringValue(), c.body);
    EXPECT_EQ(echo.find("query")->stringValue(), "x=1");
    EXPECT_EQ(echo.find("tls")->boolValue(), c.tls);
    EXPECT_EQ(echo.find("headers")->find("X-Test")->stringValue(), "yes");
}

INSTANTIATE_TEST_SUITE_P(Exchanges, URLSessionExchangeTest,
                         ::testing::Values(ExchangeCase{"HttpGet", false, "GET", ""},
                                           ExchangeCase{"HttpPost", false, "POST", "{\"a\":1}"},
                                           ExchangeCase{"HttpsGet", true, "GET", ""},
                                           ExchangeCase{"HttpsPost", true, "POST", "{\"a\":1}"},
                                           ExchangeCase{"HttpPut", false, "PUT", "put body"},
                                           ExchangeCase{"HttpsDelete", true, "DELETE", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(URLSessionTest, CompressedBodiesArriveDecodedAndHeadHasNone) {
    const FetchResult compressed = fetch(URLRequest(serverURL("/echo")));
    ASSERT_FALSE(compressed.error);
    EXPECT_TRUE(compressed.response->valueForHTTPHeaderField("Content-Encoding").has_value());
    EXPECT_EQ(json(compressed).find("path")->stringValue(), "/echo");

    URLRequest head(serverURL("/bytes/100"));
    head.setHTTPMethod("HEAD");
    const FetchResult result = fetch(head);
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response->statusCode(), 200);
    EXPECT_EQ(result.response->expectedContentLength(), 100);
    EXPECT_TRUE(result.data->empty());
}

TEST_F(URLSessionTest, ErrorStatusIsAnAnswerNotAnError) {
    const FetchResult result = fetch(URLRequest(serverURL("/status/404")));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response->statusCode(), 404);
    EXPECT_EQ(text(*result.data), "status 404");
}

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

TEST_F(URLSessionTest, RefusedPortGivesCannotConnect) {
    const std::string target = "http://127.0.0.1:" + std::to_string(freePort()) + "/x";
    const FetchResult result = fetch(URLRequest(*URL::fromString(target)));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain(), "NSURLErrorDomain");
    EXPECT_EQ(result.error->code(), URLErrorCannotConnectToHost);
    EXPECT_EQ(result.error->localizedDescription(), "Could not connect to the server.");
    EXPECT_EQ(result.error->userInfo().at(kURLErrorFailingURLStringErrorKey).stringValue(), target);
    EXPECT_FALSE(result.data);
}

TEST_F(URLSessionTest, SilentServerTimesOut) {
    server().setFault("/echo", devserver::Fault{.neverAnswer = true});
    URLRequest request(serverURL("/echo"));
    request.setTimeoutInterval(0.5);
    const FetchResult result = fetch(request);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), URLErrorTimedOut);
    EXPECT_EQ(result.error->localizedDescription(), "The request timed out.");
}

// The time-out is about silence, not length: a body that drips for longer than the time-out,
// never pausing as long as it, arrives whole. The pauses are a quarter of the time-out, so that a
// loaded machine's late drip still comes within it.
TEST_F(URLSessionTest, SlowButSteadyBodyOutlastsTheTimeOut) {
    server().setFault("/bytes/2000", devserver::Fault{.dripBytes = 250, .dripInterval = 0.5});
    URLRequest request(serverURL("/bytes/2000"));
    request.setTimeoutInterval(2);
    const FetchResult result = fetch(request);
    ASSERT_FALSE(result.error) << result.error->localizedDescription();
    ASSERT_EQ(result.data->size(), 2000u);
    EXPECT_TRUE(isPattern(*result.data));
}

TEST_F(URLSessionTest, DroppedConnectionMidBodyIsAnError) {
    server().setFault("/bytes/200000", devserver::Fault{.dropAfterBytes = 50000});
    const FetchResult result = fetch(URLRequest(serverURL("/bytes/200000")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), URLErrorNetworkConnectionLost);
    EXPECT_FALSE(result.data);
}

TEST_F(URLSessionTest, UnsupportedUnresolvableAndUnreachableURLs) {
    struct Case {
        const char* url;
        int64_t code;
    };
    const Case cases[] = {
        {"ftp://127.0.0.1/file", URLErrorUnsupportedURL},
        {"mailto:a@b.example", URLErrorUnsupportedURL},
        {"http:///nohost", URLErrorBadURL},
        {"http://nonexistent.invalid/", URLErrorCannotFindHost},
        // The kernel answers a TCP connection to a multicast address as it does when no route
        // leads anywhere: network unreachable.
        {"http://224.0.0.1/", URLErrorNotConnectedToInternet},
    };
    for (const auto& c : cases) {
        const FetchResult result = fetch(URLRequest(*URL::fromString(c.url)));
        ASSERT_TRUE(result.error) << c.url;
        EXPECT_EQ(result.error->code(), c.code) << c.url;
    }
}

TEST_F(URLSessionTest, CookiesAreSentBackAndDeletedByURL) {
    ASSERT_FALSE(fetch(URLRequest(serverURL("/cookies/set?flavour=oat&size=2"))).error);
    EXPECT_EQ(json(fetch(URLRequest(serverURL("/cookies")))).find("cookie")->stringValue(), "flavour=oat; size=2");
    // Cookies of 127.0.0.1 are not sent to localhost.
    EXPECT_TRUE(json(fetch(URLRequest(*URL::fromString("http://localhost:" + std::to_string(server().port()) + "/cookies"))))
                    .find("cookie")
                    ->isNull());

    URLRequest without(serverURL("/cookies"));
    without.setHTTPShouldHandleCookies(false);
    EXPECT_TRUE(json(fetch(without)).find("cookie")->isNull());

    ASSERT_FALSE(fetch(URLRequest(serverURL("/cookies/delete?size"))).error);
    EXPECT_EQ(json(fetch(URLRequest(serverURL("/cookies")))).find("cookie")->stringValue(), "flavour=oat");

    HTTPCookieStorage::shared().deleteCookiesForURL(serverURL("/"));
    EXPECT_TRUE(HTTPCookieStorage::shared().cookiesForURL(serverURL("/")).empty());
    EXPECT_TRUE(json(fetch(URLRequest(serverURL("/cookies")))).find("cookie")->isNull());
}

TEST_F(URLSessionTest, RedirectsAreFollowedAndSetCookiesOnTheWay) {
    const FetchResult result = fetch(URLRequest(serverURL("/redirect-to?url=%2Fcookies%2Fset%3Fhop%3D1")));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response->url().percentEncodedPath(), "/cookies/set");
    EXPECT_EQ(text(*result.data), "set");
    EXPECT_EQ(json(fetch(URLRequest(serverURL("/cookies")))).find("cookie")->stringValue(), "hop=1");
}

TEST_F(URLSessionTest, EndlessRedirectsStop) {
    const FetchResult result = fetch(URLRequest(serverURL("/redirect/40")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), URLErrorHTTPTooManyRedirects);
}

TEST_F(URLSessionTest, ChunkedLargeAndRangedBodies) {
    const FetchResult chunked = fetch(URLRequest(serverURL("/chunked/40/1000")));
    ASSERT_FALSE(chunked.error);
    EXPECT_EQ(chunked.response->valueForHTTPHeaderField("transfer-encoding"), "chunked");
    ASSERT_EQ(chunked.data->size(), 40000u);
    EXPECT_TRUE(isPattern(*chunked.data));

    const FetchResult large = fetch(URLRequest(serverURL("/bytes/6000000")));
    ASSERT_FALSE(large.error);
    EXPECT_EQ(large.response->expectedContentLength(), 6000000);
    ASSERT_EQ(large.data->size(), 6000000u);
    EXPECT_TRUE(isPattern(*large.data));

    URLRequest ranged(serverURL("/bytes/1000"));
    ranged.setValueForHTTPHeaderField("bytes=100-199", "Range");
    const FetchResult range = fetch(ranged);
    ASSERT_FALSE(range.error);
    EXPECT_EQ(range.response->statusCode(), 206);
    EXPECT_EQ(range.response->valueForHTTPHeaderField("Content-Range"), "bytes 100-199/1000");
    ASSERT_EQ(range.data->size(), 100u);
    EXPECT_TRUE(isPattern(*range.data, 100));
}

TEST_F(URLSessionTest, ConfigurationHeadersAndRequestHeaders) {
    URLSessionConfiguration configuration;
    configuration.httpAdditionalHeaders = {{"User-Agent", "Sonvale/1"}, {"X-Both", "configuration"}};
    auto session = URLSession::make(configuration);
    URLRequest request(serverURL("/echo"));
    request.setValueForHTTPHeaderField("request", "x-both");
    request.setValueForHTTPHeaderField("bad\r\nInjected: 1", "X-Evil");
    const Value headers = *json(fetch(session, request)).find("headers");
    EXPECT_EQ(headers.find("User-Agent")->stringValue(), "Sonvale/1");
    EXPECT_EQ(headers.find("x-both")->stringValue(), "request");
    EXPECT_EQ(headers.find("Injected"), nullptr);
    EXPECT_EQ(headers.find("X-Evil"), nullptr);
    session->finishTasksAndInvalidate();
}

TEST_F(URLSessionTest, CancelBeforeAnswerCompletesOnceWithCancelled) {
    server().setFault("/echo", devserver::Fault{.neverAnswer = true});
    std::mutex mutex;
    std::vector<int64_t> codes;
    auto task = URLSession::shared()->dataTask(URLRequest(serverURL("/echo")), [&](auto data, auto, auto error) {
        std::lock_guard<std::mutex> lock(mutex);
        codes.push_back(error ? error->code() : 0);
        EXPECT_FALSE(data);
    });
    task->resume();
    ASSERT_TRUE(waitFor([&] { return server().requestCount("/echo") == 1; }));
    task->cancel();
    task->cancel();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !codes.empty();
    }));
    // A later exchange on the same queue finishing shows nothing else was pending for the task.
    server().clearFaults();
    ASSERT_FALSE(fetch(URLRequest(serverURL("/status/200"))).error);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(codes, std::vector<int64_t>{URLErrorCancelled});
    EXPECT_EQ(task->state(), URLSessionTaskState::Completed);
    EXPECT_EQ(task->error()->localizedDescription(), "cancelled");
}

TEST_F(URLSessionTest, TaskCancelledBeforeResumeNeverRuns) {
    std::atomic<int> calls{0};
    std::atomic<int64_t> code{0};
    auto task = URLSession::shared()->dataTask(URLRequest(serverURL("/echo")), [&](auto, auto, auto error) {
        code = error ? error->code() : 0;
        ++calls;
    });
    task->cancel();
    task->resume();
    ASSERT_TRUE(waitFor([&] { return calls.load() > 0; }));
    ASSERT_FALSE(fetch(URLRequest(serverURL("/status/200"))).error);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(code.load(), URLErrorCancelled);
    EXPECT_EQ(server().requestCount("/echo"), 0u);
}

TEST_F(URLSessionTest, SharedSessionAnswersOffTheMainThread) {
    std::atomic<bool> onMain{true};
    std::atomic<bool> done{false};
    URLSession::shared()
        ->dataTask(serverURL("/status/204"),
                   [&](auto, auto, auto) {
                       onMain = DispatchQueue::isMainThread();
                       done = true;
                   })
        ->resume();
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_FALSE(onMain.load());
}

}  // namespace
}  // namespace platform

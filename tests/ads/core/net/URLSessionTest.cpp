/*
 * Checks the ads URL session, its transactions, their monitor and the request builder. Session
 * tests send real requests to the in-process devserver, catch the caller's answer in an Outcome
 * and watch the steps between through bus notifications. Transaction and monitor tests skip the
 * network and call the delegate-style methods themselves, in the order a session would. Settings
 * are shared by the process, so tests set what they need. The reported user agent can't be undone
 * within a process, which is why that case runs in a fresh one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "ErrorReports.h"
#include "NetTestSupport.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/core/net/GADURLSessionTransactionMonitor.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/util/GADDigest.h"
#include "platform/foundation/Value.h"

namespace {

using adstest::server;
using adstest::serverURL;
using platform::Value;

// Collects what a completion handler receives and how often it was called, so a second answer
// shows up as a count of 2. It must outlive the request, because the handler holds a plain pointer
// to it. Tests wait on the count before they read the other fields.
struct Outcome {
    std::mutex mutex;
    int calls = 0;
    std::shared_ptr<const platform::HTTPURLResponse> response;
    std::optional<std::vector<uint8_t>> body;
    std::optional<platform::Error> error;

    GADURLSessionCompletion handler() {
        return [this](auto response, auto body, auto error) {
            // The count and the three results change under one lock, so whoever sees the count at
            // 1 also finds the results in place.
            std::lock_guard<std::mutex> lock(mutex);
            ++calls;
            this->response = std::move(response);
            this->body = std::move(body);
            this->error = std::move(error);
        };
    }
    // Takes the lock itself, so it must not be called while the test holds the mutex: a std::mutex
    // can't be locked twice by one thread.
    int callCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

class URLSession : public ::testing::Test {
protected:
    void SetUp() override {
        adstest::allowNetworking();
        // The server and its log are shared by the process; clearing makes the request counts
        // below those of one test.
        server().clearLog();
    }
};

TEST_F(URLSession, ARedirectGivesATransactionPerHopAndOneCompletion) {
    // Created before the request is sent, or the first notification would be missed. The prefix
    // covers both hops.
    adstest::TransactionRecorder recorder("/redirect/");
    auto session = GADURLSession::make();
    Outcome outcome;
    // With neither body nor content type, the builder makes this a GET.
    session->sendRequest(*GADPOSTURLRequest(serverURL("/redirect/1"), std::nullopt, std::nullopt, std::nullopt),
                         GADEventContext::rootContext(), GADURLTransactionNotificationPolicyLoggableBody,
                         outcome.handler());
    // The completion and the last notification may come in either order, so both are waited for: 3
    // events for the first hop and 4 for the second make 7.
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome.callCount() == 1 && recorder.events().size() == 7; }));

    // The redirecting hop has no response-data event, and its transaction ends before the one for
    // the target begins.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{
                                     "com.zivire.url-transaction.request.will /redirect/1",
                                     "com.zivire.url-transaction.response-header.did /redirect/1",
                                     "com.zivire.url-transaction.request.did /redirect/1",
                                     "com.zivire.url-transaction.request.will /redirect/0",
                                     "com.zivire.url-transaction.response-header.did /redirect/0",
                                     "com.zivire.url-transaction.response-data.did /redirect/0",
                                     "com.zivire.url-transaction.request.did /redirect/0",
                                 }));
    std::lock_guard<std::mutex> lock(outcome.mutex);
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode(), 200);
    ASSERT_TRUE(outcome.body);
    Value echo = *Value::fromJSON(std::string(outcome.body->begin(), outcome.body->end()));
    EXPECT_EQ(echo.find("path")->stringValue(), "/redirect/0");
    EXPECT_EQ(echo.find("headers")->find("User-Agent")->stringValue(), adstest::kTestUserAgent);
    // One request per hop: the redirect is followed once and nothing is sent again.
    EXPECT_EQ(server().requests().size(), 2u);
}

TEST_F(URLSession, PoliciesDecideWhatIsKeptOfTheBody) {
    struct Case {
        int64_t policy;
        bool keepsBody;
        int64_t length;
    };
    // Policy 0 keeps nothing, 1 keeps only the length and digest, and 2 and 3 keep the body as
    // well. The unknown value 9 behaves like 0.
    for (const Case& c : {Case{0, false, 0}, Case{1, false, 10}, Case{2, true, 10}, Case{3, true, 10}, Case{9, false, 0}}) {
        auto session = GADURLSession::make();
        std::shared_ptr<GADURLSessionTransaction> transaction;
        // The completion handler gets neither length nor digest, so the finished transaction is
        // caught from its notification and kept for the checks.
        auto token = GADNotificationCenter::sharedInstance()->addObserverForName(
            kGADURLTransactionRequestDidNotification, nullptr, nullptr, [&](const GADNotification& n) {
                auto t = std::dynamic_pointer_cast<GADURLSessionTransaction>(n.object);
                if (t && t->request().url()->path() == "/bytes/10") transaction = t;
            });
        Outcome outcome;
        session->sendRequest(platform::URLRequest(serverURL("/bytes/10")), nullptr, c.policy, outcome.handler());
        ASSERT_TRUE(adstest::waitUntil([&] { return outcome.callCount() == 1; })) << c.policy;
        // The observer refers to locals of this loop round, so it has to go before the round ends.
        GADNotificationCenter::sharedInstance()->removeEventObserver(token);
        ASSERT_TRUE(transaction) << c.policy;
        EXPECT_EQ(outcome.body.has_value(), c.keepsBody) << c.policy;
        EXPECT_EQ(transaction->responseLength(), c.length) << c.policy;
        std::optional<std::vector<uint8_t>> digest = transaction->responseDigest();
        if (c.length > 0) {
            ASSERT_TRUE(digest) << c.policy;
            // The digest is the same for policies 1 to 3: it covers all 10 bytes even when the
            // body isn't kept.
            EXPECT_EQ(GADMD5HexStringFromDigest(*digest), "c56bd5480f6e5413cb62a0ad9666613a") << c.policy;
        } else {
            EXPECT_FALSE(digest) << c.policy;
        }
    }
}

TEST_F(URLSession, ABodyBeyondTheLimitStopsTheTransferAndNamesTheLimit) {
    // A body of 9,000,000 bytes announced by its length, and one without end (it would never
    // complete if the transfer went on): both fail at the 8 MiB limit, with at most the bytes
    // within the limit handed over beside the error.
    for (const char* path : {"/bytes/9000000", "/stream?chunk=65536&interval=0"}) {
        // Names the path in each failure message of this round.
        SCOPED_TRACE(path);
        auto session = GADURLSession::make();
        Outcome outcome;
        session->sendRequest(platform::URLRequest(serverURL(path)), GADEventContext::rootContext(),
                             GADURLTransactionNotificationPolicyLoggableBody, outcome.handler());
        ASSERT_TRUE(adstest::waitUntil([&] { return outcome.callCount() == 1; }));
        std::lock_guard<std::mutex> lock(outcome.mutex);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), "NSURLErrorDomain");
        EXPECT_EQ(outcome.error->code(), -1103);
        // The limit is 8 × 1024 × 1024 = 8,388,608 bytes. The first body exceeds it by 611,392;
        // the stream's chunks of 65,536 fill it exactly after 128, so the next one goes over.
        EXPECT_EQ(outcome.error->userInfo().at("NSLocalizedFailureReason"),
                  Value("the body is larger than the task's limit of 8388608 bytes"));
        // The error may come with or without a partial body; the test only bounds its size.
        if (outcome.body) EXPECT_LE(outcome.body->size(), 8388608u);
    }
    // A body at the limit is whole.
    auto session = GADURLSession::make();
    Outcome outcome;
    session->sendRequest(platform::URLRequest(serverURL("/bytes/8388608")), nullptr,
                         GADURLTransactionNotificationPolicyLoggableBody, outcome.handler());
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome.callCount() == 1; }));
    std::lock_guard<std::mutex> lock(outcome.mutex);
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.body);
    // The limit is inclusive: this many bytes pass, and nothing is cut off.
    EXPECT_EQ(outcome.body->size(), 8388608u);
}

TEST_F(URLSession, NothingIsSentBeforeNetworkingIsAllowed) {
    // Takes back what SetUp allowed. The next test of this fixture allows it again in its own
    // SetUp.
    adstest::setSettings({{"allow_early_networking_before_init", Value("0")}});
    auto session = GADURLSession::make();
    Outcome outcome;
    // Has to exist before the call, since the misuse is reported while the call runs.
    adstest::ErrorReports reports;
    session->sendRequest(platform::URLRequest(serverURL("/echo")), nullptr, 0, outcome.handler());
    EXPECT_EQ(reports.count("SDK tried to call -[GADURLSession sendRequest:withContext:notificationPolicy:"
                            "completionHandler:] before being initialized."),
              1u);
    // Answered on the caller's thread, before the call returns.
    ASSERT_EQ(outcome.callCount(), 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), "com.zivire.vorov");
    EXPECT_EQ(outcome.error->code(), 2);
    EXPECT_EQ(outcome.error->localizedDescription(), "SDK tried to perform a networking task before being initialized.");
    EXPECT_FALSE(outcome.response);
    // The error alone wouldn't prove that the request stayed home, so the server's own count is
    // checked too.
    EXPECT_EQ(server().requestCount("/echo"), 0u);
}

TEST_F(URLSession, AnInvalidatedSessionAnswersWithoutSending) {
    auto session = GADURLSession::make();
    // Networking is allowed here, so the refusal comes from the session's state; it has code 11,
    // where a start that is too early gives 2.
    session->invalidateAndCancel();
    Outcome outcome;
    session->sendRequest(platform::URLRequest(serverURL("/echo")), nullptr, 0, outcome.handler());
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome.callCount() == 1; }));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), "com.zivire.vorov");
    EXPECT_EQ(outcome.error->code(), 11);
    EXPECT_EQ(outcome.error->localizedDescription(), "Request cannot be sent because the URL session is not valid.");
    EXPECT_EQ(server().requestCount("/echo"), 0u);
}

TEST_F(URLSession, ARequestInFlightOutlivesItsSession) {
    Outcome outcome;
    {
        // This is the test's only reference to the session, dropped straight after sending. The
        // Outcome is declared outside the block, because the answer arrives after the session
        // variable is gone.
        auto session = GADURLSession::make();
        session->sendRequest(platform::URLRequest(serverURL("/bytes/10")), nullptr, 2, outcome.handler());
    }
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome.callCount() == 1; }));
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.body);
    EXPECT_EQ(outcome.body->size(), 10u);
}

// Live transactions that can no longer complete are ended with code 7, whether the session was
// invalidated or the monitor went away.
class TransactionMonitor : public ::testing::Test {
protected:
    void TearDown() override { platformSession_->invalidateAndCancel(); }
    std::shared_ptr<platform::URLSessionDataTask> unstartedTask() {
        // The task is never resumed: no request goes out, and its transaction stays live until the
        // monitor ends it.
        return platformSession_->dataTask(platform::URLRequest(serverURL("/echo")));
    }
    std::shared_ptr<platform::URLSession> platformSession_ =
        platform::URLSession::make(platform::URLSessionConfiguration::defaultConfiguration());
};

TEST_F(TransactionMonitor, InvalidationEndsLiveTransactionsWithCode7) {
    auto monitor = std::make_shared<GADURLSessionTransactionMonitor>();
    // Two transactions, to show that invalidation ends each live one and not just the first.
    Outcome outcomes[2];
    for (auto& outcome : outcomes)
        monitor->addTransaction(
            GADURLSessionTransaction::make(platform::URLRequest(serverURL("/echo")), nullptr, 0, outcome.handler()),
            unstartedTask());
    // Called directly, as the platform session would on its delegate. No error is passed in, so
    // code 7 is the monitor's own; the handlers have run by the time this returns.
    monitor->didBecomeInvalidWithError(*platformSession_, std::nullopt);
    for (auto& outcome : outcomes) {
        ASSERT_EQ(outcome.callCount(), 1);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain(), "com.zivire.vorov");
        EXPECT_EQ(outcome.error->code(), 7);
        EXPECT_EQ(outcome.error->localizedDescription(), "URL session was cancelled by owner.");
    }

    std::atomic<bool> drained = false;
    // Both transactions have ended, so there is nothing left to wait for and the completion must
    // come. A transaction still listed as live would hold it back.
    monitor->waitForTransactionsWithCompletion([&] { drained = true; });
    EXPECT_TRUE(adstest::waitUntil([&] { return drained.load(); }));
}

TEST_F(TransactionMonitor, ReleaseEndsLiveTransactionsWithCode7) {
    Outcome outcome;
    {
        // The test holds the only reference it knows of, so leaving the block destroys the
        // monitor, and that has to answer the caller at once.
        auto monitor = std::make_shared<GADURLSessionTransactionMonitor>();
        monitor->addTransaction(
            GADURLSessionTransaction::make(platform::URLRequest(serverURL("/echo")), nullptr, 0, outcome.handler()),
            unstartedTask());
    }
    ASSERT_EQ(outcome.callCount(), 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 7);
    // Searching from position 0 only makes this a starts-with check; the text after "Monitor: "
    // isn't compared.
    EXPECT_EQ(outcome.error->localizedDescription().rfind(
                  "URL session monitor was released before its network tasks were completed.\nMonitor: ", 0),
              0u);
}

// A transaction whose body cannot grow, as when memory runs out.
class FailingAppendTransaction : public GADURLSessionTransaction {
public:
    // Policy 3 is one that keeps the body, so incoming data reaches the append that fails.
    FailingAppendTransaction(GADURLSessionCompletion completion)
        : GADURLSessionTransaction(platform::URLRequest(serverURL("/echo")), nullptr, 3, std::move(completion)) {}

protected:
    // Thrown on each append, so the test needs no real shortage of memory.
    void appendToBody(std::vector<uint8_t>&, const std::vector<uint8_t>&) override { throw std::bad_alloc(); }
};

TEST(URLSessionTransaction, AFailedAppendReachesTheCallerAsAnError) {
    Outcome outcome;
    auto transaction = std::make_shared<FailingAppendTransaction>(outcome.handler());
    transaction->didReceiveResponse(nullptr);
    transaction->didReceiveData({'a', 'b', 'c'});
    // A further chunk after the failure must neither revive the body nor add a second answer.
    transaction->didReceiveData({'d'});
    // Completes without an error of its own, yet the caller must still get the earlier append
    // failure and not a success with data lost.
    transaction->didCompleteWithError(std::nullopt);

    ASSERT_EQ(outcome.callCount(), 1);
    EXPECT_FALSE(outcome.body);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(outcome.error->code(), 22);
    // The end of the message is the exception's own what() text, whose wording belongs to the
    // standard library.
    EXPECT_EQ(outcome.error->localizedDescription(),
              "GADURLSessionTransaction failed to append data. Error: std::bad_alloc");
    EXPECT_EQ(transaction->error(), outcome.error);
    // Four bytes came in, but after the failed append the transaction counts none of them.
    EXPECT_EQ(transaction->responseLength(), 0);
}

TEST(URLSessionTransaction, CompletesItsCallerAtMostOnce) {
    Outcome outcome;
    auto transaction =
        GADURLSessionTransaction::make(platform::URLRequest(serverURL("/echo")), nullptr, 2, outcome.handler());
    transaction->didReceiveResponse(nullptr);
    transaction->didCompleteWithError(std::nullopt);
    // The late error must be dropped: the caller has its answer, and neither the count nor the
    // missing error may change.
    transaction->didCompleteWithError(platform::Error("test", 1));
    ASSERT_EQ(outcome.callCount(), 1);
    // A response without data still gives an empty body to a caller that keeps one.
    ASSERT_TRUE(outcome.body);
    EXPECT_TRUE(outcome.body->empty());
    EXPECT_FALSE(outcome.error);
}

// Each transaction, and each redirect's successor, is a "network_request" child of its caller's context.
TEST(URLSessionTransaction, ItsContextIsANetworkRequestUnderTheCallersContext) {
    auto caller = GADEventContext::make(GADEventContext::rootContext(), "banner");
    auto transaction = GADURLSessionTransaction::make(platform::URLRequest(serverURL("/echo")), caller, 0, nullptr);
    // The successor is made from the first transaction but hangs under the same caller, so the
    // hops of a redirect are siblings and not nested.
    auto successor = transaction->successorWithURLRequest(platform::URLRequest(serverURL("/echo?hop=2")));
    for (const auto& t : {transaction, successor}) {
        std::shared_ptr<GADEventContext> context = t->context();
        ASSERT_TRUE(context);
        EXPECT_EQ(context->componentName(), std::optional<std::string>("network_request"));
        // Compares pointers: the parent must be the caller's very context, not an equal copy.
        EXPECT_EQ(context->parent(), caller);
        EXPECT_EQ(context->identifier().size(), 36u);
    }
    EXPECT_NE(transaction->context()->identifier(), successor->context()->identifier());
}

TEST(POSTURLRequest, Building) {
    adstest::allowNetworking();
    const std::vector<uint8_t> body{'h', 'e', 'l', 'l', 'o'};
    // Without a URL there is no request at all, whatever else is given.
    EXPECT_FALSE(GADPOSTURLRequest(std::nullopt, body, std::nullopt, "text/plain"));

    // A body without a content type is not sent: the request becomes a GET and the body is
    // dropped.
    std::optional<platform::URLRequest> get = GADPOSTURLRequest(serverURL("/x"), body, std::nullopt, std::nullopt);
    ASSERT_TRUE(get);
    EXPECT_EQ(get->httpMethod(), "GET");
    EXPECT_FALSE(get->httpBody());
    EXPECT_EQ(get->valueForHTTPHeaderField("User-Agent"), adstest::kTestUserAgent);

    platform::HTTPHeaderFields headers;
    // The configured user agent replaces the one in the caller's headers, while other headers such
    // as X-Extra pass through.
    headers["User-Agent"] = "theirs";
    headers["X-Extra"] = "1";
    std::optional<platform::URLRequest> post = GADPOSTURLRequest(serverURL("/x"), body, headers, "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->httpMethod(), "POST");
    EXPECT_EQ(post->httpBody(), body);
    // Derived from the body, "hello", which has 5 bytes.
    EXPECT_EQ(post->valueForHTTPHeaderField("Content-Length"), "5");
    EXPECT_EQ(post->valueForHTTPHeaderField("Content-Type"), "text/plain");
    EXPECT_EQ(post->valueForHTTPHeaderField("User-Agent"), adstest::kTestUserAgent);
    EXPECT_EQ(post->valueForHTTPHeaderField("X-Extra"), "1");

    // With the setting empty nothing overrides the caller, so the caller's own user agent stays.
    adstest::setSettings({{"session_user_agent", Value("")}});
    std::optional<platform::URLRequest> theirs = GADPOSTURLRequest(serverURL("/x"), std::nullopt, headers, std::nullopt);
    EXPECT_EQ(theirs->valueForHTTPHeaderField("User-Agent"), "theirs");
    // Puts the test user agent back for whatever runs later in this process.
    adstest::allowNetworking();
}

}  // namespace

namespace {

// Shared by parent and child: the parent sets it, and its presence tells the child that it may
// run.
constexpr const char* kUserAgentCase = "ADS_NET_TESTS_USER_AGENT_CASE";

// Runs only as the process that UserAgent.ComesFromTheNetworkObject starts: the first reported
// user agent is kept for the process.
TEST(UserAgentChild, ReportedThenForced) {
    // An ordinary run of the whole test program finds this test too and skips it here.
    if (!std::getenv(kUserAgentCase)) GTEST_SKIP() << "runs only as a fresh process";
    // Builds a new request on each call, so it shows the user agent in force at that moment. It is
    // empty when the request has no such header.
    auto header = [] {
        std::optional<platform::URLRequest> request = GADPOSTURLRequest(serverURL("/x"), std::nullopt, std::nullopt, std::nullopt);
        return request ? request->valueForHTTPHeaderField("User-Agent") : std::nullopt;
    };
    // Has to come before anything is reported: only then can the absence of a header be seen.
    adstest::setSettings({{"session_user_agent", Value("")}});
    EXPECT_EQ(header(), std::nullopt);
    GADNetwork::sharedInstance()->setUserAgentString(std::string("WebEngine/605.1"));
    EXPECT_EQ(header(), "WebEngine/605.1");
    // The setting wins over the reported user agent even when it arrives later.
    adstest::setSettings({{"session_user_agent", Value("ServerForced/2")}});
    EXPECT_EQ(header(), "ServerForced/2");
}

TEST(UserAgent, ComesFromTheNetworkObject) {
    std::string output;
    // Runs the single named test in a child process and adds the child's output to the message if
    // it fails, since its own failures would otherwise not be seen here.
    EXPECT_TRUE(adstest::runTestInFreshProcess("UserAgentChild.ReportedThenForced", kUserAgentCase, "1", output))
        << output;
}

}  // namespace

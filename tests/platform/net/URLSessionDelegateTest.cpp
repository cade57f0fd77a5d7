/*
 * Runs real transfers against the local server and checks which delegate callbacks arrive, in what
 * order and with which bytes. Most tests follow one path: create a task, resume it, wait until the
 * delegate has recorded its completion, then compare events, data and the server's request log.
 * Redirects, cancelling, dropped connections and certificates are covered first, then pausing by a
 * slow queue or by suspending the task. The last groups cover the resource time-out and a delegate
 * queue whose operations are cancelled. Each session is invalidated and waited for, so its
 * callbacks end with its test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "SessionTestSupport.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using namespace platform::testing;

class URLSessionDelegateTest : public ::testing::Test {
protected:
    // Clearing the log lets request counts start from zero, and a new delegate and session keep
    // events of an earlier test out of the lists.
    void SetUp() override {
        server().clearFaults();
        server().clearLog();
        delegate = std::make_shared<RecordingDelegate>();
        session = URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate);
    }
    // Expects the current delegate to hear the invalidation last. A test that invalidates the
    // session itself must therefore put a new delegate and session in place.
    void TearDown() override {
        session->invalidateAndCancel();
        EXPECT_TRUE(waitFor([&] { return delegate->lastEvent() == "invalid"; }));
    }

    // Waits for the delegate's first completion, so it suits one task per delegate: on a second
    // call the count would already be above zero and the wait would end at once.
    std::shared_ptr<URLSessionDataTask> run(URLRequest request) {
        auto task = session->dataTask(std::move(request));
        task->resume();
        EXPECT_TRUE(waitFor([&] { return delegate->completionCount() > 0; }));
        return task;
    }

    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<URLSession> session;
};

// From /redirect/2 the server leads through /redirect/1 to /redirect/0, which answers 200. That
// makes two redirect events, but only the final answer counts as a response.
TEST_F(URLSessionDelegateTest, RedirectChainGivesOneCallbackPerHopAndOneCompletion) {
    auto task = run(URLRequest(serverURL("/redirect/2")));
    EXPECT_EQ(delegate->eventList(), (std::vector<std::string>{"redirect 302 GET /redirect/1",
                                                               "redirect 302 GET /redirect/0", "response 200",
                                                               "complete"}));
    // The current request moves along with the redirects, while the request the task was made with
    // stays readable.
    EXPECT_EQ(task->currentRequest().url()->percentEncodedPath(), "/redirect/0");
    EXPECT_EQ(task->originalRequest().url()->percentEncodedPath(), "/redirect/2");
    EXPECT_EQ(task->response()->url().percentEncodedPath(), "/redirect/0");
    EXPECT_EQ(server().requestCount("/redirect/0"), 1u);
}

struct MethodCase {
    const char* code;
    const char* expectedMethod;
    bool bodyKept;
};

// WithParamInterface adds the parameter to a fixture that is already a Test; TestWithParam would
// bring in that base a second time.
class RedirectMethodTest : public URLSessionDelegateTest, public ::testing::WithParamInterface<MethodCase> {};

// The code in the query picks the redirect status, and the server's log of the one hop to
// /redirect/0 shows what was really sent. For 301, 302 and 303 the POST turns into a GET and its
// body is dropped; for 307 and 308 both are kept.
TEST_P(RedirectMethodTest, PostBecomesGetExceptFor307And308) {
    const MethodCase& c = GetParam();
    URLRequest request(serverURL(std::string("/redirect/1?code=") + c.code));
    request.setHTTPMethod("POST");
    request.setHTTPBody(std::string_view("payload"));
    run(request);
    const auto hops = server().requests("/redirect/0");
    // Indexing the log below needs exactly one entry; on failure the delegate's events are printed
    // to show where the chain ended.
    ASSERT_EQ(hops.size(), 1u) << ::testing::PrintToString(delegate->eventList());
    EXPECT_EQ(hops[0].method, c.expectedMethod);
    EXPECT_EQ(hops[0].body, c.bodyKept ? "payload" : "");
}

INSTANTIATE_TEST_SUITE_P(Codes, RedirectMethodTest,
                         ::testing::Values(MethodCase{"301", "GET", false}, MethodCase{"302", "GET", false},
                                           MethodCase{"303", "GET", false}, MethodCase{"307", "POST", true},
                                           MethodCase{"308", "POST", true}));

// Answering the redirect with no request makes the 302 itself the result: its body is delivered,
// the task completes without an error, and the next hop is never requested.
TEST_F(URLSessionDelegateTest, RefusedRedirectDeliversTheRedirectResponse) {
    delegate->redirectAnswer = RecordingDelegate::RedirectAnswer::Refuse;
    run(URLRequest(serverURL("/redirect/3")));
    EXPECT_EQ(delegate->eventList(),
              (std::vector<std::string>{"redirect 302 GET /redirect/2", "response 302", "complete"}));
    EXPECT_EQ(text(delegate->data), "redirecting");
    EXPECT_EQ(server().requestCount("/redirect/2"), 0u);
}

TEST_F(URLSessionDelegateTest, StreamHeadersComeBeforeDataAndRequestHeadersGoAsGiven) {
    URLRequest request(serverURL("/stream?chunk=1000&interval=0.01&icy-metaint=16000&icy-name=Test"));
    request.setValueForHTTPHeaderField("1", "Icy-MetaData");
    // The stream has no end of its own, so the test stops it after 20000 bytes.
    delegate->cancelAfterBytes = 20000;
    run(request);
    // Must come first: the byte count at the response is also 0 if no response ever came.
    ASSERT_TRUE(delegate->response);
    EXPECT_EQ(delegate->response->valueForHTTPHeaderField("icy-metaint"), "16000");
    // Header names are matched without regard to case, as the server was given the name in lower
    // case.
    EXPECT_EQ(delegate->response->valueForHTTPHeaderField("ICY-NAME"), "Test");
    EXPECT_EQ(delegate->bytesAtResponse, 0u);
    EXPECT_GE(delegate->data.size(), 20000u);
    EXPECT_TRUE(isPattern(delegate->data));
    const auto logged = server().requests("/stream");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].headers.at("Icy-MetaData"), "1");
}

TEST_F(URLSessionDelegateTest, CancelMidStreamGivesCancelledOnceAndNothingAfter) {
    delegate->cancelAfterBytes = 50000;
    auto task = run(URLRequest(serverURL("/stream?chunk=4096&interval=0.005", true)));
    // A second exchange through the same delegate queue: anything late for the first task
    // would have been queued before its completion.
    ASSERT_FALSE(fetch(session, URLRequest(serverURL("/status/200"))).error);
    // The fields are read directly from here on, because the locking readers would block on the
    // mutex held here.
    std::lock_guard<std::mutex> lock(delegate->mutex);
    // Index 0 is the response, so the cancellation follows it directly. A cancelled task ends in
    // the Completed state, just like one that ran through.
    EXPECT_EQ(delegate->events[1], "complete -999");
    EXPECT_EQ(delegate->lateCallbacks, 0);
    EXPECT_EQ(task->state(), URLSessionTaskState::Completed);
    EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), "complete -999"), 1);
}

// Refusing at the response ends the task with the same code as cancelling it, and not one body
// byte is delivered.
TEST_F(URLSessionDelegateTest, ResponseCancelDispositionEndsTheTask) {
    delegate->disposition = URLSessionResponseDisposition::Cancel;
    run(URLRequest(serverURL("/bytes/100000")));
    EXPECT_EQ(delegate->eventList(), (std::vector<std::string>{"response 200", "complete -999"}));
    EXPECT_TRUE(delegate->data.empty());
}

TEST_F(URLSessionDelegateTest, DroppedConnectionMidBodyIsAnErrorNotATruncatedSuccess) {
    // The server cuts the connection after 100000 of 300000 bytes. What was delivered until then
    // must be an unbroken start of the body, though it may be shorter than what was sent.
    server().setFault("/bytes/300000", devserver::Fault{.dropAfterBytes = 100000});
    run(URLRequest(serverURL("/bytes/300000")));
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->code(), URLErrorNetworkConnectionLost);
    EXPECT_LE(delegate->data.size(), 100000u);
    EXPECT_TRUE(isPattern(delegate->data));
}

// A consumer that stops taking chunks pauses the transfer; once it resumes, the stream goes on
// with every byte in order.
TEST_F(URLSessionDelegateTest, SlowConsumerPausesTheStreamWithoutLosingBytes) {
    auto queue = OperationQueue::make("slow consumer");
    // One operation at a time keeps the callbacks in order.
    queue->setMaxConcurrentOperationCount(1);
    auto slowDelegate = std::make_shared<RecordingDelegate>();
    auto slowSession = URLSession::make(URLSessionConfiguration::defaultConfiguration(), slowDelegate, queue);
    auto task = slowSession->dataTask(URLRequest(serverURL("/stream?chunk=65536&interval=0")));
    task->resume();
    // Chunks leave no event, so this stays the last event even once data flows. Waiting for it
    // ensures the response has been delivered before the queue stops.
    ASSERT_TRUE(waitFor([&] { return slowDelegate->lastEvent() == "response 200"; }));
    queue->setSuspended(true);
    // This count grows as bytes come in from the network, even while their delivery waits in the
    // suspended queue. So it can reach 1048576 with the delegate's own count standing below that.
    ASSERT_TRUE(waitFor([&] { return task->countOfBytesReceived() >= (1 << 20); }));
    const size_t deliveredWhileSuspended = slowDelegate->byteCount();
    EXPECT_LT(deliveredWhileSuspended, 1u << 20);
    queue->setSuspended(false);
    // Six mebibytes are well beyond the one seen while suspended, so the transfer itself must have
    // gone on and not just the waiting chunks been delivered.
    ASSERT_TRUE(waitFor([&] { return slowDelegate->byteCount() >= (6u << 20); }));
    task->cancel();
    ASSERT_TRUE(waitFor([&] { return slowDelegate->completionCount() > 0; }));
    slowSession->invalidateAndCancel();
    ASSERT_TRUE(waitFor([&] { return slowDelegate->lastEvent() == "invalid"; }));
    std::lock_guard<std::mutex> lock(slowDelegate->mutex);
    EXPECT_TRUE(isPattern(slowDelegate->data));
    EXPECT_EQ(slowDelegate->lateCallbacks, 0);
}

TEST_F(URLSessionDelegateTest, InvalidationWaitsForRunningTasksThenReleasesTheDelegate) {
    auto task = session->dataTask(URLRequest(serverURL("/bytes/1000")));
    task->resume();
    // Called while the task has only just been resumed; the event order below shows that it still
    // delivers its 1000 bytes and completes before the session becomes invalid.
    session->finishTasksAndInvalidate();
    ASSERT_TRUE(waitFor([&] { return delegate->lastEvent() == "invalid"; }));
    EXPECT_EQ(delegate->eventList(), (std::vector<std::string>{"response 200", "complete", "invalid"}));
    EXPECT_EQ(delegate->data.size(), 1000u);
    // The session drops its reference once invalid, which breaks any ownership loop between the
    // two.
    EXPECT_EQ(session->delegate(), nullptr);

    // Tasks made after invalidation end as cancelled.
    std::atomic<int64_t> code{0};
    // The code starts at 0 for "not called yet", so a call without an error stores 1 to end the
    // wait and fail the comparison.
    auto late2 = session->dataTask(URLRequest(serverURL("/bytes/10")), [&](auto, auto, auto error) {
        code = error ? error->code() : 1;
    });
    late2->resume();
    ASSERT_TRUE(waitFor([&] { return code.load() != 0; }));
    EXPECT_EQ(code.load(), URLErrorCancelled);
    // The late task ends without a request ever reaching the server.
    EXPECT_EQ(server().requestCount("/bytes/10"), 0u);
    // Recreate so TearDown has a session to invalidate.
    delegate = std::make_shared<RecordingDelegate>();
    session = URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate);
}

TEST_F(URLSessionDelegateTest, InvalidateAndCancelStopsLiveStreams) {
    auto task = session->dataTask(URLRequest(serverURL("/stream?chunk=100&interval=0.05")));
    task->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->byteCount() > 0; }));
    session->invalidateAndCancel();
    ASSERT_TRUE(waitFor([&] { return delegate->lastEvent() == "invalid"; }));
    const auto events = delegate->eventList();
    // Guards the index below: with fewer than two events the unsigned subtraction would wrap
    // around.
    ASSERT_GE(events.size(), 2u);
    // Cancelled tasks report their completion before the session reports itself invalid.
    EXPECT_EQ(events[events.size() - 2], "complete -999");
    // The old delegate has already heard its invalidation, so TearDown gets a fresh pair to close.
    delegate = std::make_shared<RecordingDelegate>();
    session = URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate);
}

TEST_F(URLSessionDelegateTest, UntrustedCertificateFailsTheHandshake) {
    // A bundle that trusts nothing extra, and a fresh server so no trusted connection is reused.
    const std::string bare = ::testing::TempDir() + "/bare-bundle";
    std::filesystem::create_directories(bare);
    // The main bundle path is global to the process, so it affects other sessions too while this
    // value is set.
    Bundle::setMainBundlePath(bare);
    devserver::DevServer other;
    ASSERT_TRUE(other.start());
    const FetchResult result = fetch(URLRequest(*URL::fromString(other.tlsBaseURL() + "/echo")));
    // Put back before the result is checked, since a failing ASSERT leaves the test at once and
    // later tests need the development bundle.
    Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), URLErrorServerCertificateUntrusted);
    EXPECT_NE(result.error->localizedDescription().find("127.0.0.1"), std::string::npos);
    // The refusal comes during the handshake, so the server never gets to log a request.
    EXPECT_EQ(other.requestCount("/echo"), 0u);
    // Trusted again from the next connection on.
    EXPECT_FALSE(fetch(URLRequest(*URL::fromString(other.tlsBaseURL() + "/echo"))).error);
}

// A delegate that takes its chunks on the network thread and paces the stream itself: it
// suspends the task from there once it holds `suspendAt` bytes.
class NetworkThreadDelegate : public RecordingDelegate {
public:
    // Opts in to receiving chunks on the network thread; the other callbacks are not covered by
    // the thread check below.
    bool receivesDataOnNetworkThread() const override { return true; }

    // Notes the thread, records through the base class, and only then looks at the byte count.
    // That count takes the mutex again, so it has to wait until the base class has released it.
    void didReceiveData(URLSession& session, const std::shared_ptr<URLSessionDataTask>& task,
                        const std::vector<uint8_t>& chunk) override {
        if (!NetworkThread::shared().isCurrent()) ++elsewhere;
        RecordingDelegate::didReceiveData(session, task, chunk);
        if (suspendAt && byteCount() >= *suspendAt) {
            // Cleared before suspending, so the pause happens once. The byte count stays above the
            // mark after the resume, and the next chunk would otherwise suspend the task again.
            suspendAt.reset();
            task->suspend();
        }
    }

    // Atomic because the callback writes it without the mutex while the test thread reads it.
    std::atomic<int> elsewhere{0};
    // Set before the task starts and afterwards touched only by the data callback.
    std::optional<size_t> suspendAt;
};

TEST_F(URLSessionDelegateTest, DataOnTheNetworkThreadKeepsTheOrderAndIsPacedBySuspending) {
    auto own = std::make_shared<NetworkThreadDelegate>();
    // 256 shifted by 10 is 262144 bytes. The check further down allows up to twice that, leaving
    // room for data already on its way when the task is suspended.
    own->suspendAt = 256u << 10;
    auto ownSession = URLSession::make(URLSessionConfiguration::defaultConfiguration(), own);
    auto task = ownSession->dataTask(URLRequest(serverURL("/stream?chunk=16384&interval=0", true)));
    task->resume();
    // The delegate suspends the task from its callback, so the test learns of it only through the
    // state.
    ASSERT_TRUE(waitFor([&] { return task->state() == URLSessionTaskState::Suspended; }));
    // Nothing is read while suspended, although nothing waits undelivered on any queue.
    EXPECT_FALSE(waitFor([&] { return own->byteCount() > (512u << 10); }, 0.5));
    const size_t held = own->byteCount();
    // Suspending comes after the count has reached the mark, so the held amount can't be below it.
    EXPECT_GE(held, 256u << 10);
    EXPECT_EQ(own->completionCount(), 0);

    task->resume();
    // Two more mebibytes after the resume show that the transfer runs freely again.
    ASSERT_TRUE(waitFor([&] { return own->byteCount() >= held + (2u << 20); }));
    task->cancel();
    ASSERT_TRUE(waitFor([&] { return own->completionCount() > 0; }));
    ownSession->finishTasksAndInvalidate();
    ASSERT_TRUE(waitFor([&] { return own->lastEvent() == "invalid"; }));
    // Suspending and resuming leave no event of their own, and the response is not announced a
    // second time.
    EXPECT_EQ(own->eventList(), (std::vector<std::string>{"response 200", "complete -999", "invalid"}));
    std::lock_guard<std::mutex> lock(own->mutex);
    EXPECT_EQ(own->bytesAtResponse, 0u);
    EXPECT_TRUE(isPattern(own->data)) << "every byte once, in order";
    EXPECT_EQ(own->lateCallbacks, 0);
    // Zero means no chunk callback ran on another thread.
    EXPECT_EQ(own->elsewhere.load(), 0);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

using namespace platform::testing;

// The resource time-out bounds a whole task even while data flows (the request time-out does not).
// Both leave a loaded machine room for the first chunk.
TEST(URLSessionResourceTimeoutTest, BoundsTheWholeTask) {
    URLSessionConfiguration configuration;
    // The resource limit is longer than the request limit. Chunks every 0.05 keep the shorter one
    // from expiring, so the longer one is what ends the task.
    configuration.timeoutIntervalForResource = 4;
    configuration.timeoutIntervalForRequest = 2;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::make(configuration, delegate);
    // The returned task is dropped at once, so the running transfer must stay alive without a
    // reference held by the test.
    session->dataTask(URLRequest(serverURL("/stream?chunk=100&interval=0.05")))->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->completionCount() > 0; }));
    // Received data rules out a stalled connection as the cause of the time-out.
    EXPECT_GT(delegate->byteCount(), 0u);
    EXPECT_EQ(delegate->eventList().back(), "complete -1001");
    session->finishTasksAndInvalidate();
    ASSERT_TRUE(waitFor([&] { return delegate->lastEvent() == "invalid"; }));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

using namespace platform::testing;

// An owner that cancels its delegate queue's operations while chunks wait there and invalidates
// the session (in either order) never wedges it: the delegate is let go in the end, and with
// the cancelling first it still hears the cancelled completion and the invalidation.
TEST(URLSessionQueueTest, CancelledDelegateOperationsDoNotWedgeTheSession) {
    for (bool cancelOperationsFirst : {true, false}) {
        auto queue = OperationQueue::make("cancelled operations");
        queue->setMaxConcurrentOperationCount(1);
        auto delegate = std::make_shared<RecordingDelegate>();
        // Watches the delegate's lifetime without prolonging it.
        std::weak_ptr<RecordingDelegate> weak = delegate;
        auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate, queue);
        auto task = session->dataTask(URLRequest(serverURL("/stream?chunk=65536&interval=0")));
        task->resume();
        ASSERT_TRUE(waitFor([&] { return delegate->lastEvent() == "response 200"; }));
        // Stopping the queue after the response makes chunks pile up there as operations that have
        // not run; the wait below lets one mebibyte come in first.
        queue->setSuspended(true);
        ASSERT_TRUE(waitFor([&] { return task->countOfBytesReceived() >= (1 << 20); }));
        if (cancelOperationsFirst) {
            // Only operations queued so far are cancelled. The completion and the invalidation
            // come after them, so they still run once the queue resumes.
            queue->cancelAllOperations();
            session->invalidateAndCancel();
        } else {
            session->invalidateAndCancel();
            // Invalidating first and waiting for the task to end puts the cancelling last, with
            // the queue still suspended. Callbacks queued by then can be cancelled unrun, so in
            // this order no events are checked, only the release of the delegate.
            ASSERT_TRUE(waitFor([&] { return task->state() == URLSessionTaskState::Completed; }));
            queue->cancelAllOperations();
        }
        // Needed in both orders, because nothing waiting in a suspended queue can run or be
        // cleared away by running.
        queue->setSuspended(false);
        if (cancelOperationsFirst) {
            ASSERT_TRUE(waitFor([&] { return delegate->lastEvent() == "invalid"; }));
            const auto events = delegate->eventList();
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events[events.size() - 2], "complete -999");
        }
        // With the test's own references gone, the weak pointer expires only if the session, the
        // task and the queue, which is still alive here, have let go of the delegate as well.
        session.reset();
        task.reset();
        delegate.reset();
        EXPECT_TRUE(waitFor([&] { return weak.expired(); })) << cancelOperationsFirst;
    }
}

}  // namespace
}  // namespace platform

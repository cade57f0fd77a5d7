// Suspending a running task pauses its transfer for real: nothing more is read, the time-out
// for a lack of data does not run, and resuming continues the stream without losing a byte.
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using namespace platform::testing;

class URLSessionSuspendTest : public ::testing::Test {
protected:
    void SetUp() override {
        server().clearFaults();
        delegate = std::make_shared<RecordingDelegate>();
        session = URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate);
    }
    void TearDown() override {
        session->invalidateAndCancel();
        EXPECT_TRUE(waitFor([&] { return delegate->lastEvent() == "invalid"; }));
    }

    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<URLSession> session;
};

TEST_F(URLSessionSuspendTest, SuspendedStreamStopsReadingOutlastsItsTimeOutAndResumesWithoutLoss) {
    // An endless body as fast as loopback goes, and a time-out half the pause (long enough that a
    // loaded machine's first chunk comes within it).
    URLRequest request(serverURL("/stream?chunk=16384&interval=0"));
    request.setTimeoutInterval(2);
    auto task = session->dataTask(request);
    task->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->byteCount() >= (256u << 10); })) << delegate->lastEvent();

    task->suspend();
    EXPECT_EQ(task->state(), URLSessionTaskState::Suspended);
    const int64_t atSuspend = task->countOfBytesReceived();
    EXPECT_FALSE(waitFor([&] { return delegate->completionCount() > 0; }, 4)) << delegate->lastEvent();
    // At most what was already on its way when the pause reached the network thread.
    EXPECT_LE(task->countOfBytesReceived(), atSuspend + (64 << 10));
    EXPECT_EQ(task->state(), URLSessionTaskState::Suspended);

    task->resume();
    EXPECT_EQ(task->state(), URLSessionTaskState::Running);
    const size_t target = static_cast<size_t>(task->countOfBytesReceived()) + (2u << 20);
    ASSERT_TRUE(waitFor([&] { return delegate->byteCount() >= target; }));
    task->cancel();
    ASSERT_TRUE(waitFor([&] { return delegate->completionCount() > 0; }));
    EXPECT_EQ(delegate->lastEvent(), "complete -999");
    std::lock_guard<std::mutex> lock(delegate->mutex);
    EXPECT_TRUE(isPattern(delegate->data)) << "every byte once, in order";
    EXPECT_EQ(delegate->lateCallbacks, 0);
}

TEST_F(URLSessionSuspendTest, SuspendActsOnlyOnRunningTasks) {
    // The server is the program's: earlier tests may have asked for the same path.
    const size_t earlierRequests = server().requestCount("/bytes/1000");
    // Never resumed: still suspended, and the first resume() starts it.
    auto fresh = session->dataTask(URLRequest(serverURL("/bytes/1000")));
    fresh->suspend();
    EXPECT_EQ(fresh->state(), URLSessionTaskState::Suspended);
    fresh->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->completionCount() == 1; }));
    EXPECT_EQ(delegate->lastEvent(), "complete");
    EXPECT_EQ(delegate->byteCount(), 1000u);

    // Completed: stays completed, and resume() does not run it again.
    fresh->suspend();
    EXPECT_EQ(fresh->state(), URLSessionTaskState::Completed);
    fresh->resume();
    EXPECT_EQ(fresh->state(), URLSessionTaskState::Completed);
    EXPECT_EQ(server().requestCount("/bytes/1000"), earlierRequests + 1);
}

TEST_F(URLSessionSuspendTest, SuspendedTaskCanBeCancelledAndFinishingTheSessionWaitsForIt) {
    auto task = session->dataTask(URLRequest(serverURL("/stream?chunk=4096&interval=0")));
    task->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->byteCount() > 0; }));
    task->suspend();
    // A started task that is suspended is not one that would never run: the session waits.
    session->finishTasksAndInvalidate();
    EXPECT_EQ(task->state(), URLSessionTaskState::Suspended);
    task->cancel();
    ASSERT_TRUE(waitFor([&] { return delegate->lastEvent() == "invalid"; }));
    const auto events = delegate->eventList();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "complete -999");
}

}  // namespace
}  // namespace platform

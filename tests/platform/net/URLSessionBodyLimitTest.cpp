// A task's body limit stops a transfer as soon as the announced or the received length passes
// it, and the task completes with the data-length error.
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "platform/net/URLError.h"

namespace platform {
namespace {

using namespace platform::testing;

// One row serves both the completion-handler and the delegate test, so the two ways of running a
// task are held to the same limits.
struct LimitCase {
    const char* name;
    const char* path;
    int64_t limit;
    bool exceeds;
    // An upper bound where the limit is exceeded, but the exact body length where it is not.
    int64_t maxBytesRead;  // body bytes the task may have taken in before it stopped
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// An announced length of 4000000 is over 1000 before any body is read, so 0 bytes may be taken.
// Bodies without a usable length are stopped on the way, at no more than the limit. A body of
// exactly 1000 bytes still passes: only going beyond the limit is an error.
const LimitCase kLimitCases[] = {
    {"announced length over the limit", "/bytes/4000000", 1000, true, 0},
    {"chunked body growing past the limit", "/chunked/400/10000", 50000, true, 50000},
    {"endless stream", "/stream?chunk=16384&interval=0", 100000, true, 100000},
    {"body exactly at the limit", "/bytes/1000", 1000, false, 1000},
    {"body under the limit", "/chunked/3/100", 1000, false, 300},
};

class URLSessionBodyLimitTest : public ::testing::TestWithParam<LimitCase> {
protected:
    // The server is shared by the whole program, so faults set by an earlier test would carry
    // over.
    void SetUp() override { server().clearFaults(); }
};

TEST_P(URLSessionBodyLimitTest, CompletionHandlerTasks) {
    const LimitCase& c = GetParam();
    const FetchResult result = fetch(URLSession::shared(), URLRequest(serverURL(c.path)), c.limit);
    EXPECT_LE(result.bytesReceived, c.maxBytesRead);
    if (c.exceeds) {
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain(), "NSURLErrorDomain");
        EXPECT_EQ(result.error->code(), -1103);
        EXPECT_EQ(result.error->localizedDescription(), "resource exceeds maximum size");
        // The bytes taken in before the stop are not handed over as a partial result.
        EXPECT_FALSE(result.data);
    } else {
        // The message is evaluated only when the assertion fails, which is when there is an error
        // to dereference.
        ASSERT_FALSE(result.error) << result.error->localizedDescription();
        ASSERT_TRUE(result.data);
        EXPECT_EQ(static_cast<int64_t>(result.data->size()), c.maxBytesRead);
        EXPECT_TRUE(isPattern(*result.data));
    }
}

TEST_P(URLSessionBodyLimitTest, DelegateTasks) {
    const LimitCase& c = GetParam();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate);
    auto task = session->dataTask(URLRequest(serverURL(c.path)));
    // Set between creation and resume, so the limit already holds when the response headers
    // arrive.
    task->setMaximumBodyLength(c.limit);
    task->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->completionCount() > 0; }));
    // Here the delivered bytes are counted, so a chunk that crosses the limit must not reach the
    // delegate in full.
    EXPECT_LE(static_cast<int64_t>(delegate->byteCount()), c.maxBytesRead);
    if (c.exceeds) {
        EXPECT_EQ(delegate->lastEvent(), "complete -1103");
        // An announced length too large is refused before the delegate hears of the response.
        if (c.maxBytesRead == 0) EXPECT_EQ(delegate->eventList(), std::vector<std::string>{"complete -1103"});
    } else {
        EXPECT_EQ(delegate->eventList(), (std::vector<std::string>{"response 200", "complete"}));
    }
    // Waiting for the invalidation keeps the session's callbacks from running on into the next
    // test.
    session->finishTasksAndInvalidate();
    ASSERT_TRUE(waitFor([&] { return delegate->lastEvent() == "invalid"; }));
}

INSTANTIATE_TEST_SUITE_P(Limits, URLSessionBodyLimitTest, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "endless stream" becomes endless_stream. The names must still
                             // differ after this replacement.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(URLSessionBodyLimitDefaultTest, TasksHaveNoLimitUnlessGivenOne) {
    auto task = URLSession::shared()->dataTask(URLRequest(serverURL("/bytes/10")));
    EXPECT_EQ(task->maximumBodyLength(), std::nullopt);
    // The limit can be read back before the task runs. The task is never resumed, only cancelled.
    task->setMaximumBodyLength(10);
    EXPECT_EQ(task->maximumBodyLength(), 10);
    task->cancel();
}

}  // namespace
}  // namespace platform

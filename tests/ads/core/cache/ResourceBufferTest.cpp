/*
 * Downloads devserver media into files under the Caches folder and checks what a resource buffer
 * reports before, during and after the transfer. The usual path is to make a buffer over an empty
 * file, attach a recorder, register any byte waiters, start, and wait for completion. The recorder
 * has to exist before the start, or the first posts are missed. Outcomes are read from two sides:
 * the buffer's own state, and the posts, where a failure appears as an "error" entry in the
 * completion's user info. Two tests differ: one wraps a file that is already complete, and one
 * runs on a virtual clock to control the measured speed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "CacheTestSupport.h"
#include "ErrorReports.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

namespace {

using cachetest::BusRecorder;
using cachetest::emptyCacheFile;
using cachetest::serverURL;
using platform::Value;

// The file is created, or cut back to empty, before the buffer is made, because a download with no
// file to write to fails. That also lets cases reuse one file name.
std::shared_ptr<GADResourceBuffer> bufferFor(const std::string& path, const std::string& file) {
    return GADResourceBuffer::make(platform::URLRequest(serverURL(path)), emptyCacheFile(file),
                                   GADResourceBuffer::FileRemoval::Keep);
}

// Generous: a sanitized build moves tens of megabytes in about a second alone, but takes nine on
// a machine running the whole suite beside it.
bool waitForCompletion(const std::shared_ptr<GADResourceBuffer>& buffer, const BusRecorder& recorder) {
    // Waits for both the recorded post and the buffer's own flag, so the checks that follow may
    // rely on either. The 60 is a timeout, not a delay.
    return adstest::waitUntil(
        [&] { return recorder.last(kGADResourceBufferCompletedNotification).has_value() && buffer->completed(); },
        60);
}

// Takes ints so that number and character literals both fit without casts. Values have to stay
// within 0 to 255, as each is narrowed to a byte.
std::vector<uint8_t> bytes(std::initializer_list<int> values) { return std::vector<uint8_t>(values.begin(), values.end()); }

TEST(ResourceBufferTest, ReadsRangesWhileTheFileDownloads) {
    // Ten chunks of 100 bytes, 0.2 seconds apart: 1000 bytes over roughly two seconds, so the
    // transfer is still running when 300 bytes have arrived.
    auto buffer = bufferFor("/media/slow/10/100?interval=0.2", "slow.cache");
    BusRecorder recorder(buffer);
    auto observers = std::make_shared<GADObserverCollection>();
    std::optional<std::vector<uint8_t>> earlyRead;
    bool completedAtEarlyRead = true;
    bool onMainThread = false;
    // Registered before the start so the 300-byte mark cannot pass unnoticed. The state is
    // captured inside the block, because by the time the test thread looks again the download may
    // have moved on.
    buffer->addObserverForNotifyBytes(300, observers, [&] {
        onMainThread = platform::DispatchQueue::isMainThread();
        completedAtEarlyRead = buffer->completed();
        earlyRead = buffer->dataWithRange(248, 4);
    });
    buffer->start();

    ASSERT_TRUE(adstest::waitUntil([&] { return earlyRead.has_value(); }));
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(completedAtEarlyRead);
    // Media byte i is i % 251, so offsets 248 to 251 read 248, 249, 250 and then 0. A read from a
    // wrong offset would show.
    EXPECT_EQ(*earlyRead, bytes({248, 249, 250, 0}));

    ASSERT_TRUE(waitForCompletion(buffer, recorder));
    EXPECT_EQ(buffer->bufferedContentSize(), 1000u);
    EXPECT_TRUE(buffer->valid());
    EXPECT_TRUE(buffer->downloaded());
    EXPECT_TRUE(buffer->started());
    EXPECT_EQ(buffer->contentType(), "video/mp4");
    // A range running past the end is cut to what exists: of the 10 bytes asked for at 998, only
    // two remain, 998 % 251 = 245 and 246.
    EXPECT_EQ(buffer->dataWithRange(998, 10), bytes({245, 246}));
    std::optional<platform::Error> error;
    // Starting exactly at the end gives no data, but this is not an error, and neither is the
    // zero-length read below.
    EXPECT_EQ(buffer->dataWithRange(1000, 10, &error), std::nullopt);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(buffer->dataWithRange(0, 0, &error), std::nullopt);
    // Once the transfer is over there is no speed to report, and -1 says so.
    EXPECT_EQ(buffer->networkSpeedInBytesPerSecond(), -1);

    const auto names = recorder.names();
    // Fatal, because the next line takes two elements from the list. Only the first two posts are
    // compared in order; later ones are looked up by name.
    ASSERT_GE(names.size(), 2u);
    const std::vector<std::string> lifecycle(names.begin(), names.begin() + 2);
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"com.zivire.resource-buffer.status.started",
                                                   "com.zivire.resource-buffer.received.response_headers"}));
    auto headers = recorder.last("com.zivire.resource-buffer.received.response_headers");
    EXPECT_EQ(headers->userInfo.at("range_header_value"), Value("none"));
    EXPECT_EQ(headers->userInfo.at("http_status_code").integerValue(), 200);
    EXPECT_EQ(recorder.last("com.zivire.resource-buffer.status.completed")->userInfo.count("error"), 0u);
    // The post for a byte waiter carries its byte count in the name.
    EXPECT_EQ(recorder.last("notify-300").has_value(), true);
}

// The content length comes from "Content-Length", else from the range "Content-Range" names,
// whatever the case the server spells the name in.
TEST(ResourceBufferTest, ContentLengthFromTheResponseHeaders) {
    struct Case {
        const char* path;
        int64_t contentLength;
        uint64_t written;
        std::vector<uint8_t> firstBytes;
    };
    // The range cases deliver 100 bytes that begin at resource offset 100. The file still starts
    // at 0, so reading its first two bytes gives 100 and 101.
    const Case cases[] = {
        {"/media/file/1000", 1000, 1000, bytes({0, 1})},
        {"/media/range", 100, 100, bytes({100, 101})},
        {"/media/range?names=lower", 100, 100, bytes({100, 101})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto buffer = bufferFor(c.path, "length.cache");
        BusRecorder recorder(buffer);
        buffer->start();
        ASSERT_TRUE(waitForCompletion(buffer, recorder));
        EXPECT_EQ(buffer->contentLength(), c.contentLength);
        EXPECT_EQ(buffer->bufferedContentSize(), c.written);
        EXPECT_EQ(buffer->dataWithRange(0, 2), c.firstBytes);
        EXPECT_TRUE(buffer->responseHeadersReceived());
        EXPECT_TRUE(buffer->downloaded());
    }
}

TEST(ResourceBufferTest, StopsAtItsByteLimitAsASuccessAndReleasesEveryWaiter) {
    // Five chunks of 600 bytes make 3000 in all. The limit of 1000 falls inside the second chunk,
    // of which 400 bytes are kept. The waiter's 2000 lies within the full body but beyond the
    // limit.
    auto buffer = bufferFor("/media/slow/5/600?interval=0.1", "limited.cache");
    BusRecorder recorder(buffer);
    auto observers = std::make_shared<GADObserverCollection>();
    bool released = false;
    buffer->addObserverForNotifyBytes(2000, observers, [&] { released = true; });
    buffer->setMaxBytes(1000);
    buffer->start();

    ASSERT_TRUE(waitForCompletion(buffer, recorder));
    EXPECT_EQ(buffer->bufferedContentSize(), 1000u) << "the cap holds to the byte";
    EXPECT_TRUE(buffer->valid());
    // Valid but not downloaded is how a deliberately shortened file differs from a whole one.
    EXPECT_FALSE(buffer->downloaded());
    EXPECT_EQ(recorder.last("com.zivire.resource-buffer.status.completed")->userInfo.count("error"), 0u);
    // The download will never reach 2000 bytes: its waiter is released at completion.
    EXPECT_TRUE(adstest::waitUntil([&] { return released; }));
    EXPECT_EQ(recorder.last("notify-2000")->userInfo.count("error"), 0u);
}

// A refused response goes through the same completion path as a broken transfer: nothing of the
// body is written, and the waiter is released with the error instead of being left hanging.
TEST(ResourceBufferTest, A404KeepsItsHeadersAndFailsItsWaitersWithTheError) {
    auto buffer = bufferFor("/media/missing", "missing.cache");
    BusRecorder recorder(buffer);
    auto observers = std::make_shared<GADObserverCollection>();
    bool released = false;
    buffer->addObserverForNotifyBytes(10, observers, [&] { released = true; });
    buffer->start();

    ASSERT_TRUE(waitForCompletion(buffer, recorder));
    // The headers can be read from the buffer, although no headers post is sent for this response,
    // as checked below.
    EXPECT_EQ(buffer->responseHeaders().at("X-Media"), Value("missing"));
    EXPECT_FALSE(buffer->valid());
    EXPECT_FALSE(buffer->downloaded());
    EXPECT_EQ(buffer->bufferedContentSize(), 0u);
    EXPECT_FALSE(recorder.last("com.zivire.resource-buffer.received.response_headers").has_value());
    const Value error = recorder.last("com.zivire.resource-buffer.status.completed")->userInfo.at("error");
    EXPECT_EQ(*error.find("domain"), Value("NSURLErrorDomain"));
    EXPECT_EQ(error.find("code")->integerValue(), -999);

    ASSERT_TRUE(adstest::waitUntil([&] { return released; }));
    // The waiter's own post carries the same error code as the completion, so a waiter need not
    // watch for both.
    EXPECT_EQ(recorder.last("notify-10")->userInfo.at("error").find("code")->integerValue(), -999);
}

TEST(ResourceBufferTest, DownloadFailures) {
    struct Case {
        const char* name;
        bool createFile;
        std::optional<platform::Error> cancelWith;
        const char* domain;
        int64_t code;
    };
    // The first case fails on the missing file. The second is cancelled midway, and the completion
    // must carry exactly the error given to the cancel call.
    const Case cases[] = {
        {"no file to write to", false, std::nullopt, "NSCocoaErrorDomain", 4},
        {"cancelled", true, GADInternalErrorWithCode(12), "com.zivire.vorov.internal", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = platform::FileLocations::cachesDirectory() + "/absent.cache";
        // Clears what an earlier case or run left behind, since the first case depends on the file
        // being absent.
        std::filesystem::remove(path);
        if (c.createFile) std::ofstream(path, std::ios::trunc);
        // Fifty chunks 0.2 seconds apart take about ten seconds, which leaves ample time to cancel
        // while data is still coming.
        auto buffer = GADResourceBuffer::make(platform::URLRequest(serverURL("/media/slow/50/100?interval=0.2")),
                                              *platform::URL::fileURLWithPath(path),
                                              GADResourceBuffer::FileRemoval::Keep);
        BusRecorder recorder(buffer);
        buffer->start();
        if (c.cancelWith) {
            // Waits for the first written bytes, so the cancel hits a running transfer and not one
            // that has yet to begin.
            ASSERT_TRUE(adstest::waitUntil([&] { return buffer->bufferedContentSize() > 0; }));
            buffer->cancelWithError(*c.cancelWith);
        }
        ASSERT_TRUE(waitForCompletion(buffer, recorder));
        const Value error = recorder.last("com.zivire.resource-buffer.status.completed")->userInfo.at("error");
        EXPECT_EQ(*error.find("domain"), Value(c.domain));
        EXPECT_EQ(error.find("code")->integerValue(), c.code);
        EXPECT_FALSE(buffer->valid());
        // Once completed, starting again does nothing.
        buffer->start();
        EXPECT_TRUE(buffer->completed());
    }
}

TEST(ResourceBufferTest, AFileLargerThanTheCeilingStopsTheTransferAndFails) {
    struct Case {
        const char* name;
        const char* path;
        uint64_t mostBytesWritten;
    };
    // In the chunked case 40 MiB is 41,943,040 bytes, well over the ceiling of 33,554,432, so the
    // excess shows only as the data arrives.
    const Case cases[] = {
        // 40,000,000 bytes announced: nothing of the body is taken.
        {"announced length", "/media/file/40000000", 0},
        // 40 chunks of 1 MiB without a length: the transfer ends at the 32 MiB ceiling.
        {"chunked", "/media/slow/40/1048576?interval=0", 33554432},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = bufferFor(c.path, "oversized.cache");
        BusRecorder recorder(buffer);
        buffer->start();
        ASSERT_TRUE(waitForCompletion(buffer, recorder));
        const Value error = recorder.last(kGADResourceBufferCompletedNotification)->userInfo.at("error");
        EXPECT_EQ(*error.find("domain"), Value("NSURLErrorDomain"));
        EXPECT_EQ(error.find("code")->integerValue(), -1103);
        EXPECT_FALSE(buffer->valid());
        // An upper bound, as the transfer may end short of the ceiling. With a bound of 0 it means
        // that nothing was written. The next line holds the file on disk to the same bound as the
        // buffer's counter.
        EXPECT_LE(buffer->bufferedContentSize(), c.mostBytesWritten);
        EXPECT_LE(std::filesystem::file_size(buffer->fileURL().path()), c.mostBytesWritten);
        // The buffer was made with `Keep`, so without this up to 32 MiB would stay in the Caches
        // folder.
        std::filesystem::remove(buffer->fileURL().path());
    }
}

TEST(ResourceBufferTest, ACompleteFileAnswersWaitersAtOnce) {
    const std::string path = platform::FileLocations::cachesDirectory() + "/complete.cache";
    // The temporary stream closes at the end of this statement, so all 800 bytes are in the file
    // before the buffer looks at it.
    std::ofstream(path, std::ios::binary) << std::string(800, 'x');
    auto buffer = GADResourceBuffer::makeComplete(platform::URLRequest(serverURL("/media/file/800")),
                                                  *platform::URL::fileURLWithPath(path), "video/mp4", 800,
                                                  GADResourceBuffer::FileRemoval::RemoveOnDestruction);
    EXPECT_TRUE(buffer->completed());
    EXPECT_TRUE(buffer->downloaded());
    EXPECT_TRUE(buffer->responseHeadersReceived());
    // Completed without ever having been started: the two states are independent.
    EXPECT_FALSE(buffer->started());
    EXPECT_EQ(buffer->bufferedContentSize(), 800u);
    // Offset 799 is the last byte, so a request for five returns one.
    EXPECT_EQ(buffer->dataWithRange(799, 5), bytes({'x'}));

    auto observers = std::make_shared<GADObserverCollection>();
    int calls = 0;
    // 500 bytes are there and 2000 never will be, since the file ends at 800. Both waiters must
    // still be called, because a completed buffer grows no further.
    for (int64_t count : {500, 2000}) {
        buffer->addObserverForNotifyBytes(count, observers, [&] {
            EXPECT_TRUE(platform::DispatchQueue::isMainThread());
            ++calls;
        });
    }
    EXPECT_TRUE(adstest::waitUntil([&] { return calls == 2; }));
    // Blocks that answered the waiters may hold the buffer a moment longer.
    std::weak_ptr<GADResourceBuffer> weakBuffer = buffer;
    buffer.reset();
    EXPECT_TRUE(adstest::waitUntil([&] { return weakBuffer.expired(); }));
    // `RemoveOnDestruction` has deleted the file, which also sets up the unreadable case below on
    // the same path.
    EXPECT_FALSE(std::filesystem::exists(path));

    // A complete file that cannot be read counts as empty, and says why.
    adstest::ErrorReports reports;
    auto missing = GADResourceBuffer::makeComplete(platform::URLRequest(serverURL("/media/file/800")),
                                                   *platform::URL::fileURLWithPath(path), "video/mp4", 800,
                                                   GADResourceBuffer::FileRemoval::Keep);
    // The 800 passed in is not taken as the buffered size; that comes from the file itself.
    EXPECT_EQ(missing->bufferedContentSize(), 0u);
    EXPECT_TRUE(reports.containsPrefix("Must not error when reading file. "));
}

TEST(ResourceBufferTest, CanServeJudgesTheMissingBytesAgainstTheMeasuredSpeed) {
    // The speed is bytes over elapsed time, so the clock is put under the test's control before
    // the buffer is made.
    platform::VirtualClock::Scope clock;
    // 1000 bytes, then nothing for a minute.
    auto buffer = bufferFor("/media/slow/2/1000?interval=60", "speed.cache");
    BusRecorder recorder(buffer);
    EXPECT_FALSE(GADResourceBufferCanServe(buffer, 0, 10, 1));  // not started
    buffer->start();
    // The first chunk has to be fully written before the clock moves. Then 1000 bytes in 1.0
    // second give a speed of exactly 1000.
    ASSERT_TRUE(adstest::waitUntil([&] { return buffer->bufferedContentSize() == 1000; }));
    clock->advance(1.0);
    EXPECT_EQ(buffer->networkSpeedInBytesPerSecond(), 1000);

    struct Case {
        int64_t start;
        int64_t end;
        double budget;
        bool canServe;
    };
    // The end offset is inclusive: 0 to 1499 needs 1500 bytes, 1000 are written, and the missing
    // 500 take 0.5 seconds, which just fits the budget. One byte more takes 0.501 and does not.
    // The range 100 to 1599 is also 1500 bytes long, so it is judged like the second case.
    const Case cases[] = {
        {0, 999, 0, true},      // already written
        {0, 1499, 0.5, true},   // 500 missing at 1000 per second
        {0, 1500, 0.5, false},  // 501 missing
        {100, 1599, 0.5, true}, // the file holds the resource from offset 100 on
        {0, -1, 10, false},     // end before start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end);
        EXPECT_EQ(GADResourceBufferCanServe(buffer, c.start, c.end, c.budget), c.canServe);
    }
    EXPECT_FALSE(GADResourceBufferCanServe(nullptr, 0, 0, 1));

    // Ends the transfer now instead of waiting out the minute before the second chunk. Bytes 0 to
    // 10 are already written, so the refusal below comes from the buffer's state and not from
    // missing data.
    buffer->cancelWithError(GADInternalErrorWithCode(12));
    ASSERT_TRUE(waitForCompletion(buffer, recorder));
    EXPECT_FALSE(GADResourceBufferCanServe(buffer, 0, 10, 1));  // no longer valid
}

}  // namespace

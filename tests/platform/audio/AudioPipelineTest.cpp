#include "platform/audio/AudioPipeline.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "TestStreams.h"
#include "devserver/station/StationStream.h"

namespace {

using platform::AudioPipeline;

// The input tells its feeder to pause exactly when it holds the limit, whatever the feeder
// pushes, and to go on once playing has drained a quarter of it.
TEST(AudioPipeline, AsksForAPauseAtItsQueueLimitAndForMoreOnceItHasDrained) {
    devserver::StationStream::Options options;
    options.metaint = 0;
    options.tone.bitrateKbps = 320;
    const std::vector<uint8_t> bytes = devserver::StationStream(options).next(12.0);
    ASSERT_GT(bytes.size(), AudioPipeline::kQueueLimit + 64 * 1024);

    // Paused, the pipeline still takes what it needs to show its first audio, and then nothing.
    bool prerolled = false;
    AudioPipeline::Events events;
    events.firstAudio = [&] { prerolled = true; };
    auto made = AudioPipeline::make(0, std::move(events));
    ASSERT_TRUE(made.ok());
    auto pipeline = std::move(made.value());
    std::mutex mutex;
    std::vector<bool> calls;
    size_t pushed = 0;
    size_t pushedAtFull = 0;
    pipeline->setQueueHandler([&](bool full) {
        std::lock_guard lock(mutex);
        calls.push_back(full);
        if (full) pushedAtFull = pushed;
    });
    auto callList = [&] {
        std::lock_guard lock(mutex);
        return calls;
    };

    constexpr size_t kChunk = 4096;
    auto pushChunk = [&] {
        const size_t n = std::min(kChunk, bytes.size() - pushed);
        {
            std::lock_guard lock(mutex);
            pushed += n;
        }
        pipeline->push(bytes.data() + pushed - n, n);
    };
    // Fed until its first audio has been shown, so that nothing is taken from the queue below.
    while (pushed < 64 * 1024) pushChunk();
    ASSERT_TRUE(audiotest::runUntil([&] { return prerolled; }));
    ASSERT_TRUE(callList().empty());

    // Paused, nothing plays: push until it asks for a pause.
    while (callList().empty() && pushed < bytes.size()) pushChunk();
    ASSERT_EQ(callList(), std::vector<bool>{true});
    EXPECT_GE(pushedAtFull, AudioPipeline::kQueueLimit);
    EXPECT_GE(pipeline->queuedBytes(), AudioPipeline::kQueueLimit);
    // Pushing more while full is accepted (nothing is dropped) and asks nothing new.
    pipeline->push(bytes.data() + pushed, kChunk);
    EXPECT_EQ(callList(), std::vector<bool>{true});

    pipeline->play();
    ASSERT_TRUE(audiotest::runUntil([&] { return callList().size() >= 2; }));
    EXPECT_EQ(callList(), (std::vector<bool>{true, false}));
    EXPECT_LE(pipeline->queuedBytes(), AudioPipeline::kQueueLimit * 3 / 4);
}

}  // namespace

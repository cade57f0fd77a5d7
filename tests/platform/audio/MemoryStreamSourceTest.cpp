/*
 * Checks that a stream served from memory stops at chunk boundaries when suspended and loses or
 * repeats nothing when resumed. The client gathers the bytes and suspends the source from inside
 * its data callback. The test waits for each pause, checks the count and resumes. The client's
 * mutex guards the state both sides use.
 */
#include "platform/audio/MemoryStreamSource.h"

#include <gtest/gtest.h>

#include <mutex>

#include "TestStreams.h"

namespace {

using namespace platform;

// Takes what the source sends, and suspends it after every `pauseEvery` bytes.
class PausingClient : public StreamSourceClient {
public:
    void streamDidReceiveResponse(const StreamResponse&) override {}
    void streamDidReceiveData(const uint8_t* data, size_t size) override {
        std::lock_guard lock(mutex);
        bytes.insert(bytes.end(), data, data + size);
        if (bytes.size() % pauseEvery == 0) {
            ++pauses;
            source->suspend();
        }
    }
    void streamDidFinish(const std::optional<Error>&) override {
        std::lock_guard lock(mutex);
        finished = true;
    }

    std::mutex mutex;
    std::shared_ptr<StreamSource> source;
    // A divisor, so it must be set to nonzero before data arrives.
    size_t pauseEvery = 0;
    std::vector<uint8_t> bytes;
    int pauses = 0;
    bool finished = false;
};

TEST(MemoryStreamSource, StopsBetweenChunksWhileSuspendedAndGoesOnWhereItStopped) {
    MemoryStreamSource::Contents contents;
    // Chunks start with different values (0, 100, 200, 49), so a swapped chunk would show.
    for (int i = 0; i < 1000; ++i) contents.bytes.push_back(static_cast<uint8_t>(i % 251));
    contents.chunkSize = 100;
    auto source = MemoryStreamSource::make(contents);
    auto client = std::make_shared<PausingClient>();
    client->source = source;
    client->pauseEvery = 300;
    source->start(client);

    // Pauses fall at 300, 600 and 900 bytes; 1000 is no multiple of 300, so the stream then
    // finishes.
    for (int pause = 1; pause <= 3; ++pause) {
        ASSERT_TRUE(audiotest::runUntil([&] {
            std::lock_guard lock(client->mutex);
            return client->pauses == pause;
        }));
        std::lock_guard lock(client->mutex);
        EXPECT_EQ(client->bytes.size(), 300u * pause);
        EXPECT_FALSE(client->finished);
        source->resume();
    }
    ASSERT_TRUE(audiotest::runUntil([&] {
        std::lock_guard lock(client->mutex);
        return client->finished;
    }));
    std::lock_guard lock(client->mutex);
    EXPECT_EQ(client->bytes, contents.bytes);
}

}  // namespace

/*
 * Plays a byte array to a client as a chain of blocks on a serial queue: start() sends the
 * response, then each deliver() sends one chunk and queues the next. The blocks hold the source
 * weakly, so dropping it ends the chain. The mutex guards the cancel and suspend state, which
 * other threads may change between blocks.
 */
#include "platform/audio/MemoryStreamSource.h"

#include <algorithm>
#include <utility>

#include "platform/core/DispatchQueue.h"

namespace platform {

std::shared_ptr<MemoryStreamSource> MemoryStreamSource::make(Contents contents) {
    return std::shared_ptr<MemoryStreamSource>(new MemoryStreamSource(std::move(contents)));
}

MemoryStreamSource::MemoryStreamSource(Contents contents)
    : contents_(std::move(contents)), queue_(DispatchQueue::makeSerial("platform.audio.memory-stream")) {
    // A chunk size of 0 would never advance the offset and would repeat empty chunks forever.
    contents_.chunkSize = std::max<size_t>(1, contents_.chunkSize);
}

void MemoryStreamSource::start(std::weak_ptr<StreamSourceClient> client) {
    client_ = std::move(client);
    std::weak_ptr<MemoryStreamSource> weak = weak_from_this();
    queue_->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto client = self->client_.lock();
        {
            std::lock_guard lock(self->mutex_);
            if (self->cancelled_ || !client) return;
        }
        client->streamDidReceiveResponse(self->contents_.response);
        self->deliver(0);
    });
}

// One chunk per block, so that a cancel or a suspension between chunks takes effect at once.
void MemoryStreamSource::deliver(size_t offset) {
    auto client = client_.lock();
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || !client) return;
        if (suspended_) {
            // The chain stops here without queuing a block; resume() restarts it from this offset.
            suspendedAt_ = offset;
            return;
        }
    }
    if (offset >= contents_.bytes.size()) {
        client->streamDidFinish(contents_.finalError);
        return;
    }
    // 20000 bytes in chunks of 8192 go out as 8192, 8192 and 3616; the next block finds offset
    // 20000 and finishes.
    const size_t n = std::min(contents_.chunkSize, contents_.bytes.size() - offset);
    client->streamDidReceiveData(contents_.bytes.data() + offset, n);
    scheduleDelivery(offset + n);
}

void MemoryStreamSource::scheduleDelivery(size_t offset) {
    std::weak_ptr<MemoryStreamSource> weak = weak_from_this();
    queue_->async([weak, offset] {
        if (auto self = weak.lock()) self->deliver(offset);
    });
}

void MemoryStreamSource::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
}

void MemoryStreamSource::suspend() {
    std::lock_guard lock(mutex_);
    suspended_ = true;
}

void MemoryStreamSource::resume() {
    std::optional<size_t> offset;
    {
        std::lock_guard lock(mutex_);
        suspended_ = false;
        // Taking the offset out keeps a second resume() from starting a second chain. It is empty
        // when no block has stopped, and a queued one then simply carries on.
        offset = std::exchange(suspendedAt_, std::nullopt);
    }
    if (offset) scheduleDelivery(*offset);
}

}  // namespace platform

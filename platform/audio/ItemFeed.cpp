/*
 * Moves stream bytes into the pipeline under mutex_, through one of two filters that attach()
 * picks, and keeps them in pending_ until then. A separate set of flags under flowMutex_ decides
 * whether the source runs, and updateSource() calls the source only when that decision changes.
 * Events for the item are posted to the main queue, where they are dropped if the item has since
 * moved to another feed.
 */
#include "platform/audio/ItemFeed.h"

#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/AudioPipeline.h"
#include "platform/core/DispatchQueue.h"

namespace platform {

ItemFeed::ItemFeed(std::weak_ptr<AVPlayerItem> item, std::weak_ptr<StreamSource> source)
    : item_(std::move(item)), source_(std::move(source)) {}

void ItemFeed::attach(AudioPipeline* pipeline, size_t metadataInterval) {
    std::lock_guard lock(mutex_);
    if (detached_) return;
    pipeline_ = pipeline;
    std::weak_ptr<ItemFeed> weak = weak_from_this();
    // The handler holds the feed weakly, and setQueueFull() takes flowMutex_ alone, so it can run
    // even during a push made under mutex_.
    pipeline_->setQueueHandler([weak](bool full) {
        if (auto self = weak.lock()) self->setQueueFull(full);
    });
    // Exactly one filter is created, and write() relies on that once pipeline_ is set.
    if (metadataInterval > 0)
        normalizer_ = std::make_unique<ICYTextNormalizer>(
            metadataInterval, [this](const uint8_t* data, size_t size) { pipeline_->push(data, size); });
    else
        tagLimiter_ = std::make_unique<ID3TagLimiter>([this](const uint8_t* data, size_t size) { pipeline_->push(data, size); });
    std::vector<uint8_t> pending;
    pending.swap(pending_);
    write(pending.data(), pending.size());
    // Cleared after the held bytes are pushed: if they fill the queue, queueFull_ already keeps
    // the source suspended, with no brief resume in between.
    setPendingFull(false);
}

void ItemFeed::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
    if (!paused) {
        receivedWhilePaused_ = 0;
        limitReported_ = false;
    }
    std::lock_guard flowLock(flowMutex_);
    updateSource();
}

void ItemFeed::setQueueFull(bool full) {
    std::lock_guard lock(flowMutex_);
    queueFull_ = full;
    updateSource();
}

void ItemFeed::setPendingFull(bool full) {
    std::lock_guard lock(flowMutex_);
    pendingFull_ = full;
    updateSource();
}

void ItemFeed::updateSource() {
    // Pausing lifts a suspension: with queueFull_ set, setPaused(true) resumes the source, and
    // setPaused(false) suspends it again if the queue is still full.
    const bool suspend = !paused_ && (queueFull_ || pendingFull_);
    if (suspend == sourceSuspended_) return;
    sourceSuspended_ = suspend;
    auto source = source_.lock();
    if (!source) return;
    if (suspend) {
        source->suspend();
    } else {
        source->resume();
    }
}

void ItemFeed::finish() {
    std::lock_guard lock(mutex_);
    if (pipeline_) pipeline_->endOfStream();
}

void ItemFeed::detach() {
    // Waits for a write in progress, so no push uses the pipeline once this returns.
    std::lock_guard lock(mutex_);
    detached_ = true;
    pipeline_ = nullptr;
    normalizer_.reset();
    tagLimiter_.reset();
    pending_.clear();
}

void ItemFeed::write(const uint8_t* data, size_t size) {
    if (size == 0) return;
    if (!pipeline_) {
        pending_.insert(pending_.end(), data, data + size);
        return;
    }
    if (normalizer_)
        normalizer_->feed(data, size);
    else
        tagLimiter_->feed(data, size);
}

void ItemFeed::streamDidReceiveResponse(const StreamResponse& response) {
    std::weak_ptr<AVPlayerItem> item = item_;
    std::weak_ptr<ItemFeed> weak = weak_from_this();
    DispatchQueue::main()->async([item, weak, response] {
        auto self = item.lock();
        auto feed = weak.lock();
        // Checked on the main thread when the block runs, not when it is queued, so an event from
        // a replaced feed is ignored.
        if (self && feed && self->feed_ == feed) self->feedDidReceiveResponse(response);
    });
}

void ItemFeed::streamDidReceiveData(const uint8_t* data, size_t size) {
    bool overLimit = false;
    {
        std::lock_guard lock(mutex_);
        if (detached_) return;
        write(data, size);
        if (paused_) receivedWhilePaused_ += size;
        overLimit = paused_ && receivedWhilePaused_ > AVPlayerItem::kPausedBufferLimit;
        // Set while mutex_ is held: otherwise attach() could clear the flag first, and a late true
        // would leave the source suspended with nothing to resume it.
        if (!pipeline_ && pending_.size() >= AudioPipeline::kQueueLimit) setPendingFull(true);
    }
    // Reported outside the lock; exchange() lets it through once until setPaused(false) clears the
    // mark.
    if (overLimit && !limitReported_.exchange(true)) {
        std::weak_ptr<AVPlayerItem> item = item_;
        std::weak_ptr<ItemFeed> weak = weak_from_this();
        DispatchQueue::main()->async([item, weak] {
            auto self = item.lock();
            auto feed = weak.lock();
            if (self && feed && self->feed_ == feed) self->feedExceededPausedLimit();
        });
    }
}

void ItemFeed::streamDidFinish(const std::optional<Error>& error) {
    std::weak_ptr<AVPlayerItem> item = item_;
    std::weak_ptr<ItemFeed> weak = weak_from_this();
    DispatchQueue::main()->async([item, weak, error] {
        auto self = item.lock();
        auto feed = weak.lock();
        if (self && feed && self->feed_ == feed) self->feedDidFinish(error);
    });
}

}  // namespace platform

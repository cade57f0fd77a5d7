#pragma once
// The bridge from a stream source to a player item's pipeline: it receives the bytes on the
// source's thread and pushes them into the pipeline (through the ICY text normalizer when the
// stream interleaves titles, else through the ID3 tag limiter), and hands the response and the
// end to the item on the main thread.
//
// While playing, it holds a bounded amount: when the pipeline's input is full, or the bytes held
// before attach() reach the same limit, it suspends the source, and resumes it once the
// pipeline has drained. While paused it lets the bytes come (the item lets go of the stream past
// its paused limit), so that a long pause never leaves a stale connection behind.
//
// Contract: the StreamSourceClient calls come from the source's thread; attach(), finish() and
// detach() from the main thread. Bytes that arrive before attach() are held and pushed first.
// After detach() nothing reaches the pipeline or the item.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/ICYTextNormalizer.h"
#include "platform/audio/ID3TagLimiter.h"
#include "platform/audio/StreamSource.h"

namespace platform {

class AVPlayerItem;
class AudioPipeline;

class ItemFeed : public StreamSourceClient, public std::enable_shared_from_this<ItemFeed> {
public:
    ItemFeed(std::weak_ptr<AVPlayerItem> item, std::weak_ptr<StreamSource> source);

    void attach(AudioPipeline* pipeline, size_t metadataInterval);
    void finish();
    void detach();
    // While paused nothing plays, so every byte received since the pause is held in memory.
    void setPaused(bool paused);

    void streamDidReceiveResponse(const StreamResponse& response) override;
    void streamDidReceiveData(const uint8_t* data, size_t size) override;
    void streamDidFinish(const std::optional<Error>& error) override;

private:
    void write(const uint8_t* data, size_t size);  // with mutex_ held
    void setQueueFull(bool full);
    void setPendingFull(bool full);
    void updateSource();  // with flowMutex_ held

    std::weak_ptr<AVPlayerItem> item_;
    std::weak_ptr<StreamSource> source_;
    std::mutex mutex_;
    AudioPipeline* pipeline_ = nullptr;
    bool detached_ = false;
    std::unique_ptr<ICYTextNormalizer> normalizer_;
    std::unique_ptr<ID3TagLimiter> tagLimiter_;
    std::vector<uint8_t> pending_;
    std::atomic<bool> paused_{true};
    uint64_t receivedWhilePaused_ = 0;  // guarded by mutex_
    std::atomic<bool> limitReported_{false};

    // Taken after mutex_ when both are held; the source's calls are made under it, so that they
    // reach the source in the order decided.
    std::mutex flowMutex_;
    bool queueFull_ = false;        // guarded by flowMutex_
    bool pendingFull_ = false;      // guarded by flowMutex_
    bool sourceSuspended_ = false;  // guarded by flowMutex_
};

}  // namespace platform

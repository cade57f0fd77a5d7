#pragma once
// A stream held in memory, delivered in chunks from a dispatch queue as a server would send it:
// the response first, then the bytes, then the end (or an error, for a dropped connection).
// Used where the bytes must not depend on a network: tests and benchmarks.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/audio/StreamSource.h"

namespace platform {

class DispatchQueue;

class MemoryStreamSource : public StreamSource, public std::enable_shared_from_this<MemoryStreamSource> {
public:
    struct Contents {
        StreamResponse response;
        std::vector<uint8_t> bytes;
        size_t chunkSize = 8192;
        // Ends the stream with this error after the bytes instead of a normal end.
        std::optional<Error> finalError;
    };

    static std::shared_ptr<MemoryStreamSource> make(Contents contents);

    void start(std::weak_ptr<StreamSourceClient> client) override;
    void cancel() override;
    void suspend() override;
    void resume() override;

private:
    explicit MemoryStreamSource(Contents contents);
    void deliver(size_t offset);
    void scheduleDelivery(size_t offset);

    Contents contents_;
    std::shared_ptr<DispatchQueue> queue_;
    std::weak_ptr<StreamSourceClient> client_;
    std::mutex mutex_;
    bool cancelled_ = false;
    bool suspended_ = false;
    std::optional<size_t> suspendedAt_;  // the offset delivery stopped at while suspended
};

}  // namespace platform

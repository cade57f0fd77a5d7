#pragma once
// Reads an http(s) resource through our URL session: each read is one GET with
// "Range: bytes=N-", so the demuxer can seek. The total length comes from the answer's
// Content-Range (or Content-Length of a whole answer). A server that ignores the range and
// sends the whole resource is read from its start, skipping the bytes before the offset.
// Error statuses fail the read. Data is taken on the network thread.

#include <memory>
#include <mutex>

#include "platform/net/URL.h"
#include "platform/video/ByteSource.h"

namespace platform::video {

class HTTPByteSource : public ByteSource, public std::enable_shared_from_this<HTTPByteSource> {
public:
    static std::shared_ptr<HTTPByteSource> make(URL url, std::weak_ptr<ByteSourceClient> client);
    ~HTTPByteSource() override;

    void read(uint64_t offset, uint64_t generation) override;
    void suspend() override;
    void resume() override;
    void cancel() override;

private:
    class Delegate;
    HTTPByteSource() = default;
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::video

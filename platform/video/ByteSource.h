#pragma once
// Where the bytes of a video come from: a file, our URL session (ranged requests), or the
// asset's resource loader delegate. The pipeline reads from an offset and reads again from
// another one when the demuxer seeks; each read carries a generation number, and the client
// drops what arrives for an older one.
//
// Contract: read() replaces the read going on (its late bytes may still arrive, with its old
// generation). For one generation the client hears the length (once, before any data, nullopt
// when unknown), data in order, then one finish (no error at the end of the resource). Calls
// come from any thread, one at a time per generation. suspend() and resume() pace the read
// (bytes in flight may still arrive); cancel() ends all calls. All methods are thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"

namespace platform::video {

class AVURLAsset;

class ByteSourceClient {
public:
    virtual ~ByteSourceClient() = default;
    virtual void byteSourceDidLearnLength(uint64_t generation, std::optional<uint64_t> length) = 0;
    virtual void byteSourceDidReceive(uint64_t generation, const uint8_t* data, size_t size) = 0;
    virtual void byteSourceDidFinish(uint64_t generation, const std::optional<Error>& error) = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual void read(uint64_t offset, uint64_t generation) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void cancel() = 0;
};

// The source for the asset's URL (file, http, https, or the resource loader for any other
// scheme); null when the URL cannot name any.
std::shared_ptr<ByteSource> makeByteSource(const AVURLAsset& asset, std::weak_ptr<ByteSourceClient> client);

}  // namespace platform::video

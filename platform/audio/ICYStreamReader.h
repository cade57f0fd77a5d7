#pragma once
// Splits an ICY byte stream (`metaint` audio bytes, a length byte, length*16 metadata bytes,
// audio again …) into its audio and its metadata blocks. Bytes may arrive in chunks of any size.
//
// Contract: callbacks run synchronously inside feed(), in stream order. A metadata block is
// reported whole, once all of it has arrived; an empty block (length byte 0) is reported too, as
// an empty body. With an interval of 0 every byte is audio.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class ICYStreamReader {
public:
    using AudioHandler = std::function<void(const uint8_t* data, size_t size)>;
    using MetadataHandler = std::function<void(std::string_view body)>;

    ICYStreamReader(size_t metadataInterval, AudioHandler onAudio, MetadataHandler onMetadata);

    void feed(const uint8_t* data, size_t size);

    size_t metadataInterval() const { return interval_; }
    // Audio bytes reported so far.
    uint64_t audioBytes() const { return audioBytes_; }

private:
    enum class State { Audio, Length, Metadata };

    size_t interval_;
    AudioHandler onAudio_;
    MetadataHandler onMetadata_;
    State state_ = State::Audio;
    size_t audioLeft_;
    size_t metadataLeft_ = 0;
    std::string block_;
    uint64_t audioBytes_ = 0;
};

}  // namespace platform

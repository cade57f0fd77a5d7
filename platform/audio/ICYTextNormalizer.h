#pragma once
// Re-writes an ICY stream so that every metadata block holds UTF-8 text, keeping the audio bytes
// and the block positions exactly as they were. The demuxer downstream guesses the encoding of
// text that is not UTF-8 and cannot tell Windows-1252 from Latin-1; handing it UTF-8 it keeps
// as is makes the titles come out right.
//
// Contract: output is produced synchronously inside feed(), in stream order; blocks without a
// readable field become empty blocks (length byte 0), which mean "no change".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/audio/ICYStreamReader.h"

namespace platform {

class ICYTextNormalizer {
public:
    using Output = std::function<void(const uint8_t* data, size_t size)>;

    ICYTextNormalizer(size_t metadataInterval, Output output);
    ICYTextNormalizer(const ICYTextNormalizer&) = delete;
    ICYTextNormalizer& operator=(const ICYTextNormalizer&) = delete;

    void feed(const uint8_t* data, size_t size);

private:
    Output output_;
    ICYStreamReader reader_;
};

}  // namespace platform

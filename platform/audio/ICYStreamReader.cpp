/*
 * Separates audio from metadata with a three-state machine that survives between feed() calls, so
 * a chunk may end anywhere. Audio is handed on as it comes, while metadata is gathered in block_
 * until complete. Handlers run before the state and counters move on, so they must not call feed()
 * themselves.
 */
#include "platform/audio/ICYStreamReader.h"

#include <algorithm>

namespace platform {

ICYStreamReader::ICYStreamReader(size_t metadataInterval, AudioHandler onAudio,
                                 MetadataHandler onMetadata)
    : interval_(metadataInterval),
      onAudio_(std::move(onAudio)),
      onMetadata_(std::move(onMetadata)),
      audioLeft_(metadataInterval) {}

void ICYStreamReader::feed(const uint8_t* data, size_t size) {
    size_t i = 0;
    while (i < size) {
        switch (state_) {
            case State::Audio: {
                // With interval 4000 and a first chunk of 5000 bytes, 4000 go out as audio, one is
                // the length byte and 999 remain for what follows. The handler gets a pointer into
                // the caller's buffer, not a copy.
                const size_t n = interval_ == 0 ? size - i : std::min(audioLeft_, size - i);
                if (onAudio_) onAudio_(data + i, n);
                audioBytes_ += n;
                i += n;
                if (interval_ != 0) {
                    audioLeft_ -= n;
                    if (audioLeft_ == 0) state_ = State::Length;
                }
                break;
            }
            case State::Length:
                metadataLeft_ = static_cast<size_t>(data[i++]) * 16;
                block_.clear();
                if (metadataLeft_ == 0) {
                    if (onMetadata_) onMetadata_({});
                    state_ = State::Audio;
                    audioLeft_ = interval_;
                } else {
                    state_ = State::Metadata;
                }
                break;
            case State::Metadata: {
                const size_t n = std::min(metadataLeft_, size - i);
                block_.append(reinterpret_cast<const char*>(data + i), n);
                i += n;
                metadataLeft_ -= n;
                if (metadataLeft_ == 0) {
                    // The handler sees a view of block_, which the next length byte clears; it
                    // must copy what it keeps.
                    if (onMetadata_) onMetadata_(block_);
                    state_ = State::Audio;
                    audioLeft_ = interval_;
                }
                break;
            }
        }
    }
}

}  // namespace platform

#pragma once
// The local station's live stream for one listener: a chirp encoded as MP3 and, when the
// listener asked for metadata, ICY titles that change on a schedule measured in stream time
// (seconds of audio from the start of this listener's stream), so that a test knows which
// title is on air at every byte without depending on the wall clock.
//
// Serving it in real time (pacing, headers) is up to the HTTP route; this class only makes the
// bytes. A route interleaves titles (metaint > 0) only for a request that carries
// "Icy-MetaData: 1", as stations do, and sends responseHeaders() with the body. Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devserver/station/ICYStreamWriter.h"
#include "devserver/station/MP3ToneEncoder.h"

namespace devserver {

struct TitleChange {
    double atSecond = 0;  // stream time from which the title is on air
    std::string title;    // bytes as sent (any encoding)
};

class StationStream {
public:
    struct Options {
        // Audio bytes between metadata blocks; 0 makes a plain MP3 stream without titles.
        size_t metaint = 16000;
        ICYStreamWriter::TitleRepeat repeat = ICYStreamWriter::TitleRepeat::EveryBlock;
        // Sorted by atSecond; before the first change the title is empty.
        std::vector<TitleChange> titles;
        MP3ToneEncoder::Options tone;
    };

    explicit StationStream(Options options);

    // The response headers a server sends with this stream ("Content-Type", and "icy-metaint"
    // when titles are interleaved).
    std::vector<std::pair<std::string, std::string>> responseHeaders() const;

    // The next `seconds` of stream: MP3 frames with metadata blocks interleaved.
    std::vector<uint8_t> next(double seconds);

    // Stream time of the audio handed out so far.
    double secondsProduced() const;
    // The title on air at a given stream time.
    std::string titleAt(double second) const;

private:
    Options options_;
    MP3ToneEncoder encoder_;
    std::unique_ptr<ICYStreamWriter> writer_;
    uint64_t audioBytes_ = 0;
};

}  // namespace devserver

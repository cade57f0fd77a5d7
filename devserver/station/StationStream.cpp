/*
 * Drives the tone encoder and the metadata writer in step, so that each block gets the title due
 * at its own position. Stream time is derived from the audio bytes handed out at the constant bit
 * rate; metadata bytes do not count. Without a metadata interval there is no writer and the audio
 * passes through.
 */
#include "devserver/station/StationStream.h"

#include <algorithm>

namespace devserver {

StationStream::StationStream(Options options)
    : options_(std::move(options)), encoder_(options_.tone) {
    // titleAt stops at the first later change, so it needs this order. The stable sort keeps
    // changes with equal times as given, and the last of them wins.
    std::stable_sort(options_.titles.begin(), options_.titles.end(),
                     [](const TitleChange& a, const TitleChange& b) { return a.atSecond < b.atSecond; });
    if (options_.metaint > 0) {
        writer_ = std::make_unique<ICYStreamWriter>(options_.metaint, options_.repeat);
        writer_->setTitle(titleAt(0));
    }
}

std::vector<std::pair<std::string, std::string>> StationStream::responseHeaders() const {
    std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "audio/mpeg"}};
    if (writer_) headers.emplace_back("icy-metaint", std::to_string(options_.metaint));
    return headers;
}

std::string StationStream::titleAt(double second) const {
    std::string title;
    for (const TitleChange& change : options_.titles) {
        if (change.atSecond > second) break;
        title = change.title;
    }
    return title;
}

double StationStream::secondsProduced() const {
    return static_cast<double>(audioBytes_) * 8 / (encoder_.bitrateKbps() * 1000.0);
}

std::vector<uint8_t> StationStream::next(double seconds) {
    const std::vector<uint8_t> audio = encoder_.encode(seconds);
    std::vector<uint8_t> out;
    if (!writer_) {
        audioBytes_ += audio.size();
        return audio;
    }
    out.reserve(audio.size() + audio.size() / options_.metaint * 64 + 64);
    size_t offset = 0;
    while (offset < audio.size()) {
        // Each block announces the title on air where it sits in the stream.
        const size_t n = std::min(audio.size() - offset, writer_->bytesUntilMetadata());
        audioBytes_ += n;
        // audioBytes_ already includes this piece, so the title is looked up at the boundary
        // itself, before write emits the block. With 16000 bytes at 128 kbps, the first block
        // falls at 16000 * 8 / 128000 = 1 second.
        if (n == writer_->bytesUntilMetadata()) writer_->setTitle(titleAt(secondsProduced()));
        writer_->write(audio.data() + offset, n, out);
        offset += n;
    }
    return out;
}

}  // namespace devserver

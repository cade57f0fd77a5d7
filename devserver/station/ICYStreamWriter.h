#pragma once
// Interleaves ICY metadata blocks into an audio byte stream: after every `metaint` audio bytes
// comes a length byte (body length / 16) and a body "StreamTitle='…';" NUL-padded to a multiple
// of 16 bytes. The title bytes are written as given, so a test can send Latin-1 or Windows-1252.
//
// Not thread-safe: one writer belongs to one listener's stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devserver {

class ICYStreamWriter {
public:
    enum class TitleRepeat {
        EveryBlock,  // every block carries the title, as many servers do
        OnChange,    // a block carries the title only when it changed; otherwise length 0
    };

    explicit ICYStreamWriter(size_t metaint, TitleRepeat repeat = TitleRepeat::EveryBlock);

    // The title of the blocks written from now on. Titles longer than a block can hold (4080
    // bytes with the field around them) are cut.
    void setTitle(std::string titleBytes);
    const std::string& title() const { return title_; }

    // Appends `size` audio bytes to `out`, with a metadata block at every interval boundary.
    void write(const uint8_t* audio, size_t size, std::vector<uint8_t>& out);
    // Audio bytes still to go before the next metadata block.
    size_t bytesUntilMetadata() const { return untilMetadata_; }
    size_t metaint() const { return metaint_; }

    // One metadata block (length byte and body) for a title.
    static std::vector<uint8_t> metadataBlock(const std::string& titleBytes);

private:
    size_t metaint_;
    TitleRepeat repeat_;
    size_t untilMetadata_;
    std::string title_;
    bool titleSent_ = false;
};

}  // namespace devserver

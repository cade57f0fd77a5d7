#pragma once
// Keeps an oversized ID3v2 tag at the head of a plain audio stream away from the decoder.
// GStreamer copies a tag's values into the events and messages that cross its pipeline, so a
// tag holding a 10 MB title costs it some ten times that, while the player reads nothing from a
// tag but its title and cuts that to kMaxStreamTitleBytes anyway. A tag larger than the limit is
// therefore replaced by a small one of the same version holding only the start of its title
// frame, enough for a title of kMaxStreamTitleBytes in any of the tag's text encodings. A tag
// whose title cannot be read without decoding all of it (unsynchronised, compressed or
// encrypted) is dropped, title and all. Smaller tags, and streams without one, pass unchanged.
// Only the tag at the head counts: the decoder reads no other.
//
// Contract: output is produced synchronously inside feed(), in stream order. Bytes are held
// only while the head is read: the 10-byte header, then, for an oversized tag, its title.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// Large enough for any tag with a cover picture.
inline constexpr size_t kMaxPassedID3TagBytes = 1 << 20;

class ID3TagLimiter {
public:
    using Output = std::function<void(const uint8_t* data, size_t size)>;

    explicit ID3TagLimiter(Output output, size_t maxPassedTagBytes = kMaxPassedID3TagBytes);
    ID3TagLimiter(const ID3TagLimiter&) = delete;
    ID3TagLimiter& operator=(const ID3TagLimiter&) = delete;

    void feed(const uint8_t* data, size_t size);

private:
    enum class Step { Header, ExtendedHeaderSize, FrameHeader, Title, Skip, PassThrough };

    void headerComplete();
    void extendedHeaderSizeComplete();
    void frameHeaderComplete();
    // The tag is read: writes its replacement, when it has a title, and passes the rest.
    void tagComplete();
    void titleComplete();
    void expect(Step step, size_t bytes);
    void skip(uint64_t bytes);  // within the tag
    void nextFrame();
    void skipRestOfTag();
    void passThrough();

    Output output_;
    const size_t maxPassedTagBytes_;
    Step step_ = Step::Header;
    std::vector<uint8_t> held_;  // the bytes of the current step that has a fixed length
    size_t wanted_ = 10;         // how many bytes the current step reads or skips
    uint8_t version_ = 0;        // 2, 3 or 4
    uint64_t tagLeft_ = 0;       // bytes of the tag not read yet, after the header
    size_t titlePrefix_ = 0;     // bytes before the title frame's text (group, data length)
    size_t titleFrameLeft_ = 0;  // bytes of the title frame after the part kept
    std::vector<uint8_t> title_; // the kept start of the title frame: encoding byte and text
};

}  // namespace platform

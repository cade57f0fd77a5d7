/*
 * Runs a state machine that accepts input cut at any point. feed() gathers or skips as many bytes
 * as the current step wants, then calls that step's handler, which picks the next step through
 * expect(), skip() or nextFrame(). tagLeft_ counts down to the end of the tag, where tagComplete()
 * writes the short replacement and switches to PassThrough, a step that is not left again. A small
 * tag, or a stream without one, gets there straight from the header step, with the held bytes
 * written first.
 */
#include "platform/audio/ID3TagLimiter.h"

#include <algorithm>
#include <string_view>

#include "platform/audio/StreamTitleLimit.h"

namespace platform {
namespace {

constexpr size_t kHeaderBytes = 10;
// Text bytes kept of a long title: whatever the encoding (Latin-1, UTF-16 with its byte-order
// mark, UTF-8), at least kMaxStreamTitleBytes of UTF-8 once decoded.
constexpr size_t kTitleTextKept = 2 + 2 * (kMaxStreamTitleBytes + 2);

// Each byte carries seven bits, so the result stays below 2^28: 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t syncsafe(const uint8_t* p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

uint32_t bigEndian(const uint8_t* p, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

void appendSyncsafe(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift : {21, 14, 7, 0}) out.push_back(uint8_t((value >> shift) & 0x7F));
}

// Writes the highest byte first: 257 in three bytes is 00 01 01.
void appendBigEndian(std::vector<uint8_t>& out, uint32_t value, size_t bytes) {
    for (size_t i = bytes; i-- > 0;) out.push_back(uint8_t(value >> (8 * i)));
}

size_t frameHeaderBytes(uint8_t version) { return version == 2 ? 6 : 10; }

std::string_view titleFrameID(uint8_t version) { return version == 2 ? "TT2" : "TIT2"; }

// Whether the first bytes of a stream can still be the header of a tag the decoder reads.
bool plausibleHeader(const std::vector<uint8_t>& h) {
    // Runs after each header byte, so a test applies only once its byte is there: a stream
    // starting with "IDx" is turned down at the third byte.
    static constexpr char kMagic[] = "ID3";
    for (size_t i = 0; i < h.size() && i < 3; ++i)
        if (h[i] != uint8_t(kMagic[i])) return false;
    if (h.size() > 3 && (h[3] < 2 || h[3] > 4)) return false;
    if (h.size() > 4 && h[4] == 0xFF) return false;
    // The four size bytes are syncsafe and must have the top bit clear. Byte 5, the flags, may
    // hold anything.
    for (size_t i = 6; i < h.size(); ++i)
        if (h[i] & 0x80) return false;
    return true;
}

// Cuts the text of a title frame (encoding byte first) to `limit` text bytes on a character
// boundary of its encoding; `text` holds at least one byte more than that.
void cutTitleText(std::vector<uint8_t>& frame, size_t limit) {
    const uint8_t encoding = frame[0];
    const std::string_view text(reinterpret_cast<const char*>(frame.data() + 1), frame.size() - 1);
    size_t keep = limit;
    if (encoding == 1 || encoding == 2) {
        // UTF-16 units take two bytes, so an odd limit is rounded down.
        keep &= ~size_t(1);
        // Encoding 1 opens with a byte-order mark, FF FE for little endian; encoding 2 is big
        // endian without a mark.
        const bool littleEndian = encoding == 1 && uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE;
        // The high byte of the last unit kept: for keep = 8 it is text[7] in little endian and
        // text[6] in big endian.
        const uint8_t high = uint8_t(text[keep - (littleEndian ? 1 : 2)]);
        if (high >= 0xD8 && high <= 0xDB) keep -= 2;  // half a surrogate pair
    } else if (encoding == 3) {
        keep = cutUTF8(text, limit).size();
    }
    frame.resize(1 + keep);
}

}  // namespace

ID3TagLimiter::ID3TagLimiter(Output output, size_t maxPassedTagBytes)
    : output_(std::move(output)), maxPassedTagBytes_(maxPassedTagBytes) {}

void ID3TagLimiter::feed(const uint8_t* data, size_t size) {
    while (size > 0) {
        if (step_ == Step::PassThrough) {
            output_(data, size);
            return;
        }
        if (step_ == Step::Header) {
            held_.push_back(*data++);
            --size;
            if (!plausibleHeader(held_)) {
                passThrough();
            } else if (held_.size() == kHeaderBytes) {
                headerComplete();
            }
            continue;
        }
        // In Skip, wanted_ is itself the count still to go; in the other steps it is the size
        // held_ must reach. tagLeft_ is lowered before the handlers run, so they see what follows
        // their own bytes.
        const size_t n = std::min(size, wanted_ - (step_ == Step::Skip ? 0 : held_.size()));
        tagLeft_ -= n;
        if (step_ == Step::Skip) {
            wanted_ -= n;
        } else {
            held_.insert(held_.end(), data, data + n);
        }
        data += n;
        size -= n;
        if (step_ == Step::Skip ? wanted_ > 0 : held_.size() < wanted_) continue;
        switch (step_) {
            case Step::ExtendedHeaderSize: extendedHeaderSizeComplete(); break;
            case Step::FrameHeader: frameHeaderComplete(); break;
            case Step::Title: titleComplete(); break;
            default: nextFrame(); break;
        }
    }
}

void ID3TagLimiter::headerComplete() {
    version_ = held_[3];
    const uint8_t flags = held_[5];
    // The size field leaves out the header and version 4's optional 10-byte footer. Size bytes 00
    // 40 00 00 give 1048576, so the total of 1048586 is just over the default limit and the tag is
    // replaced.
    const uint64_t total = kHeaderBytes + syncsafe(&held_[6]) + (version_ == 4 && (flags & 0x10) ? 10 : 0);
    if (total <= maxPassedTagBytes_) return passThrough();
    tagLeft_ = total - kHeaderBytes;
    held_.clear();
    const bool unsynchronised = flags & 0x80;
    // Bit 0x40 means compression in version 2 but an extended header in versions 3 and 4.
    const bool compressed = version_ == 2 && (flags & 0x40);
    if (unsynchronised || compressed) return skipRestOfTag();
    if (version_ > 2 && (flags & 0x40)) {
        if (tagLeft_ < 4) return skipRestOfTag();
        return expect(Step::ExtendedHeaderSize, 4);
    }
    nextFrame();
}

void ID3TagLimiter::extendedHeaderSizeComplete() {
    // Version 3 counts the bytes after the size; version 4 counts the size too.
    const uint64_t rest = version_ == 3 ? bigEndian(held_.data(), 4) : syncsafe(held_.data());
    // Such a size does not even cover its own four bytes, and rest - 4 would wrap around.
    if (version_ == 4 && rest < 4) return skipRestOfTag();
    skip(version_ == 3 ? rest : rest - 4);
}

void ID3TagLimiter::frameHeaderComplete() {
    const uint8_t* f = held_.data();
    const size_t idBytes = version_ == 2 ? 3 : 4;
    const std::string_view id(reinterpret_cast<const char*>(f), idBytes);
    // Padding, or what is not a frame: nothing more is read from this tag.
    if (!std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
        return skipRestOfTag();
    if (version_ == 4 && std::any_of(f + 4, f + 8, [](uint8_t b) { return b & 0x80; })) return skipRestOfTag();
    const uint64_t declared = version_ == 2 ? bigEndian(f + 3, 3) : version_ == 3 ? bigEndian(f + 4, 4) : syncsafe(f + 4);
    // A frame that claims more than the tag holds is cut to the tag, so audio after it is not
    // taken for frame data.
    const size_t size = static_cast<size_t>(std::min<uint64_t>(declared, tagLeft_));
    // Only the first title frame with readable text counts; later ones are skipped like other
    // frames.
    if (!title_.empty() || id != titleFrameID(version_)) return skip(size);

    const uint16_t flags = version_ == 2 ? 0 : uint16_t(f[8] << 8 | f[9]);
    size_t prefix = 0;
    bool readable = true;
    if (version_ == 3) {
        readable = !(flags & 0x00C0);  // compression, encryption
        prefix = (flags & 0x0020) ? 1 : 0;
    } else if (version_ == 4) {
        readable = !(flags & 0x000E);  // compression, encryption, unsynchronisation
        // A group byte and a four-byte data length may precede the text: flags 0x0041 give a
        // prefix of 5.
        prefix = ((flags & 0x0040) ? 1 : 0) + ((flags & 0x0001) ? 4 : 0);
    }
    // With nothing after the encoding byte there is no text. title_ stays empty, so a later title
    // frame can still be used.
    if (!readable || size <= prefix + 1) return skip(size);
    titlePrefix_ = prefix;
    // Room for the prefix, the encoding byte and the text, plus one byte more that tells
    // titleComplete() the text is too long and needs a cut.
    const size_t keep = std::min(size, prefix + 1 + kTitleTextKept + 1);
    titleFrameLeft_ = size - keep;
    expect(Step::Title, keep);
}

void ID3TagLimiter::titleComplete() {
    // The prefix goes because the replacement frame is written with its flags at zero.
    title_.assign(held_.begin() + static_cast<std::ptrdiff_t>(titlePrefix_), held_.end());
    if (title_.size() > 1 + kTitleTextKept) cutTitleText(title_, kTitleTextKept);
    skip(titleFrameLeft_);
}

void ID3TagLimiter::tagComplete() {
    // held_ may still contain the last frame header or title, which passThrough() would write into
    // the audio.
    held_.clear();
    if (!title_.empty()) {
        std::vector<uint8_t> frame;
        const std::string_view id = titleFrameID(version_);
        frame.insert(frame.end(), id.begin(), id.end());
        const auto size = static_cast<uint32_t>(title_.size());
        if (version_ == 2) {
            appendBigEndian(frame, size, 3);
        } else {
            if (version_ == 3) appendBigEndian(frame, size, 4);
            else appendSyncsafe(frame, size);
            frame.insert(frame.end(), {0, 0});
        }
        frame.insert(frame.end(), title_.begin(), title_.end());
        std::vector<uint8_t> tag{'I', 'D', '3', version_, 0, 0};
        // Neither size counts its own header: in version 3, a 5-byte title_ makes a 15-byte frame,
        // and the tag declares 15 and takes 25 bytes.
        appendSyncsafe(tag, static_cast<uint32_t>(frame.size()));
        tag.insert(tag.end(), frame.begin(), frame.end());
        output_(tag.data(), tag.size());
    }
    passThrough();
}

void ID3TagLimiter::expect(Step step, size_t bytes) {
    step_ = step;
    wanted_ = bytes;
    held_.clear();
}

// Zero goes straight to the next frame, as there is no input to wait for.
void ID3TagLimiter::skip(uint64_t bytes) {
    if (bytes == 0) return nextFrame();
    expect(Step::Skip, static_cast<size_t>(std::min(bytes, tagLeft_)));
}

void ID3TagLimiter::nextFrame() {
    if (tagLeft_ == 0) return tagComplete();
    // Too few bytes for a frame header can only be a remainder; reading on would take audio for a
    // frame.
    if (tagLeft_ < frameHeaderBytes(version_)) return skipRestOfTag();
    expect(Step::FrameHeader, frameHeaderBytes(version_));
}

void ID3TagLimiter::skipRestOfTag() {
    if (tagLeft_ == 0) return tagComplete();
    expect(Step::Skip, static_cast<size_t>(tagLeft_));
}

void ID3TagLimiter::passThrough() {
    // The step changes first, then the held bytes go out ahead of whatever feed() has left. The
    // swap also frees the buffer.
    step_ = Step::PassThrough;
    std::vector<uint8_t> held;
    held.swap(held_);
    if (!held.empty()) output_(held.data(), held.size());
}

}  // namespace platform

// The ID3 tag at the head of a plain stream: small tags and tagless streams pass unchanged, an
// oversized tag becomes a small one holding the start of its title, and one whose title cannot
// be read cheaply is dropped; whatever the chunks the bytes come in.
#include "platform/audio/ID3TagLimiter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestStreams.h"
#include "platform/audio/AVPlayer.h"
#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/AVURLAsset.h"
#include "platform/core/DispatchQueue.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::ID3TagLimiter;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes syncsafe(size_t n) { return {uint8_t((n >> 21) & 0x7F), uint8_t((n >> 14) & 0x7F), uint8_t((n >> 7) & 0x7F), uint8_t(n & 0x7F)}; }
Bytes bigEndian(size_t n, size_t width) {
    Bytes out;
    for (size_t i = width; i-- > 0;) out.push_back(uint8_t(n >> (8 * i)));
    return out;
}

// One frame of a tag of `version`, written as the versions of the format write them.
Bytes frame(uint8_t version, std::string_view id, const Bytes& content, uint16_t flags = 0) {
    if (version == 2) return bytes(id) + bigEndian(content.size(), 3) + content;
    return bytes(id) + (version == 4 ? syncsafe(content.size()) : bigEndian(content.size(), 4)) +
           Bytes{uint8_t(flags >> 8), uint8_t(flags)} + content;
}

Bytes tag(uint8_t version, const Bytes& body, uint8_t flags = 0, size_t footer = 0) {
    return Bytes{'I', 'D', '3', version, 0, flags} + syncsafe(body.size()) + body + Bytes(footer, 0);
}

Bytes utf8Text(std::string_view text) { return Bytes{3} + bytes(text); }

Bytes repeated(const Bytes& piece, size_t times) {
    Bytes out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// Stands in for the audio after the tag: MPEG frame sync bytes.
const Bytes kAudio = {0xFF, 0xFB, 0x90, 0x64, 0x00, 0x00, 0x12, 0x34};

Bytes limited(const Bytes& in, size_t maxPassed, size_t chunk) {
    Bytes out;
    ID3TagLimiter limiter([&](const uint8_t* d, size_t n) { out.insert(out.end(), d, d + n); }, maxPassed);
    for (size_t i = 0; i < in.size(); i += chunk) limiter.feed(in.data() + i, std::min(chunk, in.size() - i));
    return out;
}

TEST(ID3TagLimiter, PassesSmallTagsAndReplacesOversizedOnesWithTheirTitle) {
    const Bytes title = utf8Text("Artist - Song");
    const Bytes artist = frame(4, "TPE1", utf8Text(std::string(200, 'a')));
    const Bytes artist3 = frame(3, "TPE1", utf8Text(std::string(200, 'a')));
    // Text kept of a long title: 2 + 2 x (4065 + 2) bytes.
    const size_t kept = 8136;
    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    };
    const std::vector<Case> cases = {
        {"no tag", kAudio, kAudio},
        {"shorter than a header", bytes("ID3"), {}},
        {"not a tag after all", bytes("ID3\x07") + kAudio, bytes("ID3\x07") + kAudio},
        {"a tag within the limit", tag(4, frame(4, "TIT2", title)) + kAudio, tag(4, frame(4, "TIT2", title)) + kAudio},
        {"version 4, the title after another frame", tag(4, artist + frame(4, "TIT2", title)) + kAudio,
         tag(4, frame(4, "TIT2", title)) + kAudio},
        {"version 3, padding after the frames", tag(3, frame(3, "TIT2", title) + artist3 + Bytes(300, 0)) + kAudio,
         tag(3, frame(3, "TIT2", title)) + kAudio},
        {"version 2", tag(2, frame(2, "TP1", Bytes(300, 'a')) + frame(2, "TT2", Bytes{0} + bytes("Caf\xE9"))) + kAudio,
         tag(2, frame(2, "TT2", Bytes{0} + bytes("Caf\xE9"))) + kAudio},
        {"version 3 extended header",
         tag(3, bigEndian(6, 4) + Bytes(6, 0) + artist3 + frame(3, "TIT2", title), 0x40) + kAudio,
         tag(3, frame(3, "TIT2", title)) + kAudio},
        {"version 4 extended header and footer",
         tag(4, syncsafe(6) + Bytes{1, 0} + artist + frame(4, "TIT2", title), 0x40 | 0x10, 10) + kAudio,
         tag(4, frame(4, "TIT2", title)) + kAudio},
        {"version 4 group and data length before the text",
         tag(4, artist + frame(4, "TIT2", Bytes{7} + syncsafe(title.size()) + title, 0x0041)) + kAudio,
         tag(4, frame(4, "TIT2", title)) + kAudio},
        {"the first title frame counts", tag(4, artist + frame(4, "TIT2", title) + frame(4, "TIT2", utf8Text("Other"))) + kAudio,
         tag(4, frame(4, "TIT2", title)) + kAudio},
        {"without a title the tag goes", tag(4, artist) + kAudio, kAudio},
        {"unsynchronised: dropped", tag(3, artist3 + frame(3, "TIT2", title), 0x80) + kAudio, kAudio},
        {"compressed title: dropped", tag(3, artist3 + frame(3, "TIT2", title, 0x0080)) + kAudio, kAudio},
        {"frame sizes past the tag", tag(4, artist + bytes("TIT2") + syncsafe(1000) + Bytes{0, 0} + title) + kAudio,
         tag(4, frame(4, "TIT2", title)) + kAudio},
        {"garbage where a frame should be", tag(4, bytes("ti t") + artist + frame(4, "TIT2", title)) + kAudio, kAudio},
        {"long UTF-8 title cut before a character",
         tag(4, frame(4, "TIT2", utf8Text("A") + repeated(bytes("\xE2\x82\xAC"), 5000))) + kAudio,
         tag(4, frame(4, "TIT2", utf8Text("A") + repeated(bytes("\xE2\x82\xAC"), 2711))) + kAudio},
        {"long UTF-16 title cut at a pair's end",
         tag(3, frame(3, "TIT2", Bytes{1, 0xFF, 0xFE, 'A', 0} + repeated(Bytes{0x3D, 0xD8, 0x00, 0xDE}, 3000))) + kAudio,
         tag(3, frame(3, "TIT2", Bytes{1, 0xFF, 0xFE, 'A', 0} + repeated(Bytes{0x3D, 0xD8, 0x00, 0xDE}, 2033))) + kAudio},
        {"long UTF-16 title cut before a surrogate pair",
         tag(3, frame(3, "TIT2", Bytes{1, 0xFF, 0xFE, 'A', 0, 'B', 0} + repeated(Bytes{0x3D, 0xD8, 0x00, 0xDE}, 3000))) + kAudio,
         tag(3, frame(3, "TIT2", Bytes{1, 0xFF, 0xFE, 'A', 0, 'B', 0} + repeated(Bytes{0x3D, 0xD8, 0x00, 0xDE}, 2032))) + kAudio},
        {"long UTF-16BE title cut before a surrogate pair",
         tag(4, frame(4, "TIT2", Bytes{2, 0, 'A'} + repeated(Bytes{0xD8, 0x3D, 0xDE, 0x00}, 3000))) + kAudio,
         tag(4, frame(4, "TIT2", Bytes{2, 0, 'A'} + repeated(Bytes{0xD8, 0x3D, 0xDE, 0x00}, 2033))) + kAudio},
        {"long Latin-1 title cut at the bytes kept",
         tag(3, frame(3, "TIT2", Bytes{0} + Bytes(20000, 0xE9))) + kAudio,
         tag(3, frame(3, "TIT2", Bytes{0} + Bytes(kept, 0xE9))) + kAudio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t chunk : {size_t(1), size_t(7), c.in.size()}) {
            SCOPED_TRACE(chunk);
            EXPECT_EQ(limited(c.in, 128, chunk), c.out);
        }
    }
}

TEST(ID3TagLimiter, TagsUpToAMebibytePassUnchanged) {
    const Bytes title = frame(4, "TIT2", utf8Text("Artist - Song"));
    for (size_t total : {size_t(1) << 20, (size_t(1) << 20) + 1}) {
        SCOPED_TRACE(total);
        const Bytes in = tag(4, title + Bytes(total - 10 - title.size(), 0)) + kAudio;
        const Bytes out = limited(in, platform::kMaxPassedID3TagBytes, 65536);
        EXPECT_EQ(out, total == size_t(1) << 20 ? in : tag(4, title) + kAudio);
    }
}

TEST(ID3TagLimiter, TheDecoderReadsTheTagsOfPlainStreamsThroughTheLimiter) {
    // Plain MP3 (no ICY blocks) whose head is an ID3 tag: within the limit the decoder reads it
    // whole, beyond it reads the replacement; either way the title arrives cut to 4065 bytes:
    // 14 bytes, then as many two-byte characters as fit in the 4051 bytes left. An oversized
    // tag the limiter cannot read cheaply never reaches the decoder, which could read it.
    std::string cut = "Tag Artist - A";
    for (int i = 0; i < 2025; ++i) cut += "\xC3\xA9";
    const Bytes utf8 = utf8Text("Tag Artist - A");
    Bytes utf16{1, 0xFF, 0xFE};
    for (char c : std::string_view("Tag Artist - A")) utf16.insert(utf16.end(), {uint8_t(c), 0});
    struct Case {
        const char* name;  // also the stream's address
        Bytes tag;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {"version-4-utf8-200KB", tag(4, frame(4, "TIT2", utf8 + repeated(bytes("\xC3\xA9"), 100'000))), {cut}},
        {"version-4-utf8-2MB", tag(4, frame(4, "TIT2", utf8 + repeated(bytes("\xC3\xA9"), 1'000'000))), {cut}},
        {"version-3-utf16-2MB", tag(3, frame(3, "TIT2", utf16 + repeated(Bytes{0xE9, 0}, 1'000'000))), {cut}},
        {"version-3-unsynchronised-2MB", tag(3, frame(3, "TIT2", utf8 + Bytes(2'000'000, 'a')), 0x80), {}},
    };
    const Bytes audio = audiotest::stationBytes(1.0, 0, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::MemoryStreamSource::Contents contents;
        contents.response.headers["content-type"] = "audio/mpeg";
        contents.bytes = c.tag + audio;
        auto item = platform::AVPlayerItem::make(platform::AVURLAsset::make(audiotest::serveFromMemory(c.name, contents)));
        auto output = platform::AVPlayerItemMetadataOutput::make();
        auto titles = std::make_shared<audiotest::Titles>();
        output->setDelegate(titles, platform::DispatchQueue::main());
        item->addOutput(output);
        auto player = platform::AVPlayer::make(item);
        player->play();
        // The stream plays to its end, which a live stream counts as failing; titles come first.
        ASSERT_TRUE(audiotest::runUntil([&] { return item->status() == platform::AVPlayerItemStatus::Failed; }));
        bool drained = false;  // the main queue runs in order: deliveries queued earlier are done
        platform::DispatchQueue::main()->async([&] { drained = true; });
        ASSERT_TRUE(audiotest::runUntil([&] { return drained; }));
        EXPECT_EQ(titles->seen, c.titles);
    }
}

}  // namespace

/*
 * Checks generated station bytes by taking them apart again: the ICY reader splits audio from
 * title blocks, and a small frame walker measures the audio that is left. Each frame's length
 * leads to the next header, so metadata left in the audio, or audio lost with it, would put the
 * walk off course. The ICY writer is also driven alone, with tiny intervals, to see which blocks
 * carry a title.
 */
#include "devserver/station/StationStream.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/audio/ICYMetadata.h"
#include "platform/audio/ICYStreamReader.h"

namespace {

// The length is worked out from the header, not from the bytes present, so the last frame may end
// beyond the audio.
struct Frame {
    size_t offset;
    size_t length;
};

// Walks MPEG-1 Layer III frames from the start; stops at the first byte that is not a header.
std::vector<Frame> mp3Frames(const std::vector<uint8_t>& audio, int* bitrateKbps) {
    // Kilobits per second, indexed by the header's four bitrate bits. A 0 in either table marks an
    // index the walk does not accept, which also keeps a zero rate out of the division below.
    static const int kBitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[4] = {44100, 48000, 32000, 0};
    std::vector<Frame> frames;
    size_t i = 0;
    while (i + 4 <= audio.size()) {
        const uint8_t* h = &audio[i];
        const bool sync = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
        // Version bits 3 mean MPEG-1 and layer bits 1 mean Layer III; the two tables and the
        // length formula hold for that pair.
        const bool mpeg1Layer3 = ((h[1] >> 3) & 3) == 3 && ((h[1] >> 1) & 3) == 1;
        const int bitrate = kBitrates[h[2] >> 4];
        const int rate = kRates[(h[2] >> 2) & 3];
        if (!sync || !mpeg1Layer3 || bitrate == 0 || rate == 0) break;
        *bitrateKbps = bitrate;
        // A frame holds 1152 samples, hence 1152 / 8 = 144 times the bit rate over the sample
        // rate, plus a byte if the padding bit is set. At 128 kbit/s and 44100 Hz that is 18432000
        // / 44100 = 417 after integer division, or 418 with padding.
        const size_t length = 144 * bitrate * 1000 / rate + ((h[2] >> 1) & 1);
        frames.push_back({i, length});
        i += length;
    }
    return frames;
}

struct Parsed {
    std::vector<uint8_t> audio;
    std::vector<std::string> blocks;  // raw bodies, "" for length 0
};

// `metaint` must be the interval the bytes were made with, or the reader would take an audio byte
// for a block length.
Parsed parse(size_t metaint, const std::vector<uint8_t>& bytes) {
    Parsed p;
    platform::ICYStreamReader reader(
        metaint, [&](const uint8_t* d, size_t n) { p.audio.insert(p.audio.end(), d, d + n); },
        [&](std::string_view body) { p.blocks.emplace_back(body); });
    reader.feed(bytes.data(), bytes.size());
    return p;
}

TEST(StationStream, MakesRealMP3FramesAtTheAskedBitrate) {
    devserver::StationStream stream({.metaint = 0});
    const std::vector<uint8_t> audio = stream.next(2.0);
    int bitrate = 0;
    const auto frames = mp3Frames(audio, &bitrate);
    ASSERT_GT(frames.size(), 60u) << "about 76 frames of 26 ms make 2 s";
    // The walk also ends at a bad header, so the frame count alone would not show that it got
    // through all the audio.
    EXPECT_GE(frames.back().offset + frames.back().length, audio.size()) << "frames run to the end";
    EXPECT_EQ(bitrate, 128);
    const auto nonZero = std::count_if(audio.begin(), audio.end(), [](uint8_t b) { return b != 0; });
    EXPECT_GT(nonZero, static_cast<long>(audio.size() / 2)) << "frames carry audio, not silence";
    EXPECT_EQ(stream.responseHeaders().size(), 1u) << "no icy-metaint without titles";
}

TEST(StationStream, InterleavesTheTitleOnAirAtEachBlock) {
    const size_t metaint = 4000;  // a block every 0.25 s at 128 kbit/s
    devserver::StationStream stream({.metaint = metaint,
                                     .titles = {{0, "First - One"}, {1.0, "Second - Two"}, {1.6, "Caf\xE9 - Tr\xE8s"}}});
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 8; ++i) {  // in pieces, as a server sends it
        const auto piece = stream.next(0.3);
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    const Parsed p = parse(metaint, bytes);
    // Eight pieces of 0.3 s make 2.4 s, or about 38400 bytes of audio at 128 kbit/s, which holds
    // nine full intervals of 4000.
    ASSERT_GE(p.blocks.size(), 8u);
    for (size_t k = 0; k < p.blocks.size(); ++k) {
        // Block k follows (k + 1) * metaint bytes of audio; metadata bytes take no air time. Block
        // 0 is at 4000 * 8 / 128000 = 0.25 s, and block 3 at 1.0 s, just where the second title
        // begins.
        const double at = double((k + 1) * metaint) * 8 / 128000;
        const auto title = platform::parseICYMetadataBlock(p.blocks[k]).streamTitle;
        ASSERT_TRUE(title) << "block " << k;
        // The expected title goes through the same parser, so whatever it does to the Latin-1
        // bytes of the third title applies to both sides.
        EXPECT_EQ(*title, platform::parseICYMetadataBlock("StreamTitle='" + stream.titleAt(at) + "';").streamTitle)
            << "block " << k;
    }
    int bitrate = 0;
    const auto frames = mp3Frames(p.audio, &bitrate);
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.back().offset + frames.back().length, p.audio.size()) << "the audio between blocks is intact";
    EXPECT_GT(frames.size(), 80u);
    const auto headers = stream.responseHeaders();
    EXPECT_NE(std::find(headers.begin(), headers.end(), std::make_pair(std::string("icy-metaint"), std::string("4000"))),
              headers.end());
}

TEST(ICYStreamWriter, RepeatsOrAnnouncesOnlyChanges) {
    struct Case {
        devserver::ICYStreamWriter::TitleRepeat repeat;
        std::vector<bool> carriesTitle;
    };
    // Each write fills one 10-byte interval, so the titles A, A, B, B give four blocks. With
    // OnChange the first A and the first B are sent, and each repeat gives an empty block.
    const Case cases[] = {
        {devserver::ICYStreamWriter::TitleRepeat::EveryBlock, {true, true, true, true}},
        {devserver::ICYStreamWriter::TitleRepeat::OnChange, {true, false, true, false}},
    };
    for (const auto& c : cases) {
        devserver::ICYStreamWriter writer(10, c.repeat);
        std::vector<uint8_t> out;
        const std::vector<uint8_t> audio(10, 0xAA);
        const char* titles[] = {"A", "A", "B", "B"};
        for (const char* title : titles) {
            // The title has to be set before the write, because that write completes the interval
            // and puts out the block.
            writer.setTitle(title);
            writer.write(audio.data(), audio.size(), out);
        }
        const Parsed p = parse(10, out);
        ASSERT_EQ(p.blocks.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(!p.blocks[k].empty(), c.carriesTitle[k]) << k;
            if (c.carriesTitle[k]) EXPECT_EQ(platform::parseICYMetadataBlock(p.blocks[k]).streamTitle, titles[k]);
        }
        EXPECT_EQ(p.audio.size(), 40u);
    }
}

}  // namespace

/*
 * Tests the reader that separates audio from ICY blocks, and the normalizer that rewrites the
 * blocks as UTF-8. interleave builds a stream with known blocks and split takes one apart through
 * the reader. The normalizer test uses split on both its input and its output, so it relies on the
 * reader being right.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/ICYMetadata.h"
#include "platform/audio/ICYStreamReader.h"
#include "platform/audio/ICYTextNormalizer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// audio(metaint) block audio(metaint) block ... with the given block bodies.
Bytes interleave(size_t metaint, const std::vector<std::string>& bodies, uint8_t fill = 0x55) {
    Bytes out;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Each stretch of audio has its own byte value, 0x55, then 0x56 and so on, so audio lost
        // or moved across a block shows in a comparison.
        for (size_t k = 0; k < metaint; ++k) out.push_back(static_cast<uint8_t>(fill + i));
        std::string body = bodies[i];
        body.resize((body.size() + 15) / 16 * 16, '\0');
        // One byte counts units of 16, so a body may have at most 4080 bytes; an empty body leaves
        // a lone 0.
        out.push_back(static_cast<uint8_t>(body.size() / 16));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

struct Split {
    Bytes audio;
    std::vector<std::string> blocks;
};

Split split(size_t metaint, const Bytes& bytes, size_t chunk) {
    Split s;
    platform::ICYStreamReader reader(
        metaint, [&](const uint8_t* d, size_t n) { s.audio.insert(s.audio.end(), d, d + n); },
        [&](std::string_view body) { s.blocks.emplace_back(body); });
    // chunk must be above 0 or the loop never ends; the last piece is whatever remains.
    for (size_t i = 0; i < bytes.size(); i += chunk) reader.feed(bytes.data() + i, std::min(chunk, bytes.size() - i));
    return s;
}

TEST(ICYStreamReader, SplitsTheSameWhateverTheChunkSize) {
    const size_t metaint = 100;
    const Bytes stream = interleave(metaint, {"StreamTitle='One';", "", "StreamTitle='Two';"});
    const Split whole = split(metaint, stream, stream.size());
    ASSERT_EQ(whole.audio.size(), 3 * metaint);
    ASSERT_EQ(whole.blocks.size(), 3u);
    EXPECT_EQ(platform::parseICYMetadataBlock(whole.blocks[0]).streamTitle, "One");
    EXPECT_EQ(whole.blocks[1], "");
    EXPECT_EQ(platform::parseICYMetadataBlock(whole.blocks[2]).streamTitle, "Two");
    // Chunks of 99, 100 and 101 first end inside the audio, right before the first length byte and
    // right after it; 117 ends 16 bytes into the 32-byte body.
    for (size_t chunk : {1, 7, 16, 99, 100, 101, 117}) {
        const Split parts = split(metaint, stream, chunk);
        EXPECT_EQ(parts.audio, whole.audio) << "chunk " << chunk;
        EXPECT_EQ(parts.blocks, whole.blocks) << "chunk " << chunk;
    }
}

TEST(ICYStreamReader, WithoutIntervalEverythingIsAudio) {
    const Bytes stream = interleave(10, {"StreamTitle='x';"});
    const Split s = split(0, stream, 5);
    EXPECT_EQ(s.audio, stream);
    EXPECT_TRUE(s.blocks.empty());
}

TEST(ICYTextNormalizer, KeepsAudioAndPositionsAndMakesTitlesUTF8) {
    const size_t metaint = 64;
    const Bytes input = interleave(metaint, {"StreamTitle='Caf\xE9 - \x93Song\x94';", "", "nonsense", "StreamTitle='Plain';"});
    Bytes output;
    platform::ICYTextNormalizer normalizer(metaint, [&](const uint8_t* d, size_t n) { output.insert(output.end(), d, d + n); });
    for (size_t i = 0; i < input.size(); i += 13) normalizer.feed(input.data() + i, std::min<size_t>(13, input.size() - i));

    // Rewritten titles can be longer than before, so input and output are compared after
    // splitting, not byte by byte.
    const Split in = split(metaint, input, input.size());
    const Split out = split(metaint, output, output.size());
    EXPECT_EQ(out.audio, in.audio);
    ASSERT_EQ(out.blocks.size(), 4u);
    EXPECT_EQ(platform::parseICYMetadataBlock(out.blocks[0]).streamTitle,
              "Caf\xC3\xA9 - \xE2\x80\x9CSong\xE2\x80\x9D");
    EXPECT_EQ(out.blocks[1], "");
    EXPECT_EQ(out.blocks[2], "") << "an unreadable block becomes 'no change'";
    EXPECT_EQ(platform::parseICYMetadataBlock(out.blocks[3]).streamTitle, "Plain");
}

}  // namespace

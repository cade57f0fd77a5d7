// Stream titles are held to what an ICY block can carry, whatever brought them: the cut itself,
// the metadata output every title goes through, and a title from an ID3 tag inside the audio.
#include "platform/audio/StreamTitleLimit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestStreams.h"
#include "platform/audio/AVPlayer.h"
#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/AVPlayerItemMetadataOutput.h"
#include "platform/audio/AVURLAsset.h"
#include "platform/core/DispatchQueue.h"

namespace {

using namespace platform;

std::string repeated(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(StreamTitleLimit, TitlesAreCutToWhatAnICYBlockCarriesWithoutSplittingACharacter) {
    EXPECT_EQ(kMaxStreamTitleBytes, 4065u);  // 4080 bytes less "StreamTitle='" and "';"
    struct Case {
        const char* name;
        std::string title;
        std::string capped;
    };
    const std::vector<Case> cases = {
        {"short", "Artist - Song", "Artist - Song"},
        {"empty", "", ""},
        {"exactly the limit", std::string(4065, 'a'), std::string(4065, 'a')},
        {"one byte over", std::string(4066, 'a'), std::string(4065, 'a')},
        {"a megabyte", std::string(1 << 20, 'a'), std::string(4065, 'a')},
        {"two-byte character across the limit", std::string(4064, 'a') + "\xC3\xA9", std::string(4064, 'a')},
        {"three-byte character across the limit", std::string(4063, 'a') + "\xE2\x82\xAC", std::string(4063, 'a')},
        {"four-byte character across the limit", std::string(4062, 'a') + "\xF0\x9F\x98\x80" + "b",
         std::string(4062, 'a')},
        {"four-byte character ending at the limit", std::string(4061, 'a') + "\xF0\x9F\x98\x80" + "b",
         std::string(4061, 'a') + "\xF0\x9F\x98\x80"},
        {"continuation bytes without a lead", std::string(5000, '\x80'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(capStreamTitle(c.title)), c.capped);
    }
}

TEST(StreamTitleLimit, TheMetadataOutputCutsEveryTitleAndComparesWhatItCut) {
    auto output = AVPlayerItemMetadataOutput::make();
    auto titles = std::make_shared<audiotest::Titles>();
    output->setDelegate(titles, DispatchQueue::main());

    const std::string huge = "Artist - " + std::string(1 << 20, 's');
    output->streamTitleDidArrive(huge);
    // Differs only past the limit: the same title once cut, so not delivered again.
    output->streamTitleDidArrive(huge + "more");
    output->streamTitleDidArrive("Next - Song");
    ASSERT_TRUE(audiotest::runUntil([&] { return titles->seen.size() >= 2; }));
    EXPECT_EQ(titles->seen, (std::vector<std::string>{"Artist - " + std::string(4056, 's'), "Next - Song"}));
}

// An ID3v2.4 tag holding one UTF-8 title frame (TIT2).
std::vector<uint8_t> id3TitleTag(const std::string& title) {
    auto syncsafe = [](size_t n) {
        return std::vector<uint8_t>{uint8_t((n >> 21) & 0x7F), uint8_t((n >> 14) & 0x7F), uint8_t((n >> 7) & 0x7F),
                                    uint8_t(n & 0x7F)};
    };
    std::vector<uint8_t> body{0x03};  // UTF-8
    body.insert(body.end(), title.begin(), title.end());
    body.push_back(0);
    std::vector<uint8_t> frame{'T', 'I', 'T', '2'};
    for (uint8_t b : syncsafe(body.size())) frame.push_back(b);
    frame.insert(frame.end(), {0, 0});
    frame.insert(frame.end(), body.begin(), body.end());
    std::vector<uint8_t> tag{'I', 'D', '3', 4, 0, 0};
    for (uint8_t b : syncsafe(frame.size())) tag.push_back(b);
    tag.insert(tag.end(), frame.begin(), frame.end());
    return tag;
}

TEST(StreamTitleLimit, ATitleFromATagInsideTheAudioArrivesCut) {
    // No ICY blocks: the title comes from the ID3 tag at the head of the MP3 stream.
    MemoryStreamSource::Contents contents;
    contents.response.headers["content-type"] = "audio/mpeg";
    contents.bytes = id3TitleTag("Tag Artist - A" + repeated("\xC3\xA9", 100'000));
    const std::vector<uint8_t> audio = audiotest::stationBytes(1.5, 0, {});
    contents.bytes.insert(contents.bytes.end(), audio.begin(), audio.end());

    auto item = AVPlayerItem::make(AVURLAsset::make(audiotest::serveFromMemory("id3-title", contents)));
    auto output = AVPlayerItemMetadataOutput::make();
    auto titles = std::make_shared<audiotest::Titles>();
    output->setDelegate(titles, DispatchQueue::main());
    item->addOutput(output);
    auto player = AVPlayer::make(item);
    player->play();
    ASSERT_TRUE(audiotest::runUntil(
        [&] { return !titles->seen.empty() || item->status() == AVPlayerItemStatus::Failed; }));
    // 14 bytes, then as many two-byte characters as fit in the 4051 bytes left.
    ASSERT_EQ(titles->seen.size(), 1u);
    EXPECT_EQ(titles->seen[0], "Tag Artist - A" + repeated("\xC3\xA9", 2025));
}

}  // namespace

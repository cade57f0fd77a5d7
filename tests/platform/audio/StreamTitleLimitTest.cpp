// Stream titles are held to what an ICY block can carry, whatever brought them: the cut itself,
// and the metadata output every title goes through (ID3TagLimiterTest plays tags from the audio).
#include "platform/audio/StreamTitleLimit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestStreams.h"
#include "platform/audio/AVPlayerItemMetadataOutput.h"
#include "platform/core/DispatchQueue.h"

namespace {

using namespace platform;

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

}  // namespace

#include <gtest/gtest.h>

#include "TestStreams.h"
#include "platform/audio/AVPlayer.h"
#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/AVURLAsset.h"

namespace {

using namespace platform;

// An item whose URL no source can fetch fails from the main queue, as every other failure
// does, so that an owner who starts observing right after making the player hears of it.
TEST(AVPlayerItemStatus, AnUnfetchableURLFailsAfterTheCallThatMadeThePlayer) {
    for (const std::string url : {"ftp://127.0.0.1/live", "rtsp://127.0.0.1:554/live", "file:///tmp/live.mp3", "gopher://example.invalid/"}) {
        SCOPED_TRACE(url);
        auto item = AVPlayerItem::make(AVURLAsset::make(url));
        auto player = AVPlayer::make(item);
        player->play();
        EXPECT_EQ(item->status(), AVPlayerItemStatus::Unknown);
        std::vector<int64_t> statuses;
        auto observation = item->observe("status", KeyValueObservingOptions::New,
                                         [&](const KeyValueChange& change) { statuses.push_back(change.newValue->integerValue()); });
        ASSERT_TRUE(audiotest::runUntil([&] { return !statuses.empty(); }));
        EXPECT_EQ(statuses, std::vector<int64_t>{2});
        ASSERT_TRUE(item->error());
        EXPECT_EQ(item->error()->localizedDescription(), "Cannot open " + url);
        EXPECT_EQ(player->rate(), 0.0f);
        EXPECT_EQ(player->timeControlStatus(), AVPlayerTimeControlStatus::Paused);
    }
}

}  // namespace

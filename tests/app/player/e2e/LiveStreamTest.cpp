// The local station's real MP3 stream, fetched over HTTPS and played through the audio
// pipeline: the player starts it on its own, and the stream's titles, Latin-1 ones included,
// arrive in turn as artist and song with their cover art.
#include <gtest/gtest.h>

#include "PlayerTestSupport.h"
#include "platform/audio/AVPlayer.h"
#include "platform/audio/AVPlayerItem.h"

namespace {

using apptest::StationEnvironment;

TEST(LiveStream, PlaysTheStationAndFollowsItsTitles) {
    StationEnvironment env;
    env.station().setMetadataInterval(8000);
    env.station().setTitleSchedule({{0.0, "First Artist - First Song"},
                                    {2.5, "Second Artist - Second Song"},
                                    {5.0, "Beyonc\xe9 - Caf\xe9 Noir"}});  // Latin-1 bytes
    auto player = apptest::makePlayer(env, env.localConfig());

    std::vector<std::pair<std::string, std::string>> titles;
    auto subscription = player->currentTrackPublisher().publisher().sink([&](const std::string& track) {
        if (!track.empty()) titles.emplace_back(player->currentArtist(), track);
    });
    bool heardAudio = false;
    env.clock().advance(1.0);
    ASSERT_TRUE(player->player());

    // Time for the two-second lookup rule moves on the virtual clock, a little after each title.
    for (size_t count = 1; count <= 3; ++count) {
        ASSERT_TRUE(apptest::pumpUntil(
            [&] {
                heardAudio = heardAudio ||
                             player->player()->timeControlStatus() == platform::AVPlayerTimeControlStatus::Playing;
                return titles.size() >= count || player->playerItem()->status() == platform::AVPlayerItemStatus::Failed;
            },
            30))
            << "title " << count << " never came";
        ASSERT_EQ(titles.size(), count);
        env.clock().advance(2.1);
    }
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], (std::pair<std::string, std::string>{"First Artist", "First Song"}));
    EXPECT_EQ(titles[1], (std::pair<std::string, std::string>{"Second Artist", "Second Song"}));
    EXPECT_EQ(titles[2], (std::pair<std::string, std::string>{"Beyoncé", "Café Noir"}));
    EXPECT_TRUE(heardAudio);
    EXPECT_TRUE(player->isPlaying());

    // Titles came in more than two seconds apart, so each was looked up; the last one's art shows.
    ASSERT_TRUE(apptest::pumpUntil([&] {
        return player->artworkImage() && player->artworkImage()->bytes == apptest::coverArtFor("Beyoncé Café Noir");
    }));
    EXPECT_EQ(env.server().requestCount(app::kArtworkSearchPath), 3u);
}

}  // namespace

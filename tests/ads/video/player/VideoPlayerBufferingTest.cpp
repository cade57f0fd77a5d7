// The creative's video player and the application around it: its activity, and the momentary
// pause the audio session asks for.
#include <gtest/gtest.h>

#include <algorithm>

#include "AdsTestEnvironment.h"
#include "VideoPlayerTestSupport.h"
#include "VideoTestSupport.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/video/audio/GADAudioSession.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "ads/video/player/GADNetworkVideoPlayerItem.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/video/AVPlayer.h"

namespace {

using platform::Value;
using videotest::FakeAdView;

class VideoPlayerBuffering : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& session = platform::AVAudioSession::sharedInstance();
        session->resetForTesting();
        GADAudioSession::sharedInstance()->clearCachedState();
        session->setCategory(platform::AVAudioSessionCategoryPlayback, platform::AVAudioSessionModeDefault, 0);
        session->setActive(true);
    }
    void TearDown() override {
        player.reset();
        adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(1); });
        videotest::settle();
    }

    // A player of the ten-second blue video with the creative's settings, once it can play.
    void makePlayer(const char* perAd) {
        player = GADVideoPlayer::make(view, std::make_shared<GADNetworkVideoPlayerItem>(*platform::URL::fromString(server.url("/blue.mp4"))),
                                      view, GADVideoConfiguration::make(*Value::fromJSON(perAd).value().asDictionary()),
                                      GADEventContext::rootContext());
        ASSERT_TRUE(player);
        ASSERT_TRUE(videotest::runUntil([&] { return view->saw("canplaythrough"); }));
    }
    const std::shared_ptr<platform::video::AVPlayer>& underlying() const { return player->underlyingPlayer(); }
    size_t count(const std::string& event) const {
        const auto events = view->videoEvents();
        return size_t(std::count(events.begin(), events.end(), event));
    }
    static void postApplication(const char* name) {
        GADPostNotification(name, platform::UIApplication::sharedApplication());
        videotest::settle();
    }

    videotest::VideoServer server;
    std::shared_ptr<FakeAdView> view = platform::UIView::make<FakeAdView>();
    std::shared_ptr<GADVideoPlayer> player;
};

TEST_F(VideoPlayerBuffering, AnInactiveApplicationPausesTheVideoWhichPlaysOnWhenItIsActiveAgain) {
    makePlayer(R"({"bufferForPlaybackMs": 1000})");
    player->playUserInitiated(false);
    ASSERT_TRUE(videotest::runUntil([&] { return underlying()->rate() == 1.0f; }));

    postApplication(platform::UIApplicationWillResignActiveNotification);
    EXPECT_EQ(underlying()->rate(), 0.0f);
    postApplication(platform::UIApplicationDidBecomeActiveNotification);
    EXPECT_EQ(underlying()->rate(), 1.0f);

    // Paused by the creative, it stays paused.
    player->pauseUserInitiated(false);
    ASSERT_TRUE(videotest::runUntil([&] { return underlying()->rate() == 0.0f; }));
    postApplication(platform::UIApplicationWillResignActiveNotification);
    postApplication(platform::UIApplicationDidBecomeActiveNotification);
    EXPECT_EQ(underlying()->rate(), 0.0f);
}

TEST_F(VideoPlayerBuffering, APauseDuringAMomentaryPauseLeavesTheNextPlayHeard) {
    makePlayer(R"({"bufferForPlaybackMs": 1000})");
    const auto& session = platform::AVAudioSession::sharedInstance();
    player->playUserInitiated(false);
    ASSERT_TRUE(videotest::runUntil([&] {
        return underlying()->rate() == 1.0f && session->category() == platform::AVAudioSessionCategorySoloAmbient;
    }));
    ASSERT_EQ(count("play"), 1u);

    std::function<void()> resume;
    player->momentarilyPauseAndExecuteBlock([&](std::function<void()> block) { resume = std::move(block); });
    // The creative pauses meanwhile; the session is given back once the pause is applied.
    player->pauseUserInitiated(false);
    ASSERT_TRUE(videotest::runUntil([&] { return session->category() == platform::AVAudioSessionCategoryPlayback; }));
    resume();
    videotest::settle();
    EXPECT_EQ(underlying()->rate(), 0.0f) << "paused by the creative, not resumed";

    player->playUserInitiated(false);
    ASSERT_TRUE(videotest::runUntil([&] { return underlying()->rate() == 1.0f; }));
    ASSERT_TRUE(videotest::runUntil([&] { return count("play") == 2u; }, 5)) << "the creative never heard its video play";
}

}  // namespace

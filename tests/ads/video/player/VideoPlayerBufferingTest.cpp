// The creative's video player waiting for media and following the application around it: the
// stall watch with its two thresholds, the application's activity, and the momentary pause the
// audio session asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AdsTestEnvironment.h"
#include "VideoPlayerTestSupport.h"
#include "VideoTestSupport.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/video/audio/GADAudioSession.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "ads/video/player/GADNetworkVideoPlayerItem.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "ads/video/player/GADVideoPlayerView.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVPlayerLayer.h"

namespace {

using platform::Value;
using videotest::FakeAdView;

// Plays short videos from a local server through a real player and checks its rate and the events
// the fake ad view records. Media shortages are staged: the tests write the item's buffer state
// relative to where the video stands, then look at whether the player waits or plays on.
// Application changes come as posted notifications, and the process-wide audio session shows when
// a play or a pause has taken effect. A test first makes a player, then plays it, and only then
// starves or interrupts it.
class VideoPlayerBuffering : public ::testing::Test {
protected:
    // The audio session is shared by the whole process, so each test starts it from the Playback
    // category. The player's own category while playing is SoloAmbient, so a change to it shows
    // that the session was taken, and a return to Playback that it was given back. The cached
    // state is cleared after the reset so that nothing remembered from an earlier player survives
    // it.
    void SetUp() override {
        const auto& session = platform::AVAudioSession::sharedInstance();
        session->resetForTesting();
        GADAudioSession::sharedInstance()->clearCachedState();
        session->setCategory(platform::AVAudioSessionCategoryPlayback, platform::AVAudioSessionModeDefault, 0);
        session->setActive(true);
    }
    // The player goes first, so that the waits that follow also cover the work its release sets
    // off.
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
    // The rate and the "play" event need not change at the same moment, so both are awaited. The
    // count must be exactly 1, which makes this fit only for the first play recorded by a view.
    void playUntilTheCreativeHearsIt() {
        player->playUserInitiated(false);
        ASSERT_TRUE(videotest::runUntil([&] { return underlying()->rate() == 1.0f && count("play") == 1; }));
    }

    // The item's buffer runs empty where the video stands (a platform that does not wait stops
    // the player there).
    void runOutOfMedia() {
        // No loaded ranges, not likely to keep up, and the buffer empty.
        player->playerItem()->setBufferStateForTesting({{}, false, true});
        videotest::settle();
    }
    // The item holds the media from `from` to `to` seconds past where the video stands.
    void buffer(double from, double to) {
        using namespace platform::video;
        // Offsets become times of the video: standing at 3 s, buffer(1, 5) gives a range that
        // starts at 4 s and lasts 4 s. The keep-up flag looks at `to` alone, so a range with a gap
        // before it can still be flagged as likely to keep up.
        const double now = CMTimeGetSeconds(player->playerItem()->currentTime());
        auto at = [](double seconds) { return CMTimeMakeWithSeconds(seconds, kCMTimeNanosecondScale); };
        player->playerItem()->setBufferStateForTesting(
            {{CMTimeRangeMake(at(now + from), at(to - from))}, to >= AVPlayerItem::kLikelyToKeepUpSeconds, false});
        // The player hears of the item's change on the main queue.
        videotest::settle();
    }
    // The item holds all the media up to `seconds` past where the video stands.
    void bufferAhead(double seconds) {
        // Minus the current time makes the range start at 0. Standing at 3 s, 2.1 s ahead gives
        // the range from 0 to 5.1 s, which contains the current position.
        buffer(-platform::video::CMTimeGetSeconds(player->playerItem()->currentTime()), seconds);
    }
    // The number of "timeupdate" events depends on how long playback ran, so they are dropped to
    // leave a sequence that can be compared exactly.
    std::vector<std::string> heard() const {
        std::vector<std::string> events = view->videoEvents();
        std::erase(events, "timeupdate");
        return events;
    }
    size_t count(const std::string& event) const {
        const auto events = view->videoEvents();
        return size_t(std::count(events.begin(), events.end(), event));
    }
    static void postApplication(const char* name) {
        GADPostNotification(name, platform::UIApplication::sharedApplication());
        videotest::settle();
    }

    // Declared before the player, so the server is destroyed after it.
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
    // The creative's pause is not applied at once; the notifications must come after it, or they
    // would find a playing video and test the first half again.
    ASSERT_TRUE(videotest::runUntil([&] { return underlying()->rate() == 0.0f; }));
    postApplication(platform::UIApplicationWillResignActiveNotification);
    postApplication(platform::UIApplicationDidBecomeActiveNotification);
    EXPECT_EQ(underlying()->rate(), 0.0f);
}

// A creative's pause that arrives inside a momentary pause must win over the late resume, and must
// not swallow the "play" event of the next real play.
TEST_F(VideoPlayerBuffering, APauseDuringAMomentaryPauseLeavesTheNextPlayHeard) {
    makePlayer(R"({"bufferForPlaybackMs": 1000})");
    const auto& session = platform::AVAudioSession::sharedInstance();
    player->playUserInitiated(false);
    ASSERT_TRUE(videotest::runUntil([&] {
        return underlying()->rate() == 1.0f && session->category() == platform::AVAudioSessionCategorySoloAmbient;
    }));
    ASSERT_EQ(count("play"), 1u);

    std::function<void()> resume;
    // The block is kept instead of run, which holds the momentary pause open until the test calls
    // it.
    player->momentarilyPauseAndExecuteBlock([&](std::function<void()> block) { resume = std::move(block); });
    // The creative pauses meanwhile; the session is given back once the pause is applied.
    player->pauseUserInitiated(false);
    // The rate is already 0 from the momentary pause, so it cannot tell when the creative's pause
    // was applied; the session's category can.
    ASSERT_TRUE(videotest::runUntil([&] { return session->category() == platform::AVAudioSessionCategoryPlayback; }));
    resume();
    videotest::settle();
    EXPECT_EQ(underlying()->rate(), 0.0f) << "paused by the creative, not resumed";

    player->playUserInitiated(false);
    ASSERT_TRUE(videotest::runUntil([&] { return underlying()->rate() == 1.0f; }));
    ASSERT_TRUE(videotest::runUntil([&] { return count("play") == 2u; }, 5)) << "the creative never heard its video play";
}

// The thresholds are 2 s for the first stall and 4 s for later ones. 2.1 s ahead therefore ends
// the first stall, but leaves the second and third waiting until 4.1 s.
TEST_F(VideoPlayerBuffering, AStallWaitsForEnoughMediaAheadTheFirstTimeAndForMoreAfterwards) {
    makePlayer(R"({"bufferForPlaybackMs": 2000, "bufferForPlaybackAfterRebufferMs": 4000})");
    playUntilTheCreativeHearsIt();
    struct Stall {
        std::vector<double> waitsWith;  // seconds buffered ahead
        double playsWith;
    };
    const Stall stalls[] = {
        {{0.5, 1.9}, 2.1},
        // After the first resume: more than the first threshold is not enough.
        {{0.5, 2.1, 3.9}, 4.1},
        {{2.1, 3.9}, 4.1},
    };
    // Grows by one "pause" and one "play" per stall, so each comparison also proves that the
    // waiting steps sent nothing extra. After three stalls it holds eight events.
    std::vector<std::string> expected{"canplaythrough", "play"};
    for (size_t i = 0; i < std::size(stalls); ++i) {
        SCOPED_TRACE("stall " + std::to_string(i + 1));
        runOutOfMedia();
        EXPECT_EQ(underlying()->rate(), 0.0f);
        for (double seconds : stalls[i].waitsWith) {
            bufferAhead(seconds);
            EXPECT_EQ(underlying()->rate(), 0.0f) << "played on with " << seconds << " s ahead";
        }
        if (i == 0) {
            // This range is 4 s long, twice the first threshold, but starts 1 s past the video's
            // position. Only the gap can keep the player waiting.
            buffer(1, 5);
            EXPECT_EQ(underlying()->rate(), 0.0f) << "media that begins past where the video stands counts";
        }
        bufferAhead(stalls[i].playsWith);
        EXPECT_EQ(underlying()->rate(), 1.0f) << "still waits with " << stalls[i].playsWith << " s ahead";
        expected.insert(expected.end(), {"pause", "play"});
        EXPECT_EQ(heard(), expected);
    }
}

TEST_F(VideoPlayerBuffering, WithThePlatformBufferingAStallIsLeftToIt) {
    makePlayer(R"({"bufferForPlaybackMs": 1000, "enableAVPlayerPlaybackBuffering": 1})");
    playUntilTheCreativeHearsIt();
    using platform::video::AVPlayerTimeControlStatus;
    // The platform keeps the rate and waits; the creative hears nothing.
    runOutOfMedia();
    EXPECT_EQ(underlying()->rate(), 1.0f);
    EXPECT_EQ(underlying()->timeControlStatus(), AVPlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate);
    bufferAhead(5);
    EXPECT_EQ(underlying()->timeControlStatus(), AVPlayerTimeControlStatus::Playing);

    // A rate drop is not taken for a stall: nothing plays the video on when media comes.
    underlying()->pause();
    bufferAhead(5);
    EXPECT_EQ(underlying()->rate(), 0.0f);
    // The single "pause" comes from the direct pause; the stall before it added nothing.
    EXPECT_EQ(heard(), (std::vector<std::string>{"canplaythrough", "play", "pause"}));
}

// Each case stops the video in its own way, then supplies plenty of media while it should stay
// stopped. Only what `after` does may start it again.
TEST_F(VideoPlayerBuffering, NoWatchPlaysOnAVideoThatShouldStayPaused) {
    const auto& session = platform::AVAudioSession::sharedInstance();
    std::function<void()> resume;
    // `stop` must leave the rate at 0. `heard` is the whole sequence from the start of the case,
    // so a stall followed by a second reason to pause must still show one "pause".
    struct Case {
        const char* name;
        std::function<void()> stop;
        std::function<void()> after;  // once enough media has come
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"the application resigns active: that pause is no stall",
         [&] { postApplication(platform::UIApplicationWillResignActiveNotification); },
         [&] {
             postApplication(platform::UIApplicationDidBecomeActiveNotification);
             EXPECT_EQ(underlying()->rate(), 1.0f);
         },
         {"canplaythrough", "play", "pause", "play"}},
        {"the application resigns active during a stall",
         [&] {
             runOutOfMedia();
             postApplication(platform::UIApplicationWillResignActiveNotification);
         },
         [&] {
             postApplication(platform::UIApplicationDidBecomeActiveNotification);
             EXPECT_EQ(underlying()->rate(), 1.0f);
         },
         {"canplaythrough", "play", "pause", "play"}},
        {"a momentary pause during a stall",
         [&] {
             runOutOfMedia();
             player->momentarilyPauseAndExecuteBlock([&](std::function<void()> block) { resume = std::move(block); });
         },
         [&] {
             resume();
             videotest::settle();
             EXPECT_EQ(underlying()->rate(), 1.0f);
         },
         // The creative heard the stall's pause: it hears the video play on.
         {"canplaythrough", "play", "pause", "play"}},
        {"the creative pauses during a stall",
         [&] {
             runOutOfMedia();
             player->pauseUserInitiated(false);
             // The session is given back once the pause is applied.
             ASSERT_TRUE(videotest::runUntil(
                 [&] { return session->category() == platform::AVAudioSessionCategoryPlayback; }));
         },
         [] {},
         {"canplaythrough", "play", "pause"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Run by hand for each case, besides the framework's own calls around the test, so that
        // the session is back at Playback and the wait for SoloAmbient below cannot be met by the
        // previous case's player.
        SetUp();
        // A new view starts with no events, which the exact comparison and the count of one "play"
        // both need.
        view = platform::UIView::make<FakeAdView>();
        makePlayer(R"({"bufferForPlaybackMs": 1000})");
        playUntilTheCreativeHearsIt();
        // The last case waits for the category to return to Playback. Without this wait, that
        // could be true before the session was ever taken.
        ASSERT_TRUE(videotest::runUntil([&] { return session->category() == platform::AVAudioSessionCategorySoloAmbient; }));
        c.stop();
        EXPECT_EQ(underlying()->rate(), 0.0f);
        // 5 s is well over the 1 s threshold, so a shortage of media cannot be what keeps the
        // video stopped.
        bufferAhead(5);
        EXPECT_EQ(underlying()->rate(), 0.0f) << "played on";
        c.after();
        EXPECT_EQ(heard(), c.heard);
        TearDown();
    }
}

// Returning to the application replaces the picture's layer only after the video has ended. The
// same notification is posted before and after the end to show both sides.
TEST_F(VideoPlayerBuffering, ThePlayerViewRebuildsItsLayerWhenTheApplicationComesBackAfterTheEnd) {
    player = GADVideoPlayer::make(view, std::make_shared<GADNetworkVideoPlayerItem>(*platform::URL::fromString(server.url("/red.mp4"))),
                                  view, GADVideoConfiguration::make(), GADEventContext::rootContext());
    ASSERT_TRUE(player);
    auto playerView = platform::UIView::make<GADVideoPlayerView>(platform::CGRectMake(0, 0, 160, 120));
    playerView->setUpWithPlayer(player);
    // Kept to compare with later layers, and to check that the old one is detached from the view
    // once replaced.
    const auto first = playerView->playerLayer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superlayer(), playerView->layer());
    EXPECT_EQ(first->videoGravity(), platform::video::AVLayerVideoGravity::ResizeAspect);

    playerView->setUpWithPlayer(player);
    EXPECT_EQ(playerView->playerLayer(), first) << "the same player again changes nothing";
    postApplication(platform::UIApplicationDidBecomeActiveNotification);
    EXPECT_EQ(playerView->playerLayer(), first) << "a video that has not ended keeps its layer";

    player->playUserInitiated(false);
    ASSERT_TRUE(videotest::runUntil([&] { return view->saw("ended"); }));
    postApplication(platform::UIApplicationDidBecomeActiveNotification);
    const auto second = playerView->playerLayer();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->superlayer(), nullptr);
    EXPECT_EQ(second->superlayer(), playerView->layer());
    EXPECT_EQ(second->frame(), playerView->bounds());

    playerView->setFrame(platform::CGRectMake(20, 30, 320, 240));
    // Forces the layout now, so that the layer's frame can be read on the next line.
    playerView->layoutIfNeeded();
    // The layer's frame is in the view's own coordinates: the size follows the view, but the
    // origin stays at 0, 0 and not 20, 30.
    EXPECT_EQ(second->frame(), platform::CGRectMake(0, 0, 320, 240)) << "the picture follows the view's size";
}

}  // namespace

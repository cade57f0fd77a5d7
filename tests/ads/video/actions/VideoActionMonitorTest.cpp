// A creative's video actions: which item each source gets, what happens without a player, where
// the player view goes, and how colours, rotation and parameters in either case are read.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "AdsTestEnvironment.h"
#include "VideoPlayerTestSupport.h"
#include "VideoTestSupport.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/video/actions/GADVideoActionMonitor.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "ads/video/controller/GADVideoController.h"
#include "ads/video/precache/GADPrecacheMonitor.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "ads/video/player/GADVideoPlayerView.h"
#include "platform/core/DispatchQueue.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVURLAsset.h"

namespace {

using platform::Value;
using videotest::FakeAdView;
using videotest::settle;

// What a creative's video actions are posted as, followed by the action.
constexpr const char* kVideoAction = "com.zivire.ad.action.received.video.";

// The components are red, green, blue and alpha from 0 to 1, so these are what "#00FF00" and
// "#0000FF" have to parse to.
constexpr platform::UIColor kGreen{0, 1, 0, 1};
constexpr platform::UIColor kBlue{0, 0, 1, 1};

// The tests post a creative's actions for one fake view and look at what the monitor made of them:
// its player, its player view, its configuration, and the events and error messages that came
// back. The usual order is "new", which starts a video afresh, then "src", which makes the player,
// then commands to it. The view is at once the target of the actions, the container of the player
// view and the recorder of events.
class VideoActions : public ::testing::Test {
protected:
    void SetUp() override {
        GADSetErrorEventObserverForTesting([this](const std::string& message) { errorEvents.push_back(message); });
        // The container's size, which a player view without a complete position has to take over.
        view->setFrame(platform::CGRectMake(0, 0, 320, 50));
    }
    // Unset here because the observer writes into this fixture's own vector.
    void TearDown() override { GADSetErrorEventObserverForTesting(nullptr); }

    // The action as the bridge posts it: lower-cased names, text values.
    void send(const std::string& action, Value::Dictionary parameters = {}) {
        // The action is appended as it stands, so "src" is posted as
        // "com.zivire.ad.action.received.video.src". Its case is kept: "currentTime" and
        // "playerBackground" are camel case while the parameter names are not.
        GADPostNotification(std::string(kVideoAction) + action, view,
                            Value::Dictionary{{"parameters", Value(std::move(parameters))}});
        settle();
    }
    // A refused source leaves no player, which comes out as "none", so the table of sources can
    // hold refusals and addresses in one column.
    std::string sourceOfPlayer() const {
        const auto& player = monitor->videoPlayer();
        return player ? player->playerItem()->asset()->URL().absoluteString() : "none";
    }
    // Counts by type, so the creative's own content in the same container does not add to it.
    size_t playerViewsInContainer() const {
        size_t count = 0;
        for (const auto& subview : view->subviews())
            if (std::dynamic_pointer_cast<GADVideoPlayerView>(subview)) ++count;
        return count;
    }

    videotest::VideoServer server;
    std::shared_ptr<FakeAdView> view = platform::UIView::make<FakeAdView>();
    // The last argument is the ad's video controller; it is null here, and the skip test makes a
    // second monitor with one.
    std::shared_ptr<GADVideoActionMonitor> monitor = GADVideoActionMonitor::make(view, view, view, view, nullptr);
    std::vector<std::string> errorEvents;
};

// Hears only the end of playback.
class EndListener : public GADVideoControllerDelegate {
public:
    // Says that the end call is wanted; the other methods keep the base class's answers.
    bool respondsToDidEndVideoPlayback() const override { return true; }
    void videoControllerDidEndVideoPlayback(GADVideoController&) override { ++ends; }
    int ends = 0;
};

// The end travels from the action monitor to the ad's controller, from there to the application's
// controller that wraps it, and so to the listener.
TEST_F(VideoActions, ASkipEndsTheVideoForTheApplicationOnce) {
    auto adController = GADAdVideoController::make(view);
    // Stands beside the fixture's monitor on the same view. That one has no controller, so the
    // listener still hears one end for one skip.
    auto withController = GADVideoActionMonitor::make(view, view, view, view, adController);
    auto applicationController = GADVideoController::make();
    applicationController->setInternalVideoController(adController);
    auto listener = std::make_shared<EndListener>();
    applicationController->setDelegate(listener);

    send("skip");
    EXPECT_EQ(adController->videoPlaybackState(), 4);
    EXPECT_EQ(listener->ends, 1);
    send("skip");
    EXPECT_EQ(listener->ends, 1) << "an ended video ends once";

    // Without a controller (an interstitial's creative) a skip changes nothing.
    auto otherView = platform::UIView::make<FakeAdView>();
    auto withoutController = GADVideoActionMonitor::make(otherView, otherView, otherView, otherView, nullptr);
    // Posted directly, since send() is bound to the fixture's view, whose monitor has a controller
    // beside it.
    GADPostNotification(std::string(kVideoAction) + "skip", otherView);
    settle();
    EXPECT_EQ(listener->ends, 1);
}

TEST_F(VideoActions, EachSourceGetsItsItem) {
    const std::string video = server.url("/red.mp4");
    // newParameters go out with "new" and src with "src"; errors is the exact list of messages the
    // two together may log.
    struct Case {
        const char* name;
        Value::Dictionary newParameters;
        std::string src;
        std::string playerSource;
        std::vector<std::string> errors;
    };
    // Asking for buffering control changes the player's address to the video scheme, the form a
    // precached file gets as well. Refusals differ in what they log: a file no precache knows and
    // text that is no address give one message each, while the ftp address is dropped without one.
    // The gcache address logs a message and plays all the same, from the address in its url
    // parameter.
    const std::vector<Case> cases = {
        {"network address", {}, video, video, {}},
        {"network address with buffering control", {{"minbufferms", "1000"}}, video, "video://127.0.0.1/red.mp4", {}},
        {"gcache address without the cache page: the network address inside", {},
         "gcache://media?url=" + video, video,
         {"SDKCoreContext returned from JSContextController for GCache processing must not be nil."}},
        {"file that no precache made: refused", {}, "file:///etc/passwd", "none",
         {"Can't load video from no precached file. File URL: file:///etc/passwd"}},
        {"other scheme: refused", {}, "ftp://127.0.0.1/red.mp4", "none", {}},
        {"not an address", {}, "http://[", "none", {"Failed to create NSURL from URL string: http://["}},
    };
    // The cases share one monitor, so a refused source reads "none" because "new" has dropped the
    // player of the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errorEvents.clear();
        send("new", c.newParameters);
        send("src", {{"src", c.src}});
        // A refusal has no event to wait for, so there the state is read straight after send().
        if (c.playerSource != "none") ASSERT_TRUE(adstest::waitUntil([&] { return monitor->videoPlayer() != nullptr; }));
        EXPECT_EQ(sourceOfPlayer(), c.playerSource);
        EXPECT_EQ(errorEvents, c.errors);
    }
}

// The fixture makes no precache monitor itself, yet the precache action posted for its view is
// answered, and the file it reports is one that "src" accepts.
TEST_F(VideoActions, APrecachedFilePlaysThroughTheAssetLoaderWithoutAnotherDownload) {
    GADPostNotification("com.zivire.ad.action.received.precache", view,
                        Value::Dictionary{{"parameters", Value(Value::Dictionary{{"src", server.url("/red.mp4")}})}});
    std::string cached;
    // The condition also does the work: it keeps the cached address once the completion has come.
    ASSERT_TRUE(adstest::waitUntil([&] {
        for (const auto& event : view->payloads("onPrecacheEvent"))
            if (event.at("event") == Value("precacheComplete")) cached = event.at("cachedSrc").stringValue();
        return !cached.empty();
    }));
    send("new");
    send("src", {{"src", cached}});
    // Waiting for readiness before "play" gives the events below one fixed order.
    ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("canplaythrough"); }));
    send("play");
    ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("ended"); }));
    // The player is given the video scheme with the original host and path, not the file address
    // that "src" carried.
    EXPECT_EQ(sourceOfPlayer(), "video://127.0.0.1/red.mp4");
    std::vector<std::string> events = view->videoEvents();
    // How many time updates come depends on timing, so they are left out of the exact comparison.
    std::erase(events, "timeupdate");
    EXPECT_EQ(events, (std::vector<std::string>{"canplaythrough", "play", "ended", "pause"}));
    // The precache's download is the only one.
    std::vector<std::string> ranges;
    for (const auto& request : server.requests()) ranges.push_back(request.path + " " + request.range);
    // Path and range are joined by a space, so the entry ending in one is a request without a
    // range. A second download, whole or in part, would add an entry.
    EXPECT_EQ(ranges, std::vector<std::string>{"/red.mp4 "});
    EXPECT_EQ(errorEvents, std::vector<std::string>{});
}

TEST_F(VideoActions, CommandsWithoutAPlayerAreKeptOnlyForMuteAndVolume) {
    // All three commands come before any source. "play" is lost, while the muted state and the
    // volume are applied to the player that "src" makes.
    send("play", {{"user_initiated", "1"}});
    send("muted", {{"muted", "1"}});
    send("volume", {{"volume", "0.25"}});
    EXPECT_FALSE(monitor->videoPlayer());
    send("src", {{"src", server.url("/red.mp4")}});
    ASSERT_TRUE(monitor->videoPlayer());
    // Belongs to this player alone. After the "new" below the player is another one and has to be
    // looked up again.
    const auto& underlying = monitor->videoPlayer()->underlyingPlayer();
    // The kept values reach the player some time after it is made, so they are polled. 0.25 has an
    // exact float value, so plain equality holds.
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->isMuted() && underlying->volume() == 0.25f; }))
        << underlying->isMuted() << " " << underlying->volume() << " " << errorEvents.size() << (errorEvents.empty() ? "" : errorEvents.back());
    EXPECT_EQ(underlying->rate(), 0.0f) << "the early play went nowhere";

    // A new video forgets them.
    send("new");
    EXPECT_FALSE(monitor->videoPlayer());
    send("src", {{"src", server.url("/red.mp4")}});
    ASSERT_TRUE(monitor->videoPlayer());
    bool flushed = false;
    // Unmuted at full volume is also how a player looks before kept commands reach it, so reading
    // at once would prove nothing. The second callback shows that the player has worked through a
    // later request. The periodic callback captures nothing, so it may fire at any time.
    monitor->videoPlayer()->addPeriodicTimeObserver(1, platform::DispatchQueue::main(), [](auto) {},
                                                    [&](auto) { flushed = true; });
    ASSERT_TRUE(adstest::waitUntil([&] { return flushed; }));
    EXPECT_FALSE(monitor->videoPlayer()->underlyingPlayer()->isMuted());
    EXPECT_EQ(monitor->videoPlayer()->underlyingPlayer()->volume(), 1.0f);
}

TEST_F(VideoActions, CommandsReachThePlayer) {
    // The ten-second video: it does not end while the commands are given.
    send("src", {{"src", server.url("/blue.mp4")}});
    // Stops the test here, as everything below goes through the player.
    ASSERT_TRUE(monitor->videoPlayer());
    ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("canplaythrough"); }));
    const auto& underlying = monitor->videoPlayer()->underlyingPlayer();
    send("play");
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->rate() == 1.0f; }));
    send("pause", {{"user_initiated", "1"}});
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->rate() == 0.0f; }, 5));
    // The rate is 0 after the end as well; without an "ended" event it must have been the pause
    // that stopped it.
    EXPECT_FALSE(view->saw("ended"));
    send("currentTime", {});  // no time: nothing
    // Sent while paused, so that the time stays at 1.5. A running player would have moved on by
    // more than the tolerance of 1e-6 before it was read.
    send("currentTime", {{"time", "1.5"}});
    ASSERT_TRUE(adstest::waitUntil(
        [&] { return std::abs(platform::video::CMTimeGetSeconds(underlying->currentTime()) - 1.5) < 1e-6; }))
        << platform::video::CMTimeGetSeconds(underlying->currentTime());
    send("muted", {{"muted", "1"}});
    send("volume", {{"volume", "0.5"}});
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->isMuted() && underlying->volume() == 0.5f; }))
        << underlying->isMuted() << " " << underlying->volume();
    // The parameter's value decides, not its presence: "0" takes the mute off again.
    send("muted", {{"muted", "0"}});
    ASSERT_TRUE(adstest::waitUntil([&] { return !underlying->isMuted(); }));
    // Neither the seek nor the sound commands set the paused player going.
    EXPECT_EQ(underlying->rate(), 0.0f);
}

TEST_F(VideoActions, PlayerViewsGoBehindTheCreativeWhereTheCreativeSays) {
    struct Case {
        const char* name;
        Value::Dictionary position;
        platform::CGRect frame;
    };
    // A position counts as a whole or not at all. With x 10, y 5 and w 160 but no h, the frame is
    // the container's 0, 0, 320, 50 and not a mixture of the two.
    const Case cases[] = {
        {"no position: fills the container", {}, platform::CGRectMake(0, 0, 320, 50)},
        {"position in lower case", {{"x", "10"}, {"y", "5"}, {"w", "160"}, {"h", "40"}}, platform::CGRectMake(10, 5, 160, 40)},
        {"a missing side fills the container", {{"x", "10"}, {"y", "5"}, {"w", "160"}}, platform::CGRectMake(0, 0, 320, 50)},
    };
    // Gives the container something the player view can be behind; the first subview is the
    // rearmost.
    auto creativeContent = platform::UIView::make();
    view->addSubview(creativeContent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position comes with "new" and is applied to the view that a later "src" makes.
        send("new", c.position);
        // Two sources in quick succession: only the last view is inserted.
        GADPostNotification(std::string(kVideoAction) + "src", view,
                            Value::Dictionary{{"parameters", Value::dictionary({{"src", server.url("/red.mp4")}})}});
        // The post above went out without settle(), so this one follows while the first view may
        // still be waiting to be inserted. Using send() for both would give the first view time to
        // go in.
        send("src", {{"src", server.url("/blue.mp4")}});
        settle();
        // Holds across the cases too: the view of the case before has to be gone as well.
        EXPECT_EQ(playerViewsInContainer(), 1u);
        ASSERT_TRUE(monitor->playerView());
        EXPECT_EQ(view->subviews().front(), monitor->playerView()) << "behind the creative's content";
        EXPECT_TRUE(platform::CGRectEqualToRect(monitor->playerView()->frame(), c.frame));
    }
}

TEST_F(VideoActions, RotationColoursAndVisibility) {
    send("src", {{"src", server.url("/red.mp4")}});
    settle();
    ASSERT_TRUE(monitor->playerView());
    // For 90 degrees the matrix is a = cos = 0, b = sin = 1, c = -sin = -1, d = cos = 0. The
    // tolerance is needed because the cosine of a quarter turn in doubles is tiny but not 0.
    send("rotation", {{"degrees", "90"}});
    const platform::CGAffineTransform quarter = monitor->playerView()->transform();
    EXPECT_NEAR(quarter.a, 0, 1e-12);
    EXPECT_NEAR(quarter.b, 1, 1e-12);
    EXPECT_NEAR(quarter.c, -1, 1e-12);
    EXPECT_NEAR(quarter.d, 0, 1e-12);

    send("hide");
    EXPECT_TRUE(monitor->playerView()->isHidden());
    send("show");
    EXPECT_FALSE(monitor->playerView()->isHidden());

    send("playerBackground", {{"color", "#00FF00"}});
    EXPECT_EQ(monitor->playerView()->backgroundColor(), kGreen);
    // A missing colour and the two unreadable ones log one message each, in this order, and leave
    // the colours as they were.
    send("playerBackground", {});
    send("playerBackground", {{"color", "zz"}});
    send("background", {{"color", "nope"}});
    send("background", {{"color", "#0000FF"}});
    // "background" colours the container's layer, while "playerBackground" colours the player
    // view; the two do not touch each other.
    EXPECT_EQ(view->layer()->backgroundColor(), kBlue.cgColor());
    EXPECT_EQ(errorEvents, (std::vector<std::string>{"No hexadecimal color value passed in.",
                                                     "Error parsing hexadecimal color value zz.",
                                                     "Error parsing hexadecimal color value nope."}));
    EXPECT_EQ(monitor->playerView()->backgroundColor(), kGreen) << "kept its colour";

    // The colour is kept for the next source's view, until a new video.
    send("src", {{"src", server.url("/blue.mp4")}});
    EXPECT_EQ(monitor->playerView()->backgroundColor(), kGreen);
    send("new");
    send("src", {{"src", server.url("/blue.mp4")}});
    // Clear is what a view gets when no colour has been given since "new".
    EXPECT_EQ(monitor->playerView()->backgroundColor(), platform::UIColor::clear());
}

TEST_F(VideoActions, CamelCaseNamesAreReadInEitherCase) {
    // Lower case is what the bridge sends. The buffer limit comes in milliseconds and is kept in
    // seconds, so 30000 reads back as 30.
    send("new", {{"playerid", "12"}, {"maxbufferms", "30000"}});
    EXPECT_EQ(monitor->videoConfiguration()->videoPlayerID(), 12);
    EXPECT_DOUBLE_EQ(monitor->videoConfiguration()->maxBufferTimeInterval(), 30);
    // Changes the limit of the video already configured, without another "new": 2000 milliseconds
    // become 2 seconds.
    send("loadControl", {{"maxbufferms", "2000"}});
    EXPECT_DOUBLE_EQ(monitor->videoConfiguration()->maxBufferTimeInterval(), 2);
    send("new", {{"playerId", "13"}});
    EXPECT_EQ(monitor->videoConfiguration()->videoPlayerID(), 13);
}

}  // namespace

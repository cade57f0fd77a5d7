// The creative's video player: commands from the creative, events back to its page, the audio
// manager around every change, and the rules on items kept while out of sight.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <filesystem>

#include "AdsTestEnvironment.h"
#include "VideoPlayerTestSupport.h"
#include "VideoTestSupport.h"
#include "ads/core/cache/GADCacheMonitor.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/video/audio/GADAudioSession.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "ads/video/loader/GADAssetLoadingVideoPlayerItem.h"
#include "ads/video/loader/GADVideoAssetLoader.h"
#include "ads/video/player/GADAVPlayerItemLogger.h"
#include "ads/video/player/GADNetworkVideoPlayerItem.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/FileLocations.h"
#include "platform/video/AVAssetResourceLoader.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVURLAsset.h"

namespace {

using platform::Value;
using videotest::FakeAdView;
using Calls = std::vector<std::string>;

// A provider with neither a URL nor an item, so GADVideoPlayer::make has nothing to play. What
// matters to its one test is the null playerItem(); the remaining answers are fixed values which
// that test does not look at.
class NoItem : public GADAVPlayerItemProvider {
public:
    std::optional<platform::URL> videoURL() const override { return std::nullopt; }
    std::shared_ptr<platform::video::AVPlayerItem> playerItem() const override { return nullptr; }
    bool gcacheUsed() const override { return false; }
    bool gcacheHit() const override { return false; }
    bool gcacheDownloaded() const override { return false; }
    int64_t totalBytes() const override { return -1; }
    int64_t cachedBytes() const override { return 0; }
    int64_t loadedBytes() const override { return 0; }
    std::string MIMEType() const override { return "UNKNOWN"; }
};

// A video the creative cache holds: the network item with the cache's figures.
class CachedItem : public GADNetworkVideoPlayerItem {
public:
    using GADNetworkVideoPlayerItem::GADNetworkVideoPlayerItem;
    // A hit that is not yet downloaded. These two answers come back in the read report the metrics
    // test expects, as gcacheHit true and gcacheDownloaded false.
    bool gcacheUsed() const override { return true; }
    bool gcacheHit() const override { return true; }
    bool gcacheDownloaded() const override { return false; }
    // The figures are easy to recognise further on: 5000 must reach the page both as
    // gcacheFileSize and as totalBytes, and the 100 below as qoeCachedBytes. Changing either
    // number means changing the expectations of the metrics test with it.
    int64_t totalBytes() const override { return 5000; }
    int64_t cachedBytes() const override { return 100; }
    std::string MIMEType() const override { return "video/mp4"; }
};

// Fixture for a player that streams from a local server and reports to a fake ad view. The audio
// session, the settings and the count of loaded players are shared by the whole process, so tests
// compare against a starting point (journalStart, or a count taken first) and put back the
// settings they change.
class VideoPlayer : public ::testing::Test {
protected:
    // Can run more than once in a test: the mute and volume test calls it again for each case to
    // start from a fresh session. Every step therefore replaces state instead of adding to it. The
    // session is reset before the SDK's cached view of it is cleared, and then gets the Playback
    // category, which the SDK is expected to restore after each video.
    void SetUp() override {
        errorEvents.emplace();
        session->resetForTesting();
        GADAudioSession::sharedInstance()->clearCachedState();
        session->setCategory(platform::AVAudioSessionCategoryPlayback, platform::AVAudioSessionModeDefault, 0);
        session->setActive(true);
        // Taken last, so that the category and activation calls made just above stay out of what
        // sessionCalls() returns.
        journalStart = session->journal().size();
    }
    // The test's own local references are gone by the time this runs, so clearing the list drops
    // the last ones held on the test's side. The error recorder ends before that, and what the
    // players report while going away is not recorded.
    void TearDown() override {
        errorEvents.reset();
        players.clear();
        // Lets the players' goodbyes reach the audio manager before the next test.
        adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(1); });
        videotest::settle();
    }

    // The address must parse, since the result is dereferenced without a check. The network item
    // made here leaves loading to the player, so an address that leads nowhere still gives a
    // player, which reports its failure later as an "error" event.
    std::shared_ptr<GADVideoPlayer> makePlayer(const std::string& url, const char* perAd = "{}") {
        return makePlayer(std::make_shared<GADNetworkVideoPlayerItem>(*platform::URL::fromString(url)), perAd);
    }
    // perAd is the creative's configuration as the text of a JSON object, for example {"playerid":
    // "4"}; other text fails on value() or on the dereference. The fixture's current view is
    // passed for both view arguments, so a test that wants a fresh record of events replaces
    // `view` before calling this. The list keeps the player alive until it is cleared, even when
    // the caller drops its own pointer.
    std::shared_ptr<GADVideoPlayer> makePlayer(std::shared_ptr<GADAVPlayerItemProvider> provider, const char* perAd = "{}") {
        auto configuration = GADVideoConfiguration::make(*Value::fromJSON(perAd).value().asDictionary());
        auto player = GADVideoPlayer::make(view, std::move(provider), view, configuration, GADEventContext::rootContext());
        players.push_back(player);
        return player;
    }

    // The calls the SDK made on the session since the test began.
    Calls sessionCalls() const {
        // The journal is copied once, so the loop's bound and its entries agree even if another
        // call is recorded meanwhile. If the journal held 2 entries at the end of SetUp and holds
        // 7 now, entries 2 to 6 are returned, five calls in all.
        Calls calls;
        const auto journal = session->journal();
        for (size_t i = journalStart; i < journal.size(); ++i) calls.push_back(journal[i].call);
        return calls;
    }

    // Declared first and so destroyed last, after the view and the list of players that load from
    // it.
    videotest::VideoServer server;
    // Records what the page is told. Tests that loop over cases put a new one here for each case,
    // because saw() and videoEvents() look back over everything a view has received.
    std::shared_ptr<FakeAdView> view = platform::UIView::make<FakeAdView>();
    std::shared_ptr<platform::AVAudioSession> session = platform::AVAudioSession::sharedInstance();
    // Strong references to the players from makePlayer. A test that needs a player to go away must
    // clear this list as well as reset its own pointer.
    std::vector<std::shared_ptr<GADVideoPlayer>> players;
    // Optional so that SetUp can start a new recorder and TearDown can end it ahead of the
    // players.
    std::optional<videotest::ErrorEventRecorder> errorEvents;
    // Index in the session's journal of the first call that belongs to the test.
    size_t journalStart = 0;
};

// A provider without an item must give a null player, not one that fails later. The list is
// compared as a whole, so exactly one error event may be reported.
TEST_F(VideoPlayer, WithoutAnItemThereIsNoPlayer) {
    EXPECT_FALSE(GADVideoPlayer::make(view, std::make_shared<NoItem>(), view, GADVideoConfiguration::make(),
                                      GADEventContext::rootContext()));
    EXPECT_EQ(errorEvents->events(), std::vector<std::string>{"PlayerItem must exist for loading video player."});
}

// Follows one clip per case from loading to its end and checks three listeners: the page, the
// notification bus and the audio session. The session is not reset between the cases, so its calls
// add up and are compared once after the loop.
TEST_F(VideoPlayer, PlaysAVideoToItsEndAndTellsThePage) {
    struct Case {
        const char* name;
        const char* perAd;
        // Without a value the payload must lack the playerId key altogether; an entry holding null
        // or zero would fail.
        std::optional<int64_t> playerId;
    };
    const Case cases[] = {
        {"player id from the creative", R"({"playerid": "4"})", 4},
        {"no player id", "{}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view per case keeps the first case's "canplaythrough" and "ended" from
        // satisfying the waits of the second. It has to be in place before the observers are
        // added, because they listen for notices sent by this view.
        view = platform::UIView::make<FakeAdView>();
        // The notices on the bus are the creative view's.
        std::vector<Value::Dictionary> canPlayNotices, metadataNotices;
        // Declared after the two vectors its callbacks write to, and so destroyed before them.
        GADObserverCollection observers;
        observers.addObserverForName("com.zivire.video-player.can-play-through.did", view, nullptr,
                                     [&](const GADNotification& n) { canPlayNotices.push_back(n.userInfo.dictionary()); });
        observers.addObserverForName("com.zivire.video-player.metadata.available", view, nullptr,
                                     [&](const GADNotification& n) { metadataNotices.push_back(n.userInfo.dictionary()); });
        auto player = makePlayer(server.url("/red.mp4"), c.perAd);
        ASSERT_TRUE(player);
        // The creative plays once it hears the video can play (a rate change before that is not
        // reported).
        ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("canplaythrough"); }, 60));
        player->playUserInitiated(true);
        // The end of the video also pauses it, and the page hears of both. Waiting for the two
        // together leaves their order open.
        ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("ended") && view->saw("pause"); }));

        std::vector<std::string> events = view->videoEvents();
        // Time updates arrive at moments that vary from run to run. With them removed, the first
        // two events have a fixed order that can be checked by index, once the size check has made
        // sure that both are there.
        std::erase(events, "timeupdate");
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[0], "canplaythrough");
        EXPECT_EQ(events[1], "play");
        EXPECT_TRUE(view->saw("timeupdate"));
        EXPECT_EQ(std::count(events.begin(), events.end(), "ended"), 1);
        for (const auto& payload : view->payloads("onVideoEvent")) {
            // The creative gives its id as the string "4" and the page gets the integer 4 back, in
            // every event's payload and not just the first.
            if (c.playerId) {
                EXPECT_EQ(payload.at("playerId"), Value(*c.playerId)) << Value(payload).toJSON();
            } else {
                EXPECT_FALSE(payload.contains("playerId")) << Value(payload).toJSON();
            }
        }
        Value::Dictionary canPlay;
        for (const auto& payload : view->payloads("onVideoEvent"))
            if (payload.at("event") == Value("canplaythrough")) canPlay = payload;
        // The duration travels as text, hence the conversion. The clip lasts one second and may be
        // reported up to 0.05 seconds off.
        EXPECT_NEAR(std::stod(canPlay.at("duration").stringValue()), 1.0, 0.05);
        // The page is told sizes divided by the screen density. For the 160 by 120 clip a density
        // of 2 would give 80 by 60, and multiplying by the density must lead back to the clip's
        // own pixels.
        const double density = canPlay.at("screenDensity").doubleValue();
        EXPECT_EQ(canPlay.at("videoWidth").doubleValue() * density, 160);
        EXPECT_EQ(canPlay.at("videoHeight").doubleValue() * density, 120);
        EXPECT_TRUE(player->hasPlaybackEnded());
        EXPECT_TRUE(player->hasPostedCanPlayThrough());
        // The bus hears "canplaythrough" once, without the page's player id (and with the event
        // logger's time stamp while it logs notices).
        ASSERT_EQ(canPlayNotices.size(), 1u);
        canPlayNotices[0].erase("timestamp");
        Value::Dictionary withoutPlayerId = canPlay;
        withoutPlayerId.erase("playerId");
        EXPECT_EQ(canPlayNotices[0], withoutPlayerId);
        ASSERT_EQ(metadataNotices.size(), 1u);
        double width = 0, height = 0;
        // The size arrives here as text such as "{80, 60}", which would be the value at a density
        // of 2. Both numbers must be read for the scan to return 2, and the small tolerance leaves
        // room for digits dropped in printing.
        const std::string videoSize = metadataNotices[0]["videoSize"].stringValue();
        ASSERT_EQ(std::sscanf(videoSize.c_str(), "{%lf, %lf}", &width, &height), 2) << videoSize;
        EXPECT_NEAR(width * density, 160, 0.01) << videoSize;
        EXPECT_NEAR(height * density, 120, 0.01) << videoSize;
    }
    // Each video with sound took the session solo and gave it back at its end.
    ASSERT_TRUE(adstest::waitUntil([&] { return sessionCalls().size() == 10; }));
    // Five calls per video: two to take the session solo when it starts, then three to give it
    // back, which deactivate it and restore the Playback category and mode from SetUp. Two videos
    // make the ten calls awaited above. A start that switched the session twice, or an end that
    // gave it back twice, would break the comparison.
    const Calls oneVideo{"setCategory:AVAudioSessionCategorySoloAmbient withOptions:0", "setMode:AVAudioSessionModeDefault",
                         "setActive:NO withOptions:1", "setCategory:AVAudioSessionCategoryPlayback withOptions:0",
                         "setMode:AVAudioSessionModeDefault"};
    Calls both = oneVideo;
    both.insert(both.end(), oneVideo.begin(), oneVideo.end());
    EXPECT_EQ(sessionCalls(), both);
}

// The audio session is chosen by whether the video can be heard, not by the mute flag alone.
// Silent videos get the Ambient category with option 1, audible ones SoloAmbient with option 0.
TEST_F(VideoPlayer, MuteAndVolumeDecideHowTheSessionIsSwitched) {
    struct Case {
        const char* name;
        std::function<void(GADVideoPlayer&)> settings;  // given before the video plays
        // What the underlying player must report, which can differ from how the session sees it:
        // at volume 0 the player is still not muted, yet the session is switched as for a muted
        // one.
        bool muted;
        float volume;
        const char* sessionCategory;  // the one switch made for the video
    };
    const Case cases[] = {
        {"mute and volume", [](GADVideoPlayer& p) { p.setMuted(true, false); p.setVolume(0.5f, false); },
         true, 0.5f, "setCategory:AVAudioSessionCategoryAmbient withOptions:1"},
        {"volume 0 counts as muted for the session", [](GADVideoPlayer& p) { p.setVolume(0, false); },
         false, 0.0f, "setCategory:AVAudioSessionCategoryAmbient withOptions:1"},
        {"a later mute replaces an earlier one", [](GADVideoPlayer& p) { p.setMuted(true, false); p.setMuted(false, true); },
         false, 1.0f, "setCategory:AVAudioSessionCategorySoloAmbient withOptions:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the session and moves journalStart forward, so that each case counts its calls
        // from zero.
        SetUp();
        auto player = makePlayer(server.url("/blue.mp4"));
        const auto& underlying = player->underlyingPlayer();
        c.settings(*player);
        // The setters take effect later, so the test waits until both values show before it plays;
        // otherwise the session could be chosen from the old ones. In the last case the expected
        // values equal a new player's defaults and the wait may pass at once, which is why they
        // are checked again after the start.
        ASSERT_TRUE(adstest::waitUntil([&] { return underlying->isMuted() == c.muted && underlying->volume() == c.volume; }));
        player->playUserInitiated(true);
        // Two calls are enough to go on, and the comparison below then demands exactly those two.
        // A switch made in two stages, say solo first and ambient after, would fail there.
        ASSERT_TRUE(adstest::waitUntil([&] { return underlying->rate() == 1.0f && sessionCalls().size() >= 2; }));
        EXPECT_EQ(underlying->isMuted(), c.muted);
        EXPECT_EQ(underlying->volume(), c.volume);
        EXPECT_EQ(sessionCalls(), (Calls{c.sessionCategory, "setMode:AVAudioSessionModeDefault"}));
        player->pauseUserInitiated(false);
        // The pause adds the three calls that give the session back, 2 + 3 = 5. Waiting for them
        // here keeps them from landing in the next case's journal.
        ASSERT_TRUE(adstest::waitUntil([&] { return sessionCalls().size() == 5; }));
        players.clear();
    }
}

// The refused volume must not change the player, and a change that does not happen cannot be
// waited for. The mute given after it serves as the marker: once the mute shows, the volume
// command before it has had its turn, and the volume must still be 1.
TEST_F(VideoPlayer, ANegativeVolumeIsReportedAndIgnored) {
    auto player = makePlayer(server.url("/red.mp4"));
    player->setVolume(-0.5f, false);
    player->setMuted(true, false);
    ASSERT_TRUE(adstest::waitUntil([&] { return player->underlyingPlayer()->isMuted(); }));
    EXPECT_EQ(player->underlyingPlayer()->volume(), 1.0f);
    EXPECT_EQ(errorEvents->events(), std::vector<std::string>{"Video volume must be positive. -0.500000"});
}

// Seeks a loaded but paused clip. The position must come within 0.05 seconds of 0.5 while the rate
// stays 0 and the audio session gets no call at all.
TEST_F(VideoPlayer, ASeekAloneKeepsThePlayingStateAndMovesTheVideo) {
    auto player = makePlayer(server.url("/red.mp4"));
    ASSERT_TRUE(adstest::waitUntil([&] { return player->hasPostedCanPlayThrough(); }));
    player->seekToTime(0.5);
    ASSERT_TRUE(adstest::waitUntil([&] {
        return std::abs(platform::video::CMTimeGetSeconds(player->underlyingPlayer()->currentTime()) - 0.5) < 0.05;
    }));
    EXPECT_EQ(player->underlyingPlayer()->rate(), 0.0f);
    // Not playing before or after: the session is left alone.
    EXPECT_EQ(sessionCalls(), Calls{});
}

// Shows that a seek reports the playing state to the audio manager by itself. The manager is first
// made to forget the player, so the only thing left that can bring the session back to solo is the
// seek.
TEST_F(VideoPlayer, ASeekTellsTheAudioManagerThePlayingStateItKeeps) {
    auto player = makePlayer(server.url("/blue.mp4"));
    const auto& underlying = player->underlyingPlayer();
    // Two calls take the session solo at the start. They must be in the journal before the manager
    // is told anything, or the counts that follow would not add up.
    player->playUserInitiated(true);
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->rate() == 1.0f && sessionCalls().size() == 2; }));
    // The manager loses count of the player, as if it had gone: the session is given back.
    const auto& manager = GADMobileAds::sharedInstance().audioVideoManager();
    // Sent by the test while the player is alive and playing. The manager then counts no playing
    // video and gives the session back, 2 + 3 = 5 calls, although the player itself goes on.
    manager->playerWillDealloc(player->playerID());
    ASSERT_TRUE(adstest::waitUntil([&] { return sessionCalls().size() == 5; }));

    // The seek alone tells the manager again that a video plays with sound, which takes the
    // session solo again.
    player->seekToTime(5);
    // The two calls that take the session solo again make 5 + 2 = 7. The position is compared with
    // "at least 5" because the video plays on after the seek and may have passed that point when
    // it is read.
    ASSERT_TRUE(adstest::waitUntil([&] {
        return sessionCalls().size() == 7 && platform::video::CMTimeGetSeconds(underlying->currentTime()) >= 5.0;
    }));
    EXPECT_EQ(sessionCalls(), (Calls{"setCategory:AVAudioSessionCategorySoloAmbient withOptions:0",
                                     "setMode:AVAudioSessionModeDefault", "setActive:NO withOptions:1",
                                     "setCategory:AVAudioSessionCategoryPlayback withOptions:0",
                                     "setMode:AVAudioSessionModeDefault",
                                     "setCategory:AVAudioSessionCategorySoloAmbient withOptions:0",
                                     "setMode:AVAudioSessionModeDefault"}));
    EXPECT_EQ(underlying->rate(), 1.0f);
    player->pauseUserInitiated(false);
    // The final pause gives the session back with three more calls, 7 + 3 = 10. Waiting for them
    // keeps this test's calls out of the next one.
    ASSERT_TRUE(adstest::waitUntil([&] { return sessionCalls().size() == 10; }));
}

// Each momentary pause hands its block a function that ends that pause. With two of them open, the
// video may play on only when both functions have been called.
TEST_F(VideoPlayer, MomentaryPausesNestAndOnlyTheLastResumePlays) {
    auto player = makePlayer(server.url("/blue.mp4"));
    player->playUserInitiated(false);
    const auto& underlying = player->underlyingPlayer();
    // It must be past "canplaythrough" as well as playing, because a momentary pause leaves a
    // player whose video has not loaded alone, as the next test shows.
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->rate() == 1.0f && player->hasPostedCanPlayThrough(); }));
    std::function<void()> first, second;
    // The block runs before the call returns, since `first` is used below without any wait. It
    // stores the resume function instead of calling it, which keeps the pause open.
    player->momentarilyPauseAndExecuteBlock([&](std::function<void()> resume) { first = std::move(resume); });
    player->momentarilyPauseAndExecuteBlock([&](std::function<void()> resume) { second = std::move(resume); });
    // Read without waiting: the momentary pause has to be in force as soon as the call returns.
    EXPECT_EQ(underlying->rate(), 0.0f);
    first();
    // Gives a resume that came too early time to show. Without this, the rate could still read 0
    // just because the change had not landed yet.
    videotest::settle();
    EXPECT_EQ(underlying->rate(), 0.0f);
    second();
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->rate() == 1.0f; }));
    // The momentary pause is not the creative's business.
    const auto events = view->videoEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), "pause"), 0) << events.size();
}

TEST_F(VideoPlayer, AMomentaryPauseLeavesAPlayerWhoseVideoHasNotLoadedAlone) {
    // The server holds the video back: the player plays, waiting for media it has not got.
    auto player = makePlayer(server.url("/gated/blue.mp4"));
    player->playUserInitiated(false);
    const auto& underlying = player->underlyingPlayer();
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->rate() == 1.0f; }));
    // Guards the setup: had the video loaded already, the momentary pause would really pause it
    // and the checks below would test something else.
    ASSERT_FALSE(player->hasPostedCanPlayThrough());
    bool ran = false;
    std::function<void()> resume;
    player->momentarilyPauseAndExecuteBlock([&](std::function<void()> block) {
        ran = true;
        resume = std::move(block);
    });
    EXPECT_TRUE(ran);
    // The block has run as usual, but the rate is untouched: the player goes on waiting for its
    // media.
    EXPECT_EQ(underlying->rate(), 1.0f);
    // Paused behind the player's back, so that a resume which wrongly started playback would show
    // as a change from 0 to 1. At a rate of 1 that mistake could not be seen.
    underlying->pause();
    resume();
    videotest::settle();
    EXPECT_EQ(underlying->rate(), 0.0f) << "nothing was paused, so nothing plays on";
}

// Both failures reach the page with the same event, domain and code. What tells them apart is the
// description, the failure reason and the underlying error, which for the missing file names the
// POSIX error.
TEST_F(VideoPlayer, AFailedItemTellsTheCreativeWhy) {
    const std::string missingFile = "/no/such/folder/clip.mp4";
    struct Case {
        const char* name;
        std::string url;
        const char* description;
        const char* failureReason;
        const char* underlyingError;
    };
    const Case cases[] = {
        {"the server has no such video", server.url("/no-such-video.mp4"), "The server answered with HTTP status 404.", "",
         ""},
        {"no such file", "file://" + missingFile, "The file /no/such/folder/clip.mp4 cannot be read.",
         "No such file or directory", "Error Domain=NSPOSIXErrorDomain Code=2 \"No such file or directory\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = platform::UIView::make<FakeAdView>();
        auto player = makePlayer(c.url, R"({"playerid": "7"})");
        ASSERT_TRUE(player);
        ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("error"); }));
        // Leaves time for a second report of the same failure. The comparison below is with a list
        // of one payload, so a repeated error fails the test.
        videotest::settle();
        std::vector<Value::Dictionary> errors;
        for (const auto& payload : view->payloads("onVideoEvent"))
            if (payload.at("event") == Value("error")) errors.push_back(payload);
        // The payload is compared whole, so a key added, dropped or renamed shows up here. The id
        // given as the string "7" must arrive as the integer 7.
        EXPECT_EQ(errors, (std::vector<Value::Dictionary>{{{"event", "error"},
                                                   {"what", "Item/2"},
                                                   {"errorDomain", "AVFoundationErrorDomain"},
                                                   {"errorCode", -11863},
                                                   {"errorDescription", c.description},
                                                   {"errorFailureReason", c.failureReason},
                                                   {"underlyingError", c.underlyingError},
                                                   {"videoURL", c.url},
                                                   {"playerId", 7}}}));
        players.clear();
    }
}

// Runs the same video and the same page cache download twice, first without and then with the
// metrics setting. The first pass proves that the reports stay away even though there is something
// to report.
TEST_F(VideoPlayer, QualityFiguresReachTheCreativeOnlyWithVideoMetrics) {
    const auto& settings = GADSettings::sharedInstance();
    const std::string cacheFolder = platform::FileLocations::cachesDirectory() + "/VoRov/CacheMonitor";
    // A file left by an earlier run would satisfy the wait for the download before it had begun.
    // The same file is removed at the end of each pass for the same reason.
    std::filesystem::remove(cacheFolder + "/clip.cache");
    for (const bool metrics : {false, true}) {
        SCOPED_TRACE(metrics ? "with video metrics" : "without");
        settings->addEntriesFromDictionary({{"enable_video_metrics_csi", metrics}});
        view = platform::UIView::make<FakeAdView>();
        auto player = makePlayer(std::make_shared<CachedItem>(*platform::URL::fromString(server.url("/red.mp4"))));
        ASSERT_TRUE(player);
        ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("canplaythrough"); }, 60));
        player->playUserInitiated(true);
        ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("ended"); }));

        // The creative's page caches a video meanwhile.
        auto source = std::make_shared<platform::Object>();
        auto monitor = GADCacheMonitor::make(source, view);
        GADPostNotification("com.zivire.ad.action.received.cacheResource", source,
                            Value::Dictionary{{"parameters", Value(Value::Dictionary{
                                                                 {"request_id", Value("r-1")},
                                                                 {"cache_id", Value("cache-1")},
                                                                 {"url", Value(server.url("/red.mp4"))},
                                                                 {"headers", Value("{}")},
                                                                 {"zid_query_id", Value("")},
                                                                 {"periodic_report_interval_ms", Value("0")},
                                                                 {"filename", Value("clip.cache")}})}});
        // Both conditions are needed: no download is running before the first one starts either,
        // and the file alone does not show that the monitor has finished with it.
        ASSERT_TRUE(adstest::waitUntil(
            [&] { return monitor->downloadCount() == 0 && std::filesystem::exists(cacheFolder + "/clip.cache"); }));
        videotest::settle();

        const auto cacheReports = view->payloads("onGcacheInfoEvent");
        const auto metadata = view->payloads("onMetadataEvent");
        Value::Dictionary lastTime;
        // Later payloads overwrite earlier ones, which leaves the last time update, the one with
        // the most loading behind it.
        for (const auto& payload : view->payloads("onVideoEvent"))
            if (payload.at("event") == Value("timeupdate")) lastTime = payload;
        ASSERT_FALSE(lastTime.empty());
        if (!metrics) {
            EXPECT_TRUE(cacheReports.empty());
            EXPECT_TRUE(metadata.empty());
            // The event's name and one further entry. Any metrics key that slipped in would raise
            // the count.
            EXPECT_EQ(lastTime.size(), 2u) << Value(lastTime).toJSON();
        } else {
            // Taken from the clip on disk, so the written bytes are checked against the real size
            // and the clip can be replaced without touching this test.
            const int64_t videoBytes = int64_t(std::filesystem::file_size(videotest::videoPath("red.mp4")));
            // Two reports in this order: the read, with the figures CachedItem gives, and then the
            // write made by the page's download. Both must be there exactly once.
            EXPECT_EQ(cacheReports, (std::vector<Value::Dictionary>{
                                        {{"isWrite", false}, {"gcacheHit", true}, {"gcacheDownloaded", false},
                                         {"gcacheFileSize", 5000}},
                                        {{"isWrite", true}, {"gcacheCacheId", "cache-1"},
                                         {"gcacheWrittenBytes", videoBytes}, {"gcacheFileName", "clip.cache"}}}));
            ASSERT_EQ(metadata.size(), 1u);
            EXPECT_GT(metadata[0].at("bitRate").doubleValue(), 0) << Value(metadata[0]).toJSON();
            EXPECT_EQ(metadata[0].at("frameRate").doubleValue(), 30);
            EXPECT_EQ(metadata[0].at("resolution"), Value("160x120"));
            EXPECT_EQ(metadata[0].at("videoMime"), Value("video/mp4"));
            // Nothing was loaded outside the platform's own reads: its bytes count, and the
            // cache's hundred of them.
            EXPECT_GE(lastTime.at("qoeLoadedBytes").integerValue(), 1000) << Value(lastTime).toJSON();
            EXPECT_EQ(lastTime.at("totalBytes"), Value(5000));
            EXPECT_EQ(lastTime.at("qoeCachedBytes"), Value(100));
            EXPECT_GE(lastTime.at("droppedFrames").integerValue(), 0);
        }
        std::filesystem::remove(cacheFolder + "/clip.cache");
        players.clear();
    }
    // The settings are shared by the whole process, so the value is put back for the tests that
    // follow.
    settings->addEntriesFromDictionary({{"enable_video_metrics_csi", false}});
}

TEST_F(VideoPlayer, AfterTheEndASeekLeavesTheVideoStillAndPlayingAgainClearsTheEnd) {
    auto player = makePlayer(server.url("/red.mp4"));
    const auto& underlying = player->underlyingPlayer();
    ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("canplaythrough"); }, 60));
    player->playUserInitiated(true);
    // The session was taken solo for the video and given back at its end.
    ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("ended") && sessionCalls().size() == 5; }));

    // The end paused the player: a seek tells the manager so and plays nothing.
    player->seekToTime(0);
    // Waits for the seek to land, then for the workers to go idle and for things to settle. The
    // checks after that expect nothing to have happened, and they mean something only once late
    // work has had its chance.
    ASSERT_TRUE(adstest::waitUntil([&] { return platform::video::CMTimeGetSeconds(underlying->currentTime()) < 0.05; }));
    ASSERT_TRUE(adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(1); }));
    videotest::settle();
    EXPECT_EQ(underlying->rate(), 0.0f);
    // Still the five calls of the first playback: a seek in a finished video must not take the
    // session again.
    EXPECT_EQ(sessionCalls().size(), 5u);
    // Moving back to the start does not undo the end. The flag is cleared by the play command
    // further down.
    EXPECT_TRUE(player->hasPlaybackEnded());

    player->playUserInitiated(true);
    // The second "play" event belongs to this command, since the page already had one from the
    // first playback. Waiting for the count and not for saw("play") is what makes the wait real.
    ASSERT_TRUE(adstest::waitUntil([&] {
        const auto events = view->videoEvents();
        return underlying->rate() == 1.0f && std::count(events.begin(), events.end(), "play") == 2;
    }));
    EXPECT_FALSE(player->hasPlaybackEnded());
}

// Counts the flushes that waited past the action time-out, and lets the main thread wait for one
// without running its queue. Shared with the observer, which may still be called while the fixture
// tears down.
class ActionTimeOuts {
public:
    // The observer holds the shared state by its own pointer and never touches this object, so it
    // can be called after the object is gone. Messages are matched by their full text: if the
    // SDK's wording changes, nothing is counted and waitForOne() runs into its limit.
    ActionTimeOuts() {
        GADSetErrorEventObserverForTesting([shared = shared_](const std::string& message) {
            if (message != "Must not timeout waiting for player action to happen.") return;
            std::lock_guard<std::mutex> lock(shared->mutex);
            ++shared->count;
            shared->told.notify_all();
        });
    }
    // Locked because the observer may add to the count from another thread.
    int count() const {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return shared_->count;
    }
    // Blocks the calling thread outright, unlike adstest::waitUntil, so work queued for the main
    // thread stays where it is. Returns true at once if a time-out was counted before the call,
    // and false if none comes within 20 seconds.
    bool waitForOne() {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        return shared_->told.wait_for(lock, std::chrono::seconds(20), [&] { return shared_->count > 0; });
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable told;
        int count = 0;
    };
    // Created before the constructor's body runs, which is where the observer takes its copy of
    // the pointer.
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// A command that has waited too long for the one before it goes ahead instead of being dropped.
// The seek and the play after it must both show in the end, with exactly one time-out reported.
TEST_F(VideoPlayer, ACommandThatWaitedPastTheTimeOutIsStillApplied) {
    ActionTimeOuts timeOuts;
    auto player = makePlayer(server.url("/blue.mp4"));
    const auto& underlying = player->underlyingPlayer();
    // The video has to be ready first, so that the wait provoked below comes from the held main
    // thread and not from loading.
    ASSERT_TRUE(adstest::waitUntil([&] { return player->hasPostedCanPlayThrough(); }));
    // The seek's change waits for the main thread, which this test holds: the play after it waits
    // past the time-out. That wait is a real one (100 ms with the built-in setting): a virtual
    // clock would run the main thread to move on.
    player->seekToTime(5);
    // Lets the workers carry the seek as far as they can without the main thread. The play is
    // given only then, so it finds the seek already waiting ahead of it.
    ASSERT_TRUE(platform::DispatchQueue::waitForWorkersIdle(5));
    player->playUserInitiated(true);
    timeOuts.waitForOne();
    ASSERT_EQ(timeOuts.count(), 1);
    // The seek lands in the pipeline in its own time: both commands hold once it has.
    EXPECT_TRUE(adstest::waitUntil([&] {
        return underlying->rate() == 1.0f && view->saw("play") &&
               platform::video::CMTimeGetSeconds(underlying->currentTime()) >= 5.0;
    }));
    // Still one: the seek's late arrival did not cause another time-out.
    EXPECT_EQ(timeOuts.count(), 1);
    // Later commands go on as before.
    player->pauseUserInitiated(true);
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->rate() == 0.0f; }));
    EXPECT_EQ(timeOuts.count(), 1);
}

// A mute waits for the main thread, which this test holds, and the volume after it waits past the
// time-out and goes ahead: however the two land, neither brings back the other's earlier value.
TEST_F(VideoPlayer, AChangeThatOvertookAWaitingOneIsNotUndoneByIt) {
    ActionTimeOuts timeOuts;
    auto player = makePlayer(server.url("/blue.mp4"));
    const auto& underlying = player->underlyingPlayer();
    ASSERT_TRUE(adstest::waitUntil([&] { return player->hasPostedCanPlayThrough(); }));
    // Pins the starting values, so that the muted state and the volume of 0.25 seen later can come
    // only from the two commands.
    ASSERT_FALSE(underlying->isMuted());
    ASSERT_EQ(underlying->volume(), 1.0f);

    // From here until the next adstest::waitUntil the main queue does not run, so the mute cannot
    // finish. The idle workers below show that it has got as far as it can, and the volume is
    // given after it.
    player->setMuted(true, true);
    ASSERT_TRUE(platform::DispatchQueue::waitForWorkersIdle(5));
    player->setVolume(0.25f, true);
    ASSERT_TRUE(timeOuts.waitForOne());
    // The two commands change different things, so both must hold. If a change carried the whole
    // old state along, the mute would bring the volume back to 1, or the volume would bring back
    // the unmuted state.
    EXPECT_TRUE(adstest::waitUntil([&] { return underlying->isMuted() && underlying->volume() == 0.25f; }))
        << "muted " << underlying->isMuted() << ", volume " << underlying->volume();
    // The values are checked a second time after all work is done, because the change that lands
    // last could still write an old value after the first check passed.
    ASSERT_TRUE(adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(1); }));
    videotest::settle();
    EXPECT_TRUE(underlying->isMuted());
    EXPECT_EQ(underlying->volume(), 0.25f);
}

// With a limit of 1 and two players loaded, pausing both must cost the hidden one its item and
// leave the visible one alone.
TEST_F(VideoPlayer, InvisiblePausedPlayersGiveUpTheirItemsOverTheLimit) {
    const auto& settings = GADSettings::sharedInstance();
    settings->addEntriesFromDictionary({{"video_max_loaded_player", 1}});
    // The count covers the whole process, so the test compares with what it finds here and does
    // not assume zero.
    const int64_t before = GADVideoPlayer::loadedPlayerCount();
    auto visible = makePlayer(server.url("/red.mp4"));
    auto hidden = makePlayer(server.url("/blue.mp4"));
    // The other player is never reported as visible, which is what makes it a candidate for giving
    // up its item.
    visible->playerVisibilityDidChange(true);
    const bool ready = adstest::waitUntil([&] { return visible->hasPostedCanPlayThrough() && hidden->hasPostedCanPlayThrough(); });
    ASSERT_TRUE(ready);
    EXPECT_EQ(GADVideoPlayer::loadedPlayerCount(), before + 2);

    visible->pauseUserInitiated(false);
    hidden->pauseUserInitiated(false);
    // The item goes some time after the pause. The visible player has been paused as well by then,
    // so its item is kept because of its visibility and not because it still plays.
    ASSERT_TRUE(adstest::waitUntil([&] { return !hidden->underlyingPlayer()->currentItem(); }));
    EXPECT_TRUE(visible->underlyingPlayer()->currentItem()) << "a visible player keeps its item";
    EXPECT_EQ(GADVideoPlayer::loadedPlayerCount(), before + 1);

    // Used again, it loads again.
    hidden->playUserInitiated(false);
    // Playing needs an item again, and the player gets it back without being made anew; the count
    // returns to two above the start.
    ASSERT_TRUE(adstest::waitUntil([&] { return hidden->underlyingPlayer()->rate() == 1.0f; }));
    EXPECT_TRUE(hidden->underlyingPlayer()->currentItem());
    EXPECT_EQ(GADVideoPlayer::loadedPlayerCount(), before + 2);

    // The list and the two local pointers all hold the players. Every one of them must be dropped
    // before the players can go and the count can fall back.
    players.clear();
    visible.reset();
    hidden.reset();
    ASSERT_TRUE(adstest::waitUntil([&] { return GADVideoPlayer::loadedPlayerCount() == before; }));
    settings->addEntriesFromDictionary({{"video_max_loaded_player", 10}});
}

TEST_F(VideoPlayer, OnlyAPausedPlayerPastCanPlayThroughGivesUpItsItemAndOnlyStrictlyOverTheLimit) {
    const auto& settings = GADSettings::sharedInstance();
    const int64_t before = GADVideoPlayer::loadedPlayerCount();
    // With the limit at the count found, a single further loaded player is already over it. Each
    // player below that keeps its item therefore does so for a reason other than the limit.
    settings->addEntriesFromDictionary({{"video_max_loaded_player", before}});

    // A video that never can play keeps its item through a pause.
    auto missing = makePlayer(server.url("/no-such-video.mp4"));
    ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("error"); }));
    missing->pauseUserInitiated(false);
    missing->setMuted(true, false);  // applied after the pause
    // The mute marks that the pause before it has been handled. Without it, the item could be
    // present merely because the pause had not been looked at yet.
    ASSERT_TRUE(adstest::waitUntil([&] { return missing->underlyingPlayer()->isMuted(); }));
    EXPECT_TRUE(missing->underlyingPlayer()->currentItem()) << "given up before canplaythrough";
    // The one above the start is the player whose video failed: it still counts as loaded.
    ASSERT_EQ(GADVideoPlayer::loadedPlayerCount(), before + 1);

    // Asked to, a player gives up its item as soon as it can play (the setting is read at creation).
    settings->addEntriesFromDictionary({{"video_optimize_player_resource_after_posted_can_play_through", true}});
    auto eager = makePlayer(server.url("/red.mp4"));
    settings->addEntriesFromDictionary({{"video_optimize_player_resource_after_posted_can_play_through", false}});
    ASSERT_TRUE(adstest::waitUntil([&] { return eager->hasPostedCanPlayThrough(); }, 60));
    // Checked without a further wait, so the item must be gone by the time the player reports
    // "canplaythrough". The count below stays at one above the start for the same reason.
    EXPECT_FALSE(eager->underlyingPlayer()->currentItem()) << "kept after canplaythrough";
    ASSERT_EQ(GADVideoPlayer::loadedPlayerCount(), before + 1);

    // A playing player keeps its item when it goes out of sight.
    auto playing = makePlayer(server.url("/blue.mp4"));
    playing->playUserInitiated(false);
    const auto& underlying = playing->underlyingPlayer();
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->rate() == 1.0f && playing->hasPostedCanPlayThrough(); }, 60));
    // Shown first and then hidden, so that the player goes through a real change from visible to
    // hidden. The count of two above the start is over the limit, yet the item stays because the
    // video is playing.
    playing->playerVisibilityDidChange(true);
    playing->playerVisibilityDidChange(false);
    EXPECT_TRUE(underlying->currentItem()) << "given up while playing";
    ASSERT_EQ(GADVideoPlayer::loadedPlayerCount(), before + 2);

    // Paused: kept at the limit, given up above it.
    settings->addEntriesFromDictionary({{"video_max_loaded_player", before + 2}});
    playing->pauseUserInitiated(false);
    ASSERT_TRUE(adstest::waitUntil([&] { return underlying->rate() == 0.0f; }));
    EXPECT_TRUE(underlying->currentItem()) << "given up at the limit";
    // Now two are loaded above the start and one is allowed. The player is already paused, and the
    // second pause command is there to make it look at the limit again.
    settings->addEntriesFromDictionary({{"video_max_loaded_player", before + 1}});
    playing->pauseUserInitiated(false);
    ASSERT_TRUE(adstest::waitUntil([&] { return !underlying->currentItem(); }));
    // A seek loads it again.
    playing->seekToTime(0.5);
    EXPECT_TRUE(adstest::waitUntil([&] { return underlying->currentItem() != nullptr; }));
    EXPECT_EQ(GADVideoPlayer::loadedPlayerCount(), before + 2);

    players.clear();
    missing.reset();
    eager.reset();
    playing.reset();
    ASSERT_TRUE(adstest::waitUntil([&] { return GADVideoPlayer::loadedPlayerCount() == before; }));
    settings->addEntriesFromDictionary({{"video_max_loaded_player", 10}});
}

TEST_F(VideoPlayer, ANewRequestEndsTheOneBeforeUnlessConcurrentRequestsAreAllowed) {
    // Works on the item's resource loader directly, with no player involved. The third request
    // differs in its scheme alone, so it shows that the item refuses by scheme while the first
    // shows it being replaced.
    auto configuration = GADVideoConfiguration::make();
    const auto url = *platform::URL::fromString(server.url("/red.mp4"));
    auto item = GADAssetLoadingVideoPlayerItem::make(url, GADVideoAssetLoader::make(url, nullptr, configuration),
                                                     configuration, false, false);
    const auto& resourceLoader = item->playerItem()->asset()->resourceLoader();
    // Written on the loader's queue; each flag publishes its ending to the test's thread.
    std::vector<std::optional<platform::Error>> endings(3);
    std::array<std::atomic<bool>, 3> ended{};
    // Submits one request and records how it ended under its index. The index is captured by value
    // because the callback runs after this function has returned; the error is stored before the
    // flag is set, so whoever sees the flag can read the error.
    auto request = [&](int index, const std::string& address) {
        platform::video::AVAssetResourceLoadingRequest::Receiver receiver;
        receiver.finished = [&, index](const std::optional<platform::Error>& error) {
            endings[index] = error;
            ended[index] = true;
        };
        auto made = platform::video::AVAssetResourceLoadingRequest::make(
            platform::URLRequest(*platform::URL::fromString(address)), false, 0, 100, false, std::move(receiver));
        resourceLoader->submit(made);
        return made;
    };
    auto first = request(0, "video://127.0.0.1/red.mp4");
    auto second = request(1, "video://127.0.0.1/red.mp4");
    auto refused = request(2, "https://127.0.0.1/red.mp4");
    // The second request is left out of the wait, since this test makes no claim about how it
    // ends.
    ASSERT_TRUE(adstest::waitUntil([&] { return ended[0] && ended[2]; }));
    ASSERT_TRUE(endings[0]);
    EXPECT_EQ(endings[0]->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(endings[0]->code(), 11);
    EXPECT_EQ(endings[0]->localizedDescription(), "Video asset loader's loading cancelled by new request.");
    EXPECT_TRUE(endings[2]) << "another scheme is not the item's to serve";
    // Ends the request that took over, before the locals its callback writes to go out of scope.
    resourceLoader->cancel(second);
}

// Each case makes one kind of loading fail and checks the code and text with which the request
// ends. The last two reach the same code by different counters: a limit of 1 on data attempts, and
// a limit of 1 on content attempts for a request that asks for content information.
TEST_F(VideoPlayer, RequestsTheItemCannotServeEndWithTheirCode) {
    struct Case {
        const char* name;
        const char* path;
        const char* perAd;
        bool noFileCanBeMade;
        bool contentInformation;
        int64_t code;
        const char* description;
    };
    const Case cases[] = {
        {"no file can be made for a download", "/red.mp4", "{}", true, false, 13,
         "Video asset loading failed to create buffer for downloading video."},
        {"every download fails", "/missing.mp4", R"({"assetLoadingPlayerItemMaxDataLoadingFailedAttempts": 1})", false,
         false, 14, "Video asset loading failed to load assets. Too many bad request."},
        {"every download fails, asked for its type", "/missing.mp4",
         R"({"assetLoadingPlayerItemMaxContentLoadingFailedAttempts": 1, "assetLoadingPlayerItemMaxDataLoadingFailedAttempts": -1})",
         false, true, 14, "Video asset loading failed to load assets. Too many bad request."},
    };
    const auto& settings = GADSettings::sharedInstance();
    // Remembered because the setting is switched on below for a moment in every case and then put
    // back to this value.
    const bool concurrent = settings->boolForKey("multi_av_assets");
    const std::filesystem::path downloads =
        std::filesystem::path(platform::FileLocations::cachesDirectory()) / "VoRov" / kGADVideoAssetDirectoryName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case looks at the last error event, which must not be one left by something
        // earlier.
        errorEvents->clear();
        auto configuration = GADVideoConfiguration::make(*Value::fromJSON(c.perAd).value().asDictionary());
        const auto url = *platform::URL::fromString(server.url(c.path));
        auto loader = GADVideoAssetLoader::make(url, nullptr, configuration);
        if (c.noFileCanBeMade) {
            // A folder where nobody, not even root, can make a file.
            std::filesystem::remove_all(downloads);
            std::filesystem::create_directory_symlink("/proc", downloads);
            platform::Error error;
            // Asks the loader for a buffer directly first, which shows the inner error with code
            // 9. The request further down ends with code 13 instead, and the inner error's text
            // appears in the error event.
            EXPECT_FALSE(loader->getResourceBuffer(0, &error));
            EXPECT_EQ(error.code(), 9);
            // rfind with position 0 finds the text only at the very start, so this is a "starts
            // with" check. The rest of the address depends on the machine and the file's name, and
            // the next check looks for its fixed part alone.
            EXPECT_EQ(error.localizedDescription().rfind("Fail to create file with empty content at URL file:///", 0), 0u)
                << error.localizedDescription();
            EXPECT_NE(error.localizedDescription().find("/VideoAsset/video_asset_"), std::string::npos)
                << error.localizedDescription();
        }
        // The player's own pipeline asks beside this test's request.
        settings->addEntriesFromDictionary({{"multi_av_assets", true}});
        // Made while concurrent requests are allowed. Without that, the player's request and this
        // test's would replace each other, and the request could end with the cancellation code 11
        // instead of the one expected.
        auto item = GADAssetLoadingVideoPlayerItem::make(url, loader, configuration, false, false);
        settings->addEntriesFromDictionary({{"multi_av_assets", concurrent}});
        auto player = GADVideoPlayer::make(view, item, view, configuration, GADEventContext::rootContext());
        ASSERT_TRUE(player);
        // The player is made from the item, so the item can be told of its player only afterwards.
        item->setPlayer(player);
        // The loader finishes on its own thread; `ended` publishes `ending` to the test's.
        std::optional<platform::Error> ending;
        std::atomic<bool> ended{false};
        platform::video::AVAssetResourceLoadingRequest::Receiver receiver;
        receiver.finished = [&](const std::optional<platform::Error>& error) {
            ending = error;
            ended = true;
        };
        // The address keeps the path but uses the video scheme, the one this item serves. The
        // loader then fetches from the server address it was made with.
        item->playerItem()->asset()->resourceLoader()->submit(platform::video::AVAssetResourceLoadingRequest::make(
            platform::URLRequest(*platform::URL::fromString(std::string("video://127.0.0.1") + c.path)), c.contentInformation,
            0, 100, false, std::move(receiver)));
        EXPECT_TRUE(adstest::waitUntil([&] { return ended.load(); }));
        // Removes the link itself and not the folder it points to. It comes before the assertions,
        // so a failed one does not leave the link in place for later tests.
        if (c.noFileCanBeMade) std::filesystem::remove(downloads);
        ASSERT_TRUE(ending);
        EXPECT_EQ(ending->domain(), "com.zivire.vorov.internal");
        EXPECT_EQ(ending->code(), c.code);
        EXPECT_EQ(ending->localizedDescription(), c.description);
        if (c.noFileCanBeMade) {
            const std::vector<std::string> events = errorEvents->events();
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back().rfind("Error getting resource buffer for rendering video data. Error: Fail to create "
                                               "file with empty content at URL file:///",
                                               0),
                      0u)
                << events.back();
        }
    }
}

// Runs the logger twice on the same video with the same settings except for the list of events, so
// the list alone decides whether the notice is posted.
TEST_F(VideoPlayer, TheItemLoggerPostsTheVideosFiguresOnlyWhenTheEventLoggerListsThem) {
    const auto& settings = GADSettings::sharedInstance();
    // Both values are kept so that the shared settings can be restored at the end.
    const Value probability = Value(settings->doubleForKey("logger_reporting_probability"));
    const Value listedBefore = Value(settings->arrayForKey("logger_whitelisted_events"));
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        Value::Array names;
        if (listed) names.push_back(Value("com.zivire.video-player.metadata.available"));
        settings->addEntriesFromDictionary({{"logger_reporting_probability", Value(2)}, {"logger_whitelisted_events", Value(names)}});
        // Called after each change of these settings, here and at the end, so that the event
        // logger takes up the new values.
        GADEventLogger::sharedInstance()->updateLoggingState();

        GADNetworkVideoPlayerItem item(*platform::URL::fromString(server.url("/red.mp4")));
        // The notice is sent in the logger's name, so the observer below is bound to this logger
        // and hears no other.
        auto logger = GADAVPlayerItemLogger::make(item.playerItem(), GADEventContext::rootContext());
        std::vector<Value::Dictionary> posted;
        GADObserverCollection observers;
        observers.addObserverForName("com.zivire.video-player.metadata.available", logger, nullptr,
                                     [&](const GADNotification& n) { posted.push_back(n.userInfo.dictionary()); });
        logger->startMonitoring();
        bool loaded = false;
        // The callback passes the result on to the main queue, so `loaded` is written on the same
        // thread that the test polls it from.
        item.playerItem()->asset()->loadValuesAsynchronouslyForKeys({"tracks", "duration", "playable"},
                                                                    [&] { platform::DispatchQueue::main()->async([&] { loaded = true; }); });
        // When the event is listed, the wait needs the notice as well. When it is not, there is
        // nothing to wait for but the loaded values, and the settling below gives an unwanted
        // notice time to appear.
        ASSERT_TRUE(videotest::runUntil([&] { return loaded && (!listed || !posted.empty()); }));
        videotest::settle();
        if (!listed) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        // One notice for the video, although three keys were loaded.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_NEAR(posted[0]["duration_sec"].doubleValue(), 1.0, 0.1);
        EXPECT_GT(posted[0]["estimated_data_rate_bit_per_second"].doubleValue(), 0);
        EXPECT_EQ(posted[0]["playable"], Value(true));
        logger->stopMonitoring();
    }
    settings->addEntriesFromDictionary({{"logger_reporting_probability", probability}, {"logger_whitelisted_events", listedBefore}});
    GADEventLogger::sharedInstance()->updateLoggingState();
}

}  // namespace

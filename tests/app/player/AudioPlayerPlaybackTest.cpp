// The player's own state: the delayed start, the audio session, remote commands, interruptions,
// route changes, failed streams and fresh players for every start.
#include <gtest/gtest.h>

#include <thread>

#include "PlayerTestSupport.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/video/audio/GADAudioVideoManager.h"
#include "app/config/ConsoleLine.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/audio/AVPlayer.h"
#include "platform/audio/AVPlayerItem.h"
#include "platform/audio/AVURLAsset.h"
#include "platform/audio/MPNowPlayingInfoCenter.h"
#include "platform/audio/MPRemoteCommandCenter.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

using apptest::StationEnvironment;
using platform::AVAudioSession;
using platform::MPRemoteCommandCenter;
using platform::MPRemoteCommandHandlerStatus;

// Without an item this gives an empty string, so a comparison fails with a readable message and no
// null pointer is followed.
std::string itemURL(const app::AudioPlayer& player) {
    return player.playerItem() ? player.playerItem()->asset()->URL() : "";
}

bool ready(const app::AudioPlayer& player) {
    return player.playerItem() && player.playerItem()->status() == platform::AVPlayerItemStatus::ReadyToPlay;
}

// The bundle's stream address ends in "?source=bundle" and the server's does not, so the address
// of the item shows which configuration was in force when the second was up.
TEST(AudioPlayerPlayback, StartsTheStreamOfItsConfigurationOneSecondAfterCreation) {
    enum class Remote { Ignored, BeforeStart, AfterStart };
    struct Case {
        const char* name;
        Remote remote;
    };
    const Case cases[] = {
        {"bundle file only", Remote::Ignored},
        {"remote document within the second", Remote::BeforeStart},
        {"remote document after the start", Remote::AfterStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationEnvironment env;
        env.writeBundleConfig(env.localConfig());
        if (c.remote == Remote::Ignored)
            env.station().setConfigurationAnswer(devserver::RadioStation::Answer{404, "text/plain", "none"});
        // Holding back the server's answer lets the start come first: the virtual clock is moved
        // on by hand without waiting for the network.
        if (c.remote == Remote::AfterStart) {
            devserver::Fault late;
            late.delay = 0.5;
            env.server().setFault(app::kRemoteConfigurationPath, late);
        }
        // The capture has to exist before the player, because the session line is printed while
        // the player is being made.
        app::ConsoleLineCapture console;
        auto manager = app::ConfigurationManager::make();
        auto player = app::AudioPlayer::make(manager);
        EXPECT_EQ(console.lines(), std::vector<std::string>{"Audio session setup successful"});
        // Pumping lets the fetch finish while the virtual clock stands still, so the player's
        // second has not begun to run out.
        if (c.remote == Remote::BeforeStart) ASSERT_TRUE(apptest::pumpUntil([&] { return manager->hasFinishedRemoteFetch(); }));

        // The start is pinned from both sides: nothing at 0.999 seconds, a playing player at 0.999
        // + 0.001 = 1 second.
        env.clock().advance(0.999);
        EXPECT_FALSE(player->player());
        EXPECT_FALSE(player->isPlaying());
        env.clock().advance(0.001);
        // Nothing is pumped in between, so the start has to happen inside advance() itself.
        ASSERT_TRUE(player->player());
        EXPECT_TRUE(player->isPlaying());
        EXPECT_EQ(itemURL(*player), c.remote == Remote::BeforeStart ? env.url("/live") : env.url("/live?source=bundle"));

        // Loading goes over a real connection, so it needs the run loop and not the virtual clock.
        ASSERT_TRUE(apptest::pumpUntil([&] { return ready(*player); }));
        EXPECT_EQ(console.linesStartingWith("Ready to play").size(), 1u);
        if (c.remote == Remote::AfterStart) {
            ASSERT_TRUE(apptest::pumpUntil([&] { return manager->hasFinishedRemoteFetch(); }));
            // The late document does become the current configuration, but the stream already
            // running keeps its address.
            EXPECT_EQ(manager->currentConfig().streamURL, env.url("/live"));
            EXPECT_EQ(itemURL(*player), env.url("/live?source=bundle"));
        }
        const auto streams = env.server().requests("/live");
        // A single request shows that the late document did not make the player connect again.
        ASSERT_EQ(streams.size(), 1u);
        // This header asks a stream server to send titles in between the audio.
        const std::string* icy = platform::headerValue(streams[0].headers, "Icy-MetaData");
        ASSERT_TRUE(icy);
        EXPECT_EQ(*icy, "1");
    }
}

// The clock is not advanced: the session is set up and active as soon as the player is made,
// before any stream starts.
TEST(AudioPlayerPlayback, SetsUpTheSessionForPlayback) {
    StationEnvironment env;
    auto player = apptest::makePlayer(env, env.localConfig());
    const auto& session = AVAudioSession::sharedInstance();
    EXPECT_EQ(session->category(), platform::AVAudioSessionCategoryPlayback);
    EXPECT_EQ(session->mode(), platform::AVAudioSessionModeDefault);
    EXPECT_EQ(session->categoryOptions(), 0u);
    EXPECT_TRUE(session->isActive());
}

// A session the system will not activate (another party holds the audio): the line says why,
// the stream still starts, and the session's interruptions and route changes go unheard.
TEST(AudioPlayerPlayback, ARefusedSessionIsReportedAndTheStreamStillStarts) {
    apptest::UntitledStation env;
    const auto& session = AVAudioSession::sharedInstance();
    // This must come before makePlayer, since the player tries to activate the session while it is
    // being made.
    session->setOthersCannotBeInterrupted(true);
    app::ConsoleLineCapture console;
    auto player = apptest::makePlayer(env, env.localConfig());
    EXPECT_EQ(console.linesStartingWith("Audio session setup"),
              std::vector<std::string>{
                  "Audio session setup failed: The operation couldn’t be completed. (OSStatus error 560557684.)"});
    EXPECT_FALSE(session->isActive());

    env.clock().advance(1.0);
    ASSERT_TRUE(player->player());
    EXPECT_TRUE(player->isPlaying());
    // With an active session either of these two events would pause the player, as the
    // interruption and route tests below show.
    session->postInterruption(platform::AVAudioSessionInterruptionType::Began);
    session->changeRoute({{{platform::AVAudioSessionPortHeadphones, "Headphones", "h"}}},
                         platform::AVAudioSessionRouteChangeReason::OldDeviceUnavailable);
    // Draining the queue gives a pause that was merely queued the chance to show before the
    // checks.
    apptest::drainMainQueue();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->player()->rate(), 1.0f);
}

// The first address arrives through the delayed start, the second through a direct call of
// setupPlayer. Neither may leave a player behind.
TEST(AudioPlayerPlayback, InvalidStreamAddressesBuildNoPlayer) {
    StationEnvironment env;
    auto config = env.localConfig();
    config.streamURL = "not a url";
    auto player = apptest::makePlayer(env, config);
    env.clock().advance(1.0);
    EXPECT_FALSE(player->player());
    EXPECT_FALSE(player->isPlaying());
    player->setupPlayer("http://a b/");
    EXPECT_FALSE(player->player());
}

TEST(AudioPlayerPlayback, EveryStartShowsTheStationLogo) {
    StationEnvironment env;
    auto player = apptest::makePlayer(env, env.localConfig());
    // A stream that sends no titles, so that nothing but the start asks for a picture.
    player->setupPlayer(env.url("/missing-stream"));
    // The picture is fetched from the server, so it appears only after some pumping; the count
    // that follows shows it was fetched once.
    ASSERT_TRUE(apptest::pumpUntil([&] { return apptest::pictureOf(player->artworkImage()) == apptest::Picture::Logo; }));
    EXPECT_EQ(env.server().requestCount("/radio/logo.png"), 1u);
}

// A player already at work on a stream, for tests that do not care about the delayed start.
// setupPlayer is called directly and the clock is left alone, so the start scheduled at creation
// is still pending; a test that advances the clock by a second sets it off. The environment is
// declared before the player and so outlives it, which keeps the server and the clock there while
// the player is destroyed.
struct Playing {
    apptest::UntitledStation env;
    std::shared_ptr<app::AudioPlayer> player;
    explicit Playing(bool startPaused = false) {
        player = apptest::makePlayer(env, env.localConfig());
        player->setupPlayer(env.url("/live"));
        // setupPlayer leaves the player playing, so one toggle pauses it.
        if (startPaused) player->togglePlayPause();
    }
};

// Play and pause name a state, so repeating them changes nothing and still reports success; only
// toggle depends on what went before.
TEST(AudioPlayerPlayback, RemoteCommandsDoWhatTheySay) {
    // The cases keep references to the shared centre's commands, taken before any player exists.
    // They work because each new player registers with these same objects.
    auto& center = MPRemoteCommandCenter::shared();
    struct Case {
        const char* name;
        bool startPaused;
        platform::MPRemoteCommand& command;
        bool playingAfter;
    };
    const Case cases[] = {
        {"play while playing", false, center.playCommand(), true},
        {"pause while playing", false, center.pauseCommand(), false},
        {"toggle while playing", false, center.togglePlayPauseCommand(), false},
        {"play while paused", true, center.playCommand(), true},
        {"pause while paused", true, center.pauseCommand(), false},
        {"toggle while paused", true, center.togglePlayPauseCommand(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The player lives for one case only, so each command finds just that case's player to
        // answer it.
        Playing p(c.startPaused);
        EXPECT_EQ(c.command.send(), MPRemoteCommandHandlerStatus::Success);
        EXPECT_EQ(p.player->isPlaying(), c.playingAfter);
        // isPlaying() is what the application shows and rate() is what the stream player does;
        // checking both keeps them from drifting apart.
        EXPECT_EQ(p.player->player()->rate(), c.playingAfter ? 1.0f : 0.0f);
    }
}

// The clock is never advanced, so the player object exists but has no stream player yet. A toggle
// or a command must not turn the shown state to playing in the meantime.
TEST(AudioPlayerPlayback, WithoutAPlayerNothingClaimsToPlay) {
    StationEnvironment env;
    auto player = apptest::makePlayer(env, env.localConfig());
    player->togglePlayPause();
    EXPECT_FALSE(player->isPlaying());
    for (auto* command : {&MPRemoteCommandCenter::shared().playCommand(),
                          &MPRemoteCommandCenter::shared().togglePlayPauseCommand()}) {
        EXPECT_EQ(command->send(), MPRemoteCommandHandlerStatus::NoActionableNowPlayingItem);
        EXPECT_FALSE(player->isPlaying());
    }
}

// Playback comes back only if it was running when the interruption began and the end carries the
// resume option.
TEST(AudioPlayerPlayback, InterruptionsResumeOnlyWhatWasPlaying) {
    using Type = platform::AVAudioSessionInterruptionType;
    struct Case {
        const char* name;
        bool startPaused;
        // Nullopt sends an end without any options, 0 sends options with the resume flag clear.
        // Both must leave the player paused.
        std::optional<uint64_t> endOptions;
        bool playingAfter;
    };
    const Case cases[] = {
        {"playing, ends with resume", false, platform::AVAudioSessionInterruptionOptionShouldResume, true},
        {"playing, ends without resume", false, 0, false},
        {"playing, ends without options", false, std::nullopt, false},
        {"paused by the user, ends with resume", true, platform::AVAudioSessionInterruptionOptionShouldResume, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Playing p(c.startPaused);
        // The checks follow without pumping, so an interruption posted on the main thread has to
        // be handled before the call returns.
        AVAudioSession::sharedInstance()->postInterruption(Type::Began);
        EXPECT_FALSE(p.player->isPlaying());
        EXPECT_EQ(p.player->player()->rate(), 0.0f);
        AVAudioSession::sharedInstance()->postInterruption(Type::Ended, c.endOptions);
        EXPECT_EQ(p.player->isPlaying(), c.playingAfter);
        EXPECT_EQ(p.player->player()->rate(), c.playingAfter ? 1.0f : 0.0f);
    }

    // The user played and paused again during the interruption: its end leaves the pause alone.
    Playing p;
    // The interruption pauses the player, the first toggle plays and the second pauses again. The
    // end then carries the resume option, which would restart playback as in the first case if the
    // player still remembered that it had been playing.
    AVAudioSession::sharedInstance()->postInterruption(Type::Began);
    p.player->togglePlayPause();
    p.player->togglePlayPause();
    AVAudioSession::sharedInstance()->postInterruption(Type::Ended, platform::AVAudioSessionInterruptionOptionShouldResume);
    EXPECT_FALSE(p.player->isPlaying());
}

// An ad video as the SDK's audio manager sees it.
class AdVideo : public GADAudioVideoPlayer {
public:
    const std::string& playerID() const override { return id_; }
    // There is no real video to pause, so the block runs at once and gets a resume function that
    // does nothing.
    void momentarilyPauseAndExecuteBlock(std::function<void(std::function<void()>)> block) override {
        block([] {});
    }

private:
    std::string id_ = "ad-video";
};

// A video with sound pauses the radio, a muted one does not, and a user who presses play during
// the video wins. In all three cases the radio plays once the video has stopped.
TEST(AudioPlayerPlayback, YieldsToAnAdVideoWithSoundAndPlaysOnAfterIt) {
    struct Case {
        const char* name;
        bool muted;
        bool userPlaysDuringTheVideo;
        bool playingDuring;
    };
    const Case cases[] = {
        {"video with sound", false, false, false},
        {"muted video", true, false, true},
        {"the user plays the radio over the video", false, true, true},
    };
    const auto& session = AVAudioSession::sharedInstance();
    const auto& manager = GADMobileAds::sharedInstance().audioVideoManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Playing p;
        // Waiting until the stream is ready keeps the start of playback apart from what the video
        // causes.
        ASSERT_TRUE(apptest::pumpUntil([&] { return ready(*p.player); }));
        // The session's journal already holds earlier calls, so only entries from this index on
        // belong to the video.
        const size_t before = session->journal().size();
        auto video = std::make_shared<AdVideo>();
        bool applied = false;
        manager->playerWillChangeState(video, true, c.muted, false, platform::DispatchQueue::main(),
                                       [&] { applied = true; });
        // The radio should play exactly when the video is muted, hence the comparison with
        // c.muted: false for a video with sound, true for a muted one.
        ASSERT_TRUE(apptest::pumpUntil([&] { return applied && p.player->isPlaying() == c.muted; }));
        manager->playerDidChangeState(video, true, c.muted, false);
        // The radio is paused here, so the toggle starts it over the video.
        if (c.userPlaysDuringTheVideo) p.player->togglePlayPause();
        EXPECT_EQ(p.player->isPlaying(), c.playingDuring);
        EXPECT_EQ(p.player->player()->rate(), c.playingDuring ? 1.0f : 0.0f);

        manager->playerDidChangeState(video, false, c.muted, false);
        // Category, activity and playback may already look right before the calls are through, as
        // they can with a muted video. The journal count closes that gap: five calls from the SDK
        // and one from the radio make six.
        ASSERT_TRUE(apptest::pumpUntil([&] {
            return session->category() == platform::AVAudioSessionCategoryPlayback && session->isActive() &&
                   p.player->isPlaying() && session->journal().size() >= before + 6;
        }));
        EXPECT_EQ(p.player->player()->rate(), 1.0f);

        // The SDK's calls come off the main thread, in order; the radio activates the session
        // again from the main thread, once the SDK has deactivated it and given the category back.
        std::vector<std::string> offMain, onMain;
        const auto journal = session->journal();
        for (size_t i = before; i < journal.size(); ++i) {
            (journal[i].onMainThread ? onMain : offMain).push_back(journal[i].call);
            // When the radio's entry appears, at least four SDK calls must stand before it: the
            // video's category and mode, the deactivation and the return to the playback category.
            // The fifth, the mode, is not demanded, because it may come before or after the
            // radio's call.
            if (journal[i].onMainThread) EXPECT_GE(offMain.size(), 4u) << "activated before the category came back";
        }
        // A muted video takes the ambient category, which mixes with other audio; one with sound
        // takes the solo category, which does not.
        const std::string videoCategory = c.muted ? "setCategory:AVAudioSessionCategoryAmbient withOptions:1"
                                                  : "setCategory:AVAudioSessionCategorySoloAmbient withOptions:0";
        EXPECT_EQ(offMain, (std::vector<std::string>{videoCategory, "setMode:AVAudioSessionModeDefault",
                                                     "setActive:NO withOptions:1",
                                                     "setCategory:AVAudioSessionCategoryPlayback withOptions:0",
                                                     "setMode:AVAudioSessionModeDefault"}));
        // The radio activates the session once and leaves category and mode to the SDK, which has
        // already put them back.
        EXPECT_EQ(onMain, std::vector<std::string>{"setActive:YES withOptions:0"});
    }
}

// One player and one video go through all the steps, each starting from the state the last one
// left, so the order of the steps is part of the test.
TEST(AudioPlayerPlayback, PlaysWheneverNoAdVideoWithSoundPlays) {
    const auto& session = AVAudioSession::sharedInstance();
    const auto& manager = GADMobileAds::sharedInstance().audioVideoManager();
    Playing p;
    ASSERT_TRUE(apptest::pumpUntil([&] { return ready(*p.player); }));
    auto video = std::make_shared<AdVideo>();
    struct Step {
        const char* what;
        bool videoPlaying;
        bool videoMuted;
        const char* category;  // the session's once the step has settled
        bool radioPlaying;
    };
    const Step steps[] = {
        {"the video plays with sound", true, false, platform::AVAudioSessionCategorySoloAmbient, false},
        {"the video is muted while it plays", true, true, platform::AVAudioSessionCategoryAmbient, true},
        {"the video gets its sound back", true, false, platform::AVAudioSessionCategorySoloAmbient, false},
        {"the video is muted again", true, true, platform::AVAudioSessionCategoryAmbient, true},
        {"the muted video stops", false, true, platform::AVAudioSessionCategoryPlayback, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        bool applied = false;
        manager->playerWillChangeState(video, step.videoPlaying, step.videoMuted, false, platform::DispatchQueue::main(),
                                       [&] { applied = true; });
        // The change is reported as done only after the manager has called back that it was
        // applied.
        ASSERT_TRUE(apptest::pumpUntil([&] { return applied; }));
        manager->playerDidChangeState(video, step.videoPlaying, step.videoMuted, false);
        // The session and the radio do not settle at the same moment, so the conditions are
        // awaited together. On a timeout the message shows the category that was reached.
        ASSERT_TRUE(apptest::pumpUntil([&] {
            return session->category() == step.category && session->isActive() &&
                   p.player->isPlaying() == step.radioPlaying;
        })) << session->category();
        // A pause or resume still waiting in the queue would otherwise slip past the checks and
        // disturb the next step.
        apptest::drainMainQueue();
        EXPECT_EQ(p.player->isPlaying(), step.radioPlaying);
        EXPECT_EQ(p.player->player()->rate(), step.radioPlaying ? 1.0f : 0.0f);
    }
}

// Only the loss of the old device pauses. A new device or a change of category leaves the player
// as it was, whether playing or paused.
TEST(AudioPlayerPlayback, LosingTheOutputPausesAndNothingElseActs) {
    using Reason = platform::AVAudioSessionRouteChangeReason;
    // The cases share this route, so the reason alone accounts for the different results.
    const platform::AVAudioSessionRouteDescription headphones{{{platform::AVAudioSessionPortHeadphones, "Headphones", "h"}}};
    struct Case {
        const char* name;
        bool startPaused;
        Reason reason;
        bool playingAfter;
    };
    const Case cases[] = {
        {"headphones unplugged while playing", false, Reason::OldDeviceUnavailable, false},
        {"headphones plugged in while playing", false, Reason::NewDeviceAvailable, true},
        {"headphones plugged in while paused", true, Reason::NewDeviceAvailable, false},
        {"category change while playing", false, Reason::CategoryChange, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Playing p(c.startPaused);
        AVAudioSession::sharedInstance()->changeRoute(headphones, c.reason);
        EXPECT_EQ(p.player->isPlaying(), c.playingAfter);
    }
    // Notifications from another thread are handled on the main thread.
    Playing p;
    // The thread has ended before the pumping begins, so the notification has been posted by then;
    // the pause itself shows once the main run loop turns.
    std::thread([&] { AVAudioSession::sharedInstance()->changeRoute(headphones, Reason::OldDeviceUnavailable); }).join();
    ASSERT_TRUE(apptest::pumpUntil([&] { return !p.player->isPlaying(); }));
}

// Each case starts from a playing player, so a notification wrongly taken for an interruption or a
// lost device would show as a pause.
TEST(AudioPlayerPlayback, SessionNotificationsWithoutAUsableTypeOrReasonChangeNothing) {
    using platform::Value;
    struct Case {
        const char* name;
        const char* notification;
        Value::Dictionary userInfo;
    };
    const Case cases[] = {
        {"interruption without a type", platform::AVAudioSessionInterruptionNotification, {}},
        {"interruption type as text", platform::AVAudioSessionInterruptionNotification,
         {{platform::AVAudioSessionInterruptionTypeKey, Value("began")}}},
        {"interruption of an unknown type", platform::AVAudioSessionInterruptionNotification,
         {{platform::AVAudioSessionInterruptionTypeKey, Value(7)}}},
        {"route change without a reason", platform::AVAudioSessionRouteChangeNotification, {}},
        {"route change reason as text", platform::AVAudioSessionRouteChangeNotification,
         {{platform::AVAudioSessionRouteChangeReasonKey, Value("2")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Playing p;
        // The notification is posted by hand because postInterruption and changeRoute take typed
        // values and could not send a missing type or a text. It names the shared session as its
        // sender, as the session's own notifications would.
        platform::NotificationCenter::defaultCenter()->post(c.notification, AVAudioSession::sharedInstance().get(), c.userInfo);
        apptest::drainMainQueue();
        EXPECT_TRUE(p.player->isPlaying());
        EXPECT_EQ(p.player->player()->rate(), 1.0f);
    }
}

// The two cases fail at different times: the missing stream while loading, the other after it has
// begun.
TEST(AudioPlayerPlayback, AStreamThatFailsIsNotShownAsPlaying) {
    struct Case {
        const char* name;
        const char* path;
        std::optional<double> streamLength;
    };
    const Case cases[] = {
        {"missing stream", "/missing-stream", std::nullopt},
        {"stream that drops", "/live", 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StationEnvironment env;
        env.station().setStreamLength(c.streamLength);
        app::ConsoleLineCapture console;
        auto player = apptest::makePlayer(env, env.localConfig());
        player->setupPlayer(env.url(c.path));
        // The player counts as playing as soon as it is set up, before the stream has answered;
        // the failure has to take that back.
        EXPECT_TRUE(player->isPlaying());
        ASSERT_TRUE(apptest::pumpUntil([&] { return !console.linesStartingWith("Failed to load: ").empty(); }));
        EXPECT_FALSE(player->isPlaying());
        // One failure gives one line, even though a broken stream can make itself felt in several
        // ways.
        EXPECT_EQ(console.linesStartingWith("Failed to load: ").size(), 1u);
        // Playing again starts the stream afresh.
        env.station().setStreamLength(std::nullopt);
        // Holding on to the failed item keeps its memory in use, so the new item cannot land at
        // the same address and look equal.
        const auto failedItem = player->playerItem();
        // After a failure the toggle does not resume the dead item; it builds a new one.
        player->togglePlayPause();
        EXPECT_TRUE(player->isPlaying());
        EXPECT_NE(player->playerItem(), failedItem);
    }
}

TEST(AudioPlayerPlayback, EveryStartBuildsAFreshItemAndIgnoresTheOldOnesTitles) {
    Playing p;
    auto firstOutput = p.player->metadataOutput();
    // A weak reference does not keep the item alive, so its expiry below proves that the player
    // let go of it.
    std::weak_ptr<platform::AVPlayerItem> firstItem = p.player->playerItem();
    // Titles are set first, so that the empty texts after the new start show that they were
    // cleared.
    p.player->handleTimedMetadata(apptest::titleGroups("A - B"));
    apptest::drainMainQueue();
    // Pausing first shows that setupPlayer starts playback by itself, whatever the state before
    // it.
    p.player->togglePlayPause();
    EXPECT_FALSE(p.player->isPlaying());

    p.player->setupPlayer(p.env.url("/live"));
    EXPECT_TRUE(p.player->isPlaying());
    EXPECT_EQ(p.player->currentTrack(), "");
    EXPECT_EQ(p.player->currentArtist(), "");
    EXPECT_TRUE(firstItem.expired());
    EXPECT_NE(p.player->metadataOutput(), firstOutput);

    // This plays the part of a title arriving late from the replaced stream. The player tells it
    // by the output it comes from and drops it.
    p.player->metadataOutputDidOutputTimedMetadataGroups(firstOutput, apptest::titleGroups("Old - Title"));
    apptest::drainMainQueue();
    // The queue has been drained, so a title that had been accepted would be visible by now.
    EXPECT_EQ(p.player->currentTrack(), "");
    p.player->metadataOutputDidOutputTimedMetadataGroups(p.player->metadataOutput(), apptest::titleGroups("New - Title"));
    apptest::drainMainQueue();
    // The text is split at " - ": "New - Title" gives the artist "New" and the track "Title".
    EXPECT_EQ(p.player->currentTrack(), "Title");
    EXPECT_EQ(p.player->currentArtist(), "New");
}

// Both ways of ending are covered: stop(), which leaves the player object usable, and the
// destruction of the object itself.
TEST(AudioPlayerPlayback, StopAndTeardownClearNowPlayingAndCommands) {
    Playing p;
    const auto& center = platform::MPNowPlayingInfoCenter::defaultCenter();
    EXPECT_TRUE(center->nowPlayingInfo());
    p.player->stop();
    EXPECT_FALSE(p.player->isPlaying());
    EXPECT_FALSE(p.player->player());
    EXPECT_FALSE(center->nowPlayingInfo());

    // The pending start holds the player for its second; after it, the screen's reference is
    // the last one.
    p.env.clock().advance(1.0);
    ASSERT_TRUE(p.player->player());
    EXPECT_TRUE(center->nowPlayingInfo());
    // The weak reference shows whether the player is really destroyed: a command handler or an
    // observer holding it strongly would keep it alive after the reset.
    std::weak_ptr<app::AudioPlayer> weak = p.player;
    p.player.reset();
    ASSERT_TRUE(weak.expired());
    EXPECT_FALSE(center->nowPlayingInfo());
    // The command centre outlives the player, so the player has to take its handlers out when it
    // goes.
    EXPECT_FALSE(MPRemoteCommandCenter::shared().playCommand().hasTargets());
}

}  // namespace

namespace {

// A stream address that is a URL but not one the player can fetch fails like any stream that
// cannot be loaded: the status line is printed and the player is not shown as playing.
TEST(AudioPlayerPlayback, AStreamAddressOfAnotherSchemeFailsLikeAnyFailedStream) {
    // None of these addresses needs a server behind it; the scheme alone makes the player refuse
    // them.
    for (const std::string url : {"ftp://127.0.0.1/live", "rtsp://127.0.0.1:554/live", "file:///tmp/live.mp3"}) {
        SCOPED_TRACE(url);
        StationEnvironment env;
        auto config = env.localConfig();
        config.streamURL = url;
        app::ConsoleLineCapture console;
        auto player = apptest::makePlayer(env, config);
        env.clock().advance(1.0);
        // Unlike "not a url" in the earlier test, such an address does get a stream player. The
        // failure comes afterwards, through the item.
        ASSERT_TRUE(player->player());
        ASSERT_TRUE(apptest::pumpUntil([&] { return !console.linesStartingWith("Failed to load: ").empty(); }));
        // The line names the address in full, and comparing the whole list also proves that it is
        // printed once.
        EXPECT_EQ(console.linesStartingWith("Failed to load: "), std::vector<std::string>{"Failed to load: Cannot open " + url});
        EXPECT_FALSE(player->isPlaying());
    }
}

}  // namespace

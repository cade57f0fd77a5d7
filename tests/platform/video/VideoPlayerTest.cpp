/*
 * Plays short real videos through the player, its item and its asset, and checks what they report
 * while loading, playing, seeking, failing and being released. Loading, seeking and playing finish
 * later than the calls that start them, so a test starts the work, pumps the main run loop with
 * runUntil until a condition holds, and only then reads the state. Those waits are mostly ASSERTs,
 * because the checks after a timed-out wait would mean nothing. Several tests run the same steps
 * over a file and over the loopback server, so that both routes must give the same results.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "VideoTestSupport.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVURLAsset.h"
#include "platform/video/VideoErrors.h"
#include "tests/platform/system/PrivateSoundServer.h"

namespace {

using namespace platform;
using namespace platform::video;
using videotest::runUntil;

// An item with its player and a record of the item's status changes. The status callback holds
// this object's address, so a Playback has to stay where it was built. Members are destroyed in
// reverse order, so the observation goes before the vector its callback fills.
struct Playback {
    std::shared_ptr<AVPlayerItem> item;
    std::shared_ptr<AVPlayer> player;
    std::vector<int64_t> statuses;
    KeyValueObservation statusObservation;

    explicit Playback(std::shared_ptr<AVURLAsset> asset) {
        item = AVPlayerItem::make(std::move(asset));
        // Observing starts before the player is made, so a status change that comes from attaching
        // the item is recorded too.
        statusObservation = item->observe("status", KeyValueObservingOptions::New, [this](const KeyValueChange& change) {
            statuses.push_back(change.newValue->integerValue());
        });
        player = AVPlayer::make(item);
    }
    explicit Playback(const std::string& url) : Playback(AVURLAsset::make(url)) {}
    // True for a failed item as well as a ready one, so a wait on it ends as soon as loading fails
    // instead of running to its time limit. Callers still have to check which of the two it was.
    bool settled() const { return item->status() != AVPlayerItemStatus::Unknown; }
};

// The path is joined on as it stands, with no percent-escaping, so test video names must not need
// any.
std::string fileURL(const std::string& name) { return "file://" + videotest::videoPath(name); }

TEST(VideoPlayerItem, BecomesReadyWithTheVideosFacts) {
    videotest::VideoServer server;
    // hasAudio decides whether one audio track is expected or none.
    struct Case {
        std::string url;
        bool hasAudio;
    };
    for (const Case& c : {Case{fileURL("red.mp4"), true}, Case{server.url("/green.webm"), false}}) {
        SCOPED_TRACE(c.url);
        Playback p(c.url);
        ASSERT_TRUE(runUntil([&] { return p.settled(); }));
        ASSERT_EQ(p.item->status(), AVPlayerItemStatus::ReadyToPlay);
        // Exactly one notice, with the number of ReadyToPlay: a repeated notice, or a pass through
        // another status on the way, would make the list differ.
        EXPECT_EQ(p.statuses, (std::vector<int64_t>{1}));
        EXPECT_EQ(p.player->status(), AVPlayerStatus::ReadyToPlay);
        // At 30 frames a second, 0.05 s is one and a half frames, so a duration two frames off
        // already fails.
        EXPECT_NEAR(CMTimeGetSeconds(p.item->duration()), 1.0, 0.05);
        EXPECT_EQ(p.item->presentationSize(), (CGSize{160, 120}));
        auto video = p.item->asset()->tracksWithMediaType(AVMediaTypeVideo);
        // An ASSERT, since the next checks index the first track.
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video[0]->naturalSize(), (CGSize{160, 120}));
        EXPECT_NEAR(video[0]->nominalFrameRate(), 30, 0.01);
        EXPECT_EQ(p.item->asset()->tracksWithMediaType(AVMediaTypeAudio).size(), c.hasAudio ? 1u : 0u);
        // A paused item still shows its first picture.
        ASSERT_TRUE(runUntil([&] { return p.item->currentFrame() != nullptr; }));
        EXPECT_EQ(p.item->currentFrame()->width(), 160u);
    }
}

TEST(VideoPlayerItem, FailsForWhatCannotBePlayed) {
    videotest::VideoServer server;
    // The file goes into the test video folder under its own name, apart from "/garbage.mp4",
    // whose bytes the server makes up itself.
    const std::string garbage = videotest::videoPath("garbage-bytes.mp4");
    {
        // The block ends with the file closed, so all the bytes are written out before a case
        // opens it.
        std::FILE* file = std::fopen(garbage.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string bytes(30000, '\x33');
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    struct Case {
        std::string name, url;
        int64_t code;
    };
    // Two causes, each by file and by HTTP: nothing there to read, and bytes that are no video.
    // The expected code follows the cause, not the route, so a 404 counts the same as a missing
    // file.
    const std::vector<Case> cases{
        {"missing file", fileURL("no-such-video.mp4"), AVErrorContentIsUnavailable},
        {"404", server.url("/no-such-video.mp4"), AVErrorContentIsUnavailable},
        {"garbage file", "file://" + garbage, AVErrorFileFormatNotRecognized},
        {"garbage over http", server.url("/garbage.mp4"), AVErrorFileFormatNotRecognized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playback p(c.url);
        // Play is asked for before the outcome is known, so the failure has to take the rate back
        // to 0; without this call the rate check below would pass by itself.
        p.player->play();
        ASSERT_TRUE(runUntil([&] { return p.settled(); }));
        EXPECT_EQ(p.item->status(), AVPlayerItemStatus::Failed);
        // An ASSERT, because the error is dereferenced right after.
        ASSERT_TRUE(p.item->error());
        EXPECT_EQ(p.item->error()->domain(), "AVFoundationErrorDomain");
        EXPECT_EQ(p.item->error()->code(), c.code);
        // A failed item cannot play.
        EXPECT_EQ(p.player->rate(), 0.0f);
        EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::Paused);
        // The failure must reach the asset's own keys, not just the item built on it.
        EXPECT_EQ(p.item->asset()->statusOfValueForKey("duration"), AVKeyValueStatus::Failed);
    }
    std::remove(garbage.c_str());
}

TEST(VideoPlayer, PlaysToTheEndAndSaysSo) {
    videotest::VideoServer server;
    for (const std::string& url : {fileURL("red.mp4"), server.url("/green.webm")}) {
        SCOPED_TRACE(url);
        Playback p(url);
        int ends = 0;
        // Registered for this item alone, so the end of another item would not be counted.
        auto token = NotificationCenter::defaultCenter()->addObserver(
            AVPlayerItemDidPlayToEndTimeNotification, p.item.get(), nullptr, [&](const Notification&) { ++ends; });
        std::vector<float> rates;
        auto rateObservation = p.player->observe("rate", KeyValueObservingOptions::New,
                                                 [&](const KeyValueChange& change) { rates.push_back(float(change.newValue->doubleValue())); });
        p.player->play();
        // Waiting for Playing first proves that the player went through that state; a jump
        // straight to the end would time out here.
        ASSERT_TRUE(runUntil([&] { return p.player->timeControlStatus() == AVPlayerTimeControlStatus::Playing; }));
        ASSERT_TRUE(runUntil([&] { return ends > 0; }));
        EXPECT_EQ(ends, 1);
        // play() gives the 1 and reaching the end gives the 0, with no pause() from the test. Any
        // stall that touched the rate would add entries.
        EXPECT_EQ(rates, (std::vector<float>{1, 0}));
        EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::Paused);
        // The time stays at the end after stopping; it does not go back to zero.
        EXPECT_NEAR(CMTimeGetSeconds(p.player->currentTime()), 1.0, 0.1);
        // The whole video came through: loaded from start to end, nothing left to wait for.
        ASSERT_EQ(p.item->loadedTimeRanges().size(), 1u);
        EXPECT_NEAR(CMTimeGetSeconds(p.item->loadedTimeRanges()[0].start), 0, 1e-9);
        EXPECT_NEAR(CMTimeGetSeconds(p.item->loadedTimeRanges()[0].duration), 1.0, 0.05);
        EXPECT_TRUE(p.item->isPlaybackLikelyToKeepUp());
        EXPECT_FALSE(p.item->isPlaybackBufferEmpty());
        ASSERT_TRUE(p.item->accessLog());
        EXPECT_EQ(p.item->accessLog()->events.size(), 1u);
        // Bytes are counted for the file as well as for the HTTP download; 1000 is just a floor
        // that shows real data was counted.
        EXPECT_GE(p.item->accessLog()->events[0].numberOfBytesTransferred, 1000);
        // The callback writes to a counter local to this pass of the loop, so it is removed before
        // the counter goes out of scope.
        NotificationCenter::defaultCenter()->removeObserver(token);
    }
}

// Nothing here calls play(), so the item has to load and judge its buffer while the rate is 0.
TEST(VideoPlayer, APausedItemWithAllItsBytesIsLikelyToKeepUp) {
    videotest::VideoServer server;
    for (const std::string& url : {fileURL("red.mp4"), server.url("/red.mp4")}) {
        SCOPED_TRACE(url);
        Playback p(url);
        std::vector<bool> likely;
        auto observation = p.item->observe("playbackLikelyToKeepUp", KeyValueObservingOptions::New,
                                           [&](const KeyValueChange& change) { likely.push_back(change.newValue->boolValue()); });
        ASSERT_TRUE(runUntil([&] { return p.item->isPlaybackLikelyToKeepUp(); }));
        EXPECT_EQ(p.item->status(), AVPlayerItemStatus::ReadyToPlay);
        EXPECT_EQ(p.player->rate(), 0.0f);
        // One change to true and no more: a value that flickered while the bytes came in would
        // leave further entries.
        EXPECT_EQ(likely, std::vector<bool>{true});
    }
}

// Both passes meet the same empty buffer and the same refill, and differ only in
// automaticallyWaitsToMinimizeStalling. The waiting player is held and goes on by itself; the
// other stops and stays stopped.
TEST(VideoPlayer, AnEmptyBufferStopsAPlayerThatDoesNotWaitAndHoldsOneThatDoes) {
    for (bool waits : {true, false}) {
        SCOPED_TRACE(waits ? "waits" : "does not wait");
        Playback p(fileURL("red.mp4"));
        p.player->setAutomaticallyWaitsToMinimizeStalling(waits);
        ASSERT_TRUE(runUntil([&] { return p.settled(); }));
        std::vector<std::vector<CMTimeRange>> heard;
        // With the option None the callback takes the ranges from the item instead of the change,
        // so the item must already hold the new ranges when it tells its observers.
        auto observation = p.item->observe("loadedTimeRanges", KeyValueObservingOptions::None,
                                           [&](const KeyValueChange&) { heard.push_back(p.item->loadedTimeRanges()); });
        int ends = 0;
        auto token = NotificationCenter::defaultCenter()->addObserver(
            AVPlayerItemDidPlayToEndTimeNotification, p.item.get(), nullptr, [&](const Notification&) { ++ends; });

        // No loaded ranges, and the last flag marks the buffer as empty. This stands in for a
        // stalled download, which a local file would not give.
        p.item->setBufferStateForTesting({{}, false, true});
        EXPECT_TRUE(p.item->isPlaybackBufferEmpty());
        p.player->play();
        if (waits) {
            // Read straight after play() with no pumping, so the waiting state has to be set
            // within the call.
            EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate);
        } else {
            ASSERT_TRUE(runUntil([&] { return p.player->rate() == 0.0f; }));
            EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::Paused);
            // The rate also falls to 0 when the one-second video ends, so the end count is what
            // tells the two stops apart.
            EXPECT_EQ(ends, 0) << "stopped by the video's end, not by its empty buffer";
        }

        // From 0 to 1/2 s, the first half of the video.
        const std::vector<CMTimeRange> half{CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 2))};
        p.item->setBufferStateForTesting({half, false, false});
        EXPECT_EQ(p.item->loadedTimeRanges(), half);
        ASSERT_FALSE(heard.empty()) << "observers were not told";
        EXPECT_EQ(heard.back(), half);
        EXPECT_FALSE(p.item->isPlaybackBufferEmpty());
        // The refill alone restarts the player that was waiting. The one that stopped had its rate
        // set to 0, so it would need another play(). Nothing is pumped in between, so the change
        // must come from the buffer update itself.
        EXPECT_EQ(p.player->rate(), waits ? 1.0f : 0.0f);
        EXPECT_EQ(p.player->timeControlStatus(),
                  waits ? AVPlayerTimeControlStatus::Playing : AVPlayerTimeControlStatus::Paused);
        NotificationCenter::defaultCenter()->removeObserver(token);
    }
}

TEST(VideoPlayer, SeeksAtNanosecondScaleAndPlaysOnFromThere) {
    Playback p(fileURL("red.mp4"));
    ASSERT_TRUE(runUntil([&] { return p.settled(); }));
    std::vector<bool> results;
    // 600,000,000 units of a billionth of a second are 0.6 s.
    p.player->seekToTime(CMTimeMake(600'000'000, 1'000'000'000), [&](bool finished) { results.push_back(finished); });
    ASSERT_TRUE(runUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, (std::vector<bool>{true}));
    EXPECT_NEAR(CMTimeGetSeconds(p.player->currentTime()), 0.6, 0.05);

    // A seek replaced by the next one does not finish.
    results.clear();
    p.player->seekToTime(CMTimeMakeWithSeconds(0.2, 1'000'000'000), [&](bool finished) { results.push_back(finished); });
    // Issued with no pumping after the first seek, so the first is still pending when this one
    // replaces it. Its callback must still be called, with false, and before the second one's
    // true.
    p.player->seekToTime(CMTimeMakeWithSeconds(0.8, 1'000'000'000), [&](bool finished) { results.push_back(finished); });
    ASSERT_TRUE(runUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_NEAR(CMTimeGetSeconds(p.player->currentTime()), 0.8, 0.05);

    bool ended = false;
    auto token = NotificationCenter::defaultCenter()->addObserver(AVPlayerItemDidPlayToEndTimeNotification, p.item.get(),
                                                                  nullptr, [&](const Notification&) { ended = true; });
    p.player->play();
    ASSERT_TRUE(runUntil([&] { return ended; }));
    // From the end, a seek back and play runs the video again.
    ended = false;
    // No callback is waited for: play() comes right after the seek and must run from the new
    // position, not end again at the old one. The flag is cleared first so that only a new end
    // counts.
    p.player->seekToTime(kCMTimeZero);
    p.player->play();
    ASSERT_TRUE(runUntil([&] { return ended; }));
    NotificationCenter::defaultCenter()->removeObserver(token);
}

// A muted video sends the sound device nothing. On a sound server, whose clock runs only on the
// samples it gets, the picture and the end must still come, however often it is played again
// from a paused seek (as an ad's creative may).
TEST(VideoPlayer, AMutedVideoPlaysToItsEndOnASoundServer) {
    if (!soundtest::soundServerInstalled()) GTEST_SKIP() << "pulseaudio is not installed (scripts/packages.txt lists it)";
    soundtest::PrivateSoundServer server;
    ASSERT_TRUE(server.started());
    // Set up before the Playback, so it is in place when the player is made, and destroyed after
    // it, as locals go in reverse order. The server, declared first, outlives both.
    soundtest::SoundServerAddress address(server.address());
    Playback p(fileURL("red.mp4"));
    p.player->setMuted(true);
    ASSERT_TRUE(runUntil([&] { return p.settled(); }));
    int ends = 0;
    auto token = NotificationCenter::defaultCenter()->addObserver(AVPlayerItemDidPlayToEndTimeNotification, p.item.get(),
                                                                  nullptr, [&](const Notification&) { ++ends; });
    // HasFailure stops the rounds at the first one that fails; otherwise twenty waits of 10 s
    // could follow one another.
    for (int round = 1; round <= 20 && !HasFailure(); ++round) {
        SCOPED_TRACE(round);
        bool sought = false;
        // Starting at 0.6 s leaves about 0.4 s to play, so twenty rounds take roughly 8 s of
        // video. Only the callback's arrival matters here, not its result.
        p.player->seekToTime(CMTimeMakeWithSeconds(0.6, 1'000'000'000), [&](bool) { sought = true; });
        ASSERT_TRUE(runUntil([&] { return sought; }));
        p.player->play();
        // Each round must add exactly one end. A missing one keeps the count short, and a surplus
        // one carries it past the round number, so either way the wait fails.
        EXPECT_TRUE(runUntil([&] { return ends == round; }, 10)) << "stood at " << CMTimeGetSeconds(p.player->currentTime());
    }
    NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST(VideoPlayer, PlaysFasterAtAHigherRate) {
    // From the first look at the moving video to its end, the video's time runs ahead of the
    // machine's: at rate 4 four times, at normal speed no faster. A busy machine that hears the
    // looks or the end late only makes the video seem slower, so half the rate is asked, over a
    // video long enough (4 s, a second at that rate) that such a delay cannot halve it.
    using Clock = std::chrono::steady_clock;
    Playback p(fileURL("red-4s.mp4"));
    // The machine's time and the video's time, taken at the same moment, so that start-up delay
    // falls outside the measured span.
    std::optional<std::pair<Clock::time_point, double>> firstLook;
    std::optional<Clock::time_point> endedAt;
    auto observer = p.player->addPeriodicTimeObserverForInterval(
        CMTimeMake(10'000'000, 1'000'000'000), DispatchQueue::main(), [&](CMTime time) {
            // Looks at time 0 are passed over, since the picture may not be moving yet and waiting
            // would count as slow play.
            if (!firstLook && CMTimeGetSeconds(time) > 0) firstLook.emplace(Clock::now(), CMTimeGetSeconds(time));
        });
    auto token = NotificationCenter::defaultCenter()->addObserver(AVPlayerItemDidPlayToEndTimeNotification, p.item.get(),
                                                                  nullptr, [&](const Notification&) { endedAt = Clock::now(); });
    ASSERT_TRUE(runUntil([&] { return p.settled(); }));
    // Setting a rate above 0 starts playback, so there is no play() here.
    p.player->setRate(4);
    ASSERT_TRUE(runUntil([&] { return endedAt.has_value(); }));
    NotificationCenter::defaultCenter()->removeObserver(token);
    p.player->removeTimeObserver(observer);
    ASSERT_TRUE(firstLook.has_value());
    // If the first look came at 0.1 s, 3.9 s of video remain, which take about 0.98 s at rate 4: a
    // ratio near 4. At normal speed the ratio would be near 1 and fail the limit of 2.
    const double videoSeconds = CMTimeGetSeconds(p.player->currentTime()) - firstLook->second;
    const double machineSeconds = std::chrono::duration<double>(*endedAt - firstLook->first).count();
    // A first look close to the end would leave a span too short to measure a speed from.
    ASSERT_GT(videoSeconds, 0.3) << "first looked at " << firstLook->second << " s";
    EXPECT_GT(videoSeconds / machineSeconds, 2.0) << videoSeconds << " s of video in " << machineSeconds << " s";
}

TEST(VideoPlayer, PeriodicObserversFollowPlayingTimeOnTheirQueue) {
    Playback p(fileURL("red.mp4"));
    auto queue = DispatchQueue::makeSerial("video.test.observer");
    // The callback runs on its own queue while the test reads from the main thread, so both take
    // this lock around the times and the flag.
    std::mutex mutex;
    std::vector<double> times;
    bool onQueue = true;
    auto token = p.player->addPeriodicTimeObserverForInterval(CMTimeMake(250'000'000, 1'000'000'000), queue, [&](CMTime time) {
        std::lock_guard lock(mutex);
        // Once false it stays false, so a single call on the wrong queue is still seen at the end.
        onQueue = onQueue && queue->isCurrent();
        times.push_back(CMTimeGetSeconds(time));
    });
    ASSERT_TRUE(token);
    // An interval of zero is refused with an empty token.
    EXPECT_FALSE(p.player->addPeriodicTimeObserverForInterval(kCMTimeZero, queue, [](CMTime) {}));
    p.player->play();
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard lock(mutex);
        // A one-second video has five quarter-second marks: 0, 0.25, 0.5, 0.75 and 1.
        return times.size() >= 5;
    }));
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard lock(mutex);
        // The last look travels through the other queue and can arrive after the rate has dropped,
        // so both are waited for. At least five times are present by now, so back() has an element
        // to return.
        return p.player->rate() == 0 && times.back() > 0.9;
    }));
    p.player->removeTimeObserver(token);
    // Looks already queued when the observer was removed are let through before counting; one
    // arriving later would spoil the comparison with the final count.
    ASSERT_TRUE(DispatchQueue::waitForWorkersIdle(5));
    const size_t seen = [&] {
        std::lock_guard lock(mutex);
        return times.size();
    }();
    // A jump in time would give a remaining observer something to report, so an unchanged count
    // shows that the removal took effect.
    p.player->seekToTime(kCMTimeZero);
    ASSERT_TRUE(runUntil([&] { return CMTimeGetSeconds(p.player->currentTime()) < 0.1; }));
    ASSERT_TRUE(DispatchQueue::waitForWorkersIdle(5));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(times.size(), seen);
    // In order, at quarter seconds while it played, and the end when it stopped.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i], times[i - 1]);
    EXPECT_NEAR(times.back(), 1.0, 0.1);
}

TEST(VideoPlayer, RateMuteAndVolumeAreObservableAndChecked) {
    Playback p(fileURL("red.mp4"));
    // One list for all three keys, so the order of changes across keys is checked as well.
    std::vector<std::string> changes;
    std::vector<KeyValueObservation> observations;
    for (const char* key : {"rate", "muted", "volume"}) {
        // The key is captured by value because the loop variable changes; the string literal it
        // points to lives as long as the program.
        observations.push_back(p.player->observe(key, KeyValueObservingOptions::New, [&changes, key](const KeyValueChange& change) {
            char text[64];
            std::snprintf(text, sizeof text, "%s=%g", key, change.newValue->doubleValue());
            changes.push_back(text);
        }));
    }
    p.player->setMuted(true);
    p.player->setVolume(0.25f);
    p.player->setVolume(3.0f);   // clamped
    p.player->setVolume(-1.0f);  // clamped
    p.player->setMuted(false);
    p.player->setRate(-2);       // no backwards play
    p.player->play();
    p.player->play();            // unchanged: no second notice
    p.player->pause();
    // Nine calls leave seven entries: 3 is clamped to 1 and -1 to 0, while the negative rate and
    // the second play() leave none. Nothing is pumped, so observers must be told within each call,
    // even though the item is still loading.
    EXPECT_EQ(changes, (std::vector<std::string>{"muted=1", "volume=0.25", "volume=1", "volume=0", "muted=0", "rate=1",
                                                 "rate=0"}));
    EXPECT_EQ(p.player->volume(), 0.0f);
    EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::Paused);
}

TEST(VideoAsset, LoadsItsKeysAsynchronously) {
    auto asset = AVURLAsset::make(fileURL("red.mp4"));
    // Making an asset starts no loading; its keys stay Unknown until they are asked for.
    EXPECT_EQ(asset->statusOfValueForKey("duration"), AVKeyValueStatus::Unknown);
    EXPECT_FALSE(asset->duration().isValid());
    // Atomic, so the count holds whichever thread the completions run on.
    std::atomic<int> completions{0};
    asset->loadValuesAsynchronouslyForKeys({"duration", "tracks"}, [&] { ++completions; });
    // A second load while the first is under way must get its own completion.
    asset->loadValuesAsynchronouslyForKeys({"playable"}, [&] { ++completions; });
    EXPECT_EQ(asset->statusOfValueForKey("tracks"), AVKeyValueStatus::Loading);
    ASSERT_TRUE(runUntil([&] { return completions == 2; }));
    EXPECT_EQ(asset->statusOfValueForKey("duration"), AVKeyValueStatus::Loaded);
    // Not among the keys asked for, yet Failed and not Unknown: the size belongs to a track, not
    // to the asset.
    EXPECT_EQ(asset->statusOfValueForKey("naturalSize"), AVKeyValueStatus::Failed);
    EXPECT_NEAR(CMTimeGetSeconds(asset->duration()), 1.0, 0.05);
    EXPECT_EQ(asset->duration().timescale, 1'000'000'000);
    EXPECT_TRUE(asset->isPlayable());
    // One picture track and one sound track.
    EXPECT_EQ(asset->tracks().size(), 2u);
    // Later loads complete at once.
    asset->loadValuesAsynchronouslyForKeys({"duration"}, [&] { ++completions; });
    ASSERT_TRUE(runUntil([&] { return completions == 3; }));
}

// Releases objects at three points: just after play(), during playback after the item is taken
// away, and while an asset is loading. The test passes if work still scheduled for them does no
// harm.
TEST(VideoPlayer, TearsDownWhilePlayingOrLoading) {
    videotest::VideoServer server;
    for (const std::string& url : {fileURL("red.mp4"), server.url("/green.webm")}) {
        SCOPED_TRACE(url);
        {
            // Released at once, before anything was read.
            Playback p(url);
            p.player->play();
        }
        {
            Playback p(url);
            p.player->play();
            ASSERT_TRUE(runUntil([&] { return p.player->timeControlStatus() == AVPlayerTimeControlStatus::Playing; }));
            // Taking the item away is not a pause, so the player is left waiting for something to
            // play.
            p.player->replaceCurrentItem(nullptr);
            EXPECT_EQ(p.player->timeControlStatus(), AVPlayerTimeControlStatus::WaitingToPlayAtSpecifiedRate);
        }
        {
            auto asset = AVURLAsset::make(url);
            // The asset is released with its load in progress, and the missing completion must be
            // accepted.
            asset->loadValuesAsynchronouslyForKeys({"duration"}, nullptr);
        }
        // What the released objects had scheduled runs and finds them gone.
        ASSERT_TRUE(DispatchQueue::waitForWorkersIdle(5));
        // Pumped after the workers are idle, so that whatever they posted to the main loop is
        // already there to run.
        RunLoop::main().pump();
    }
}

}  // namespace

// Videos played through the SDK's own asset loader: the player's asset has the private "video"
// scheme, and every byte comes from the loader's file-backed ranged downloads of the real URL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "AdsTestEnvironment.h"
#include "VideoPlayerTestSupport.h"
#include "VideoTestSupport.h"
#include "ads/core/cache/GADCacheDirectories.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "ads/video/loader/GADAssetLoadingVideoPlayerItem.h"
#include "ads/video/loader/GADVideoAssetLoader.h"
#include "ads/video/player/GADNetworkVideoPlayerItem.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVURLAsset.h"

namespace {

using platform::Value;
using videotest::FakeAdView;

class AssetLoaderPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        errorEvents.emplace();
    }
    void TearDown() override {
        errorEvents.reset();
        player.reset();
        item.reset();
        adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(1); });
        videotest::settle();
    }

    void makePlayer(const std::string& path, const char* perAd = "{}") {
        auto configuration = GADVideoConfiguration::make(*Value::fromJSON(perAd).value().asDictionary());
        const auto url = *platform::URL::fromString(server.url(path));
        item = GADAssetLoadingVideoPlayerItem::make(url, GADVideoAssetLoader::make(url, nullptr, configuration),
                                                    configuration, false, false);
        player = GADVideoPlayer::make(view, item, view, configuration, GADEventContext::rootContext());
        ASSERT_TRUE(player);
        item->setPlayer(player);
    }

    std::vector<std::string> ranges(const std::string& path) const {
        std::vector<std::string> found;
        for (const auto& request : server.requests())
            if (request.path == path) found.push_back(request.range);
        return found;
    }

    static std::vector<std::string> cacheFiles() {
        std::vector<std::string> names;
        auto directory = GADSDKCacheDirectoryURL(std::string(kGADVideoAssetDirectoryName), nullptr);
        if (!directory) return names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory->path(), error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    videotest::VideoServer server;
    std::shared_ptr<FakeAdView> view = platform::UIView::make<FakeAdView>();
    std::shared_ptr<GADAssetLoadingVideoPlayerItem> item;
    std::shared_ptr<GADVideoPlayer> player;
    std::optional<videotest::ErrorEventRecorder> errorEvents;
};

TEST_F(AssetLoaderPlayback, PlaysToTheEndThroughRangedDownloads) {
    struct Case {
        const char* name;
        const char* video;
        const char* perAd;
        bool playAtOnce;  // before the asset's keys have loaded: the item's pipeline and the probe read together
        std::vector<std::string> events;  // timeupdate aside
        std::vector<std::string> ranges;
    };
    const Case cases[] = {
        {"whole video in one download", "red.mp4", "{}", false, {"canplaythrough", "play", "ended", "pause"}, {"bytes=0-"}},
        // Playing before "canplaythrough" is not reported as "play".
        {"played before it can play through", "red.mp4", "{}", true, {"canplaythrough", "ended", "pause"}, {"bytes=0-"}},
        {"downloads capped at 40000 bytes follow one another", "blue.mp4",
         R"({"videoAssetLoaderMaxContentSizeInBytes": "40000"})", false, {"canplaythrough", "play", "ended", "pause"},
         {"bytes=0-", "bytes=40000-", "bytes=80000-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = platform::UIView::make<FakeAdView>();
        const std::string path = std::string("/") + c.video;
        const size_t asked = ranges(path).size();
        makePlayer(path, c.perAd);
        if (c.playAtOnce) player->playUserInitiated(true);
        ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("canplaythrough"); }));
        if (!c.playAtOnce) player->playUserInitiated(true);
        ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("ended") || view->saw("error"); }, 60));
        std::vector<std::string> events = view->videoEvents();
        std::erase(events, "timeupdate");
        EXPECT_EQ(events, c.events);
        // The asset's probe and the item's pipeline each read from the start.
        std::vector<std::string> firsts;
        const auto all = ranges(path);
        for (auto range = all.begin() + asked; range != all.end(); ++range)
            if (std::ranges::find(firsts, *range) == firsts.end()) firsts.push_back(*range);
        EXPECT_EQ(firsts, c.ranges);
        // The loader keeps the current download's file only.
        EXPECT_EQ(cacheFiles().size(), 1u);
        EXPECT_EQ(item->totalBytes(), static_cast<int64_t>(videotest::videoBytes(c.video).size()));
        EXPECT_EQ(item->MIMEType(), "video/mp4");
        EXPECT_EQ(errorEvents->events(), std::vector<std::string>{});
        player.reset();
        item.reset();
        // Released, the loader's download goes with its file.
        ASSERT_TRUE(adstest::waitUntil([&] { return cacheFiles().empty(); }));
    }
}

TEST_F(AssetLoaderPlayback, AnOffsetInsideTheCachedMainBufferIsServedFromItWithoutARangedDownload) {
    // The creative cache's finished download of the video, in a file of its own.
    const auto bytes = videotest::videoBytes("red.mp4");
    const std::filesystem::path cached = std::filesystem::path(testing::TempDir()) / "cached_red.mp4";
    {
        std::ofstream out(cached, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const auto url = *platform::URL::fromString(server.url("/red.mp4"));
    auto mainBuffer = GADResourceBuffer::makeComplete(platform::URLRequest(url), *platform::URL::fileURLWithPath(cached.string()),
                                                      "video/mp4", static_cast<int64_t>(bytes.size()),
                                                      GADResourceBuffer::FileRemoval::Keep);
    auto configuration = GADVideoConfiguration::make();
    auto loader = GADVideoAssetLoader::make(url, mainBuffer, configuration);
    const size_t asked = server.requests().size();

    for (int64_t offset : {int64_t{0}, int64_t{1000}, static_cast<int64_t>(bytes.size()) - 1}) {
        SCOPED_TRACE(offset);
        platform::Error error;
        auto served = loader->getResourceBuffer(offset, &error);
        ASSERT_TRUE(served);
        EXPECT_EQ(served->buffer.get(), mainBuffer.get());
        EXPECT_EQ(served->startingByteOffset, 0);
    }
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_TRUE(cacheFiles().empty());

    // The creative cache's download still in progress serves what it holds, and is never cancelled.
    const std::filesystem::path partial = std::filesystem::path(testing::TempDir()) / "downloading_red.mp4";
    std::ofstream(partial, std::ios::trunc).close();
    const auto gated = *platform::URL::fromString(server.url("/gated/red.mp4"));
    auto downloading = GADResourceBuffer::make(platform::URLRequest(gated), *platform::URL::fileURLWithPath(partial.string()),
                                               GADResourceBuffer::FileRemoval::RemoveOnDestruction);
    downloading->start();
    server.openGateTo(6000);
    ASSERT_TRUE(adstest::waitUntil([&] { return downloading->bufferedContentSize() == 6000; }));
    auto downloadingLoader = GADVideoAssetLoader::make(gated, downloading, configuration);
    {
        platform::Error error;
        auto served = downloadingLoader->getResourceBuffer(1000, &error);
        ASSERT_TRUE(served);
        EXPECT_EQ(served->buffer.get(), downloading.get());
        downloadingLoader->finishedUsingResourceBuffer(served->buffer);
    }
    server.openGateTo(bytes.size());
    ASSERT_TRUE(adstest::waitUntil([&] { return downloading->completed(); }));
    EXPECT_TRUE(downloading->valid()) << "the cached download is never cancelled";
    EXPECT_EQ(downloading->bufferedContentSize(), bytes.size());
    EXPECT_TRUE(cacheFiles().empty());

    // The item reports the cache it was given.
    auto cachedItem = GADAssetLoadingVideoPlayerItem::make(url, loader, configuration, true, true);
    EXPECT_TRUE(cachedItem->gcacheUsed());
    EXPECT_TRUE(cachedItem->gcacheHit());
    EXPECT_TRUE(cachedItem->gcacheDownloaded());
    EXPECT_EQ(cachedItem->cachedBytes(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(cachedItem->loadedBytes(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(cachedItem->totalBytes(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(cachedItem->MIMEType(), "video/mp4");
    cachedItem.reset();
    std::filesystem::remove(cached);
}

TEST_F(AssetLoaderPlayback, ADownloadLetGoIsNeverHandedOutAgain) {
    const auto url = *platform::URL::fromString(server.url("/gated/blue.mp4"));
    auto loader = GADVideoAssetLoader::make(url, nullptr, GADVideoConfiguration::make());
    platform::Error error;
    auto first = loader->getResourceBuffer(0, &error);
    ASSERT_TRUE(first);
    loader->finishedUsingResourceBuffer(first->buffer);
    auto second = loader->getResourceBuffer(0, &error);
    ASSERT_TRUE(second);
    EXPECT_NE(second->buffer, first->buffer);
    EXPECT_TRUE(second->buffer->valid());
}

// Each ranged download replaces the one before; what the replaced ones held still counts, and the
// item answers with the loader's figures.
TEST_F(AssetLoaderPlayback, ReplacedDownloadsStillCountAndTheLargestLengthIsKept) {
    const auto url = *platform::URL::fromString(server.url("/blue.mp4"));
    auto configuration = GADVideoConfiguration::make(
        *Value::fromJSON(R"({"videoAssetLoaderMaxContentSizeInBytes": "40000"})").value().asDictionary());
    auto loader = GADVideoAssetLoader::make(url, nullptr, configuration);
    item = GADAssetLoadingVideoPlayerItem::make(url, loader, configuration, false, false);
    EXPECT_EQ(item->totalBytes(), -1) << "no length known yet";
    EXPECT_EQ(item->MIMEType(), "UNKNOWN");
    EXPECT_EQ(item->loadedBytes(), 0);

    platform::Error error;
    auto first = loader->getResourceBuffer(0, &error);
    ASSERT_TRUE(first);
    ASSERT_TRUE(adstest::waitUntil([&] { return first->buffer->completed(); }));
    auto second = loader->getResourceBuffer(60000, &error);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->startingByteOffset, 60000);
    ASSERT_TRUE(adstest::waitUntil([&] { return second->buffer->completed(); }));
    EXPECT_EQ(ranges("/blue.mp4"), (std::vector<std::string>{"bytes=0-", "bytes=60000-"}));
    // 40000 bytes of each download; the first one's length is the whole video's.
    EXPECT_EQ(item->loadedBytes(), 80000);
    EXPECT_EQ(item->totalBytes(), 101734);
    EXPECT_EQ(item->MIMEType(), "video/mp4");
}

// How far ahead the item lets its video load: off once the maximum is buffered ahead (after
// "canplaythrough", unless told to ignore it), on again below the minimum or outside the range.
TEST_F(AssetLoaderPlayback, LoadingStopsWithEnoughBufferedAheadAndResumesNearItsEnd) {
    using namespace platform::video;
    struct Step {
        const char* name;
        double start, end;  // the loaded range, seconds; the video stands at 0
        bool canPlayThrough;
        bool loading;
    };
    struct Case {
        const char* name;
        const char* perAd;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"after canplaythrough",
         R"({"minBufferMs": "2000", "maxBufferMs": "4000"})",
         {{"the maximum ahead before canplaythrough", 0, 5, false, true},
          {"the maximum ahead", 0, 4.5, true, false},
          {"between the two", 0, 3, true, false},
          {"below the minimum", 0, 1.5, true, true},
          {"between the two again", 0, 3, true, true},
          {"exactly the maximum", 0, 4, true, false},
          {"the video stands before the range", 0.5, 3.5, true, true}}},
        {"told to ignore canplaythrough",
         R"({"minBufferMs": "2000", "maxBufferMs": "4000", "videoBufferShouldIgnoreCanPlayThrough": "1"})",
         {{"the maximum ahead before canplaythrough", 0, 5, false, false},
          {"below the minimum", 0, 1, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view = platform::UIView::make<FakeAdView>();
        makePlayer("/red.mp4", c.perAd);
        ASSERT_TRUE(item->loadingEnabled());
        // The buffer states below are the test's; the duration that "canplaythrough" needs comes
        // from the real file, probed while loading is still on.
        ASSERT_TRUE(adstest::waitUntil([&] { return item->playerItem()->duration().isValid(); }));
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.name);
            auto at = [](double seconds) { return CMTimeMakeWithSeconds(seconds, kCMTimeNanosecondScale); };
            // Not likely to keep up: no "canplaythrough" until the test says so.
            item->playerItem()->setBufferStateForTesting(
                {{CMTimeRangeMake(at(step.start), at(step.end - step.start))}, step.canPlayThrough, false});
            if (step.canPlayThrough) ASSERT_TRUE(adstest::waitUntil([&] { return player->hasPostedCanPlayThrough(); }));
            ASSERT_EQ(player->hasPostedCanPlayThrough(), step.canPlayThrough);
            ASSERT_TRUE(adstest::waitUntil([&] { return platform::DispatchQueue::waitForWorkersIdle(1); }));
            videotest::settle();
            // A change seen before "canplaythrough" is seen again after it.
            item->playerItem()->setBufferStateForTesting(
                {{CMTimeRangeMake(at(step.start), at(step.end - step.start - 0.001))}, step.canPlayThrough, false});
            videotest::settle();
            EXPECT_EQ(item->loadingEnabled(), step.loading);
        }
        player.reset();
        item.reset();
    }
}

// The item's passes run when a request arrives, when its refresh timer starts and at each tick
// of the virtual clock.
class AssetLoaderTicking : public AssetLoaderPlayback {
protected:
    void tick() { clock->advance(0.1); }

    platform::VirtualClock::Scope clock;
};

// How far the current download may run ahead follows the time played: the bytes of the time
// played since its window opened and of the maximum buffered ahead, at the video's data rate.
// Playback moves on by seeks past the bytes let out, so that it stands where the test says.
TEST_F(AssetLoaderTicking, TheDownloadStopsAtTheBytesOfTheTimePlayedAndOfTheMaximumAhead) {
    using namespace platform::video;
    const char* kSetting = "enable_asset_loading_video_plaer_item_max_buffer_in_bytes";
    struct Case {
        const char* name;
        const char* perAd;
        bool settingOn;
        uint64_t stop;  // bytes of the download when it stops
    };
    // blue.mp4: 101734 bytes in 10.031 s, 81135.68 bits a second. The window opens at 2 s; at 3 s,
    // with 3 s at most ahead, the cap is (1 + 3) x 81135.68 / 8 = 40567 bytes.
    // A download that will hold the bytes is waited for, however slow.
    const Case cases[] = {
        {"the time played and the maximum ahead",
         R"({"maxBufferMs": "3000", "videoAssetLoaderMaxContentSizeInBytes": "90000", "videoAssetLoaderMaxDownloadWaitTimeMs": "1000000000"})",
         true, 40567},
        {"no more than the loader's limit while the setting is on",
         R"({"maxBufferMs": "3000", "videoAssetLoaderMaxContentSizeInBytes": "30000", "videoAssetLoaderMaxDownloadWaitTimeMs": "1000000000"})",
         true, 30000},
        {"past the loader's limit while the setting is off",
         R"({"maxBufferMs": "3000", "videoAssetLoaderMaxContentSizeInBytes": "30000", "videoAssetLoaderMaxDownloadWaitTimeMs": "1000000000"})",
         false, 40567},
    };
    // The sizes of the downloads that ended without an error, in order. Which download serves the
    // video when is the item's affair (it lets one go whenever no request waits); a cap is a
    // number of bytes of whichever download it is set on.
    std::mutex mutex;
    std::vector<uint64_t> ended;
    GADObserverCollection observers;
    observers.addObserverForName(kGADResourceBufferCompletedNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& notification) {
                                     auto buffer = std::dynamic_pointer_cast<GADResourceBuffer>(notification.object);
                                     if (!buffer || notification.userInfo.count("error")) return;
                                     std::lock_guard lock(mutex);
                                     ended.push_back(buffer->bufferedContentSize());
                                 });
    const auto& settings = GADSettings::sharedInstance();
    const bool before = settings->boolForKey(kSetting);
    const bool concurrentBefore = settings->boolForKey("multi_av_assets");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->addEntriesFromDictionary({{kSetting, c.settingOn}, {"multi_av_assets", true}});
        // Enough for the first frame, short of 2 s of the video.
        server.openGateTo(22000);
        view = platform::UIView::make<FakeAdView>();
        makePlayer("/gated/blue.mp4", c.perAd);
        // The passes that bring the video to its first frame come as often as they are due.
        clock->setFastForward(true);
        ASSERT_TRUE(adstest::waitUntil([&] { return item->playerItem()->status() == AVPlayerItemStatus::ReadyToPlay; }));
        clock->setFastForward(false);
        // A request of the last bytes waits beside the video's throughout, so that the item never
        // finds none waiting (when a seek replaces the video's) and lets its download go.
        auto last = AVAssetResourceLoadingRequest::make(
            platform::URLRequest(*platform::URL::fromString("video://127.0.0.1/gated/blue.mp4")), false, 101700, 34,
            false, {});
        item->playerItem()->asset()->resourceLoader()->submit(last);
        // Seeks to times whose bytes are held back leave the video standing there.
        item->playerItem()->seekToTime(CMTimeMakeWithSeconds(2, kCMTimeNanosecondScale));
        // The window opens once the current download (whichever it is) has shown a speed.
        const int64_t loaded = item->loadedBytes();
        server.openGateTo(22500);
        ASSERT_TRUE(adstest::waitUntil([&] { return item->loadedBytes() == loaded + 500; }));
        tick();
        item->playerItem()->seekToTime(CMTimeMakeWithSeconds(3, kCMTimeNanosecondScale));
        tick();
        {
            std::lock_guard lock(mutex);
            ended.clear();
        }
        server.openGateTo(videotest::videoBytes("blue.mp4").size());
        ASSERT_TRUE(adstest::waitUntil([&] {
            std::lock_guard lock(mutex);
            return !ended.empty();
        }));
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(ended.front(), c.stop);
        }
        player.reset();
        item.reset();
    }
    settings->addEntriesFromDictionary({{kSetting, before}, {"multi_av_assets", concurrentBefore}});
}

// Requests made by the test, not by a pipeline: the item serves them on its passes.
class AssetLoaderRequests : public AssetLoaderTicking {
protected:
    struct Answer {
        std::mutex mutex;
        size_t received = 0;
        bool finished = false;
        std::optional<platform::Error> error;
        std::string type;
        int64_t length = 0;
        bool byteRanges = false;
    };
    struct Asked {
        std::shared_ptr<platform::video::AVAssetResourceLoadingRequest> request;
        std::shared_ptr<Answer> answer;
        size_t received() const {
            std::lock_guard lock(answer->mutex);
            return answer->received;
        }
        bool finished() const {
            std::lock_guard lock(answer->mutex);
            return answer->finished;
        }
        std::optional<platform::Error> error() const {
            std::lock_guard lock(answer->mutex);
            return answer->error;
        }
    };

    // An item for `path` kept alive by a player of another video, so that no pipeline asks
    // beside the test.
    void makeItem(const std::string& path, const char* perAd, bool concurrent = false) {
        auto configuration = GADVideoConfiguration::make(*Value::fromJSON(perAd).value().asDictionary());
        const auto url = *platform::URL::fromString(server.url(path));
        const auto& settings = GADSettings::sharedInstance();
        const bool before = settings->boolForKey("multi_av_assets");
        settings->addEntriesFromDictionary({{"multi_av_assets", concurrent}});
        loader = GADVideoAssetLoader::make(url, nullptr, configuration);
        item = GADAssetLoadingVideoPlayerItem::make(url, loader, configuration, false, false);
        settings->addEntriesFromDictionary({{"multi_av_assets", before}});
        player = GADVideoPlayer::make(
            view, std::make_shared<GADNetworkVideoPlayerItem>(*platform::URL::fromString(server.url("/red.mp4"))), view,
            configuration, GADEventContext::rootContext());
        ASSERT_TRUE(player);
        item->setPlayer(player);
        clock->advance(0);
    }
    // With `pass` off the request only reaches the item: its pass runs at the next request's.
    Asked ask(const std::string& path, int64_t offset, int64_t length, bool contentInformation = false,
              bool pass = true) {
        auto answer = std::make_shared<Answer>();
        platform::video::AVAssetResourceLoadingRequest::Receiver receiver;
        receiver.data = [answer](const uint8_t*, size_t size) {
            std::lock_guard lock(answer->mutex);
            answer->received += size;
        };
        receiver.finished = [answer](const std::optional<platform::Error>& error) {
            std::lock_guard lock(answer->mutex);
            answer->finished = true;
            answer->error = error;
        };
        receiver.contentInformation = [answer](const std::string& type, int64_t length, bool byteRanges) {
            std::lock_guard lock(answer->mutex);
            answer->type = type;
            answer->length = length;
            answer->byteRanges = byteRanges;
        };
        auto request = platform::video::AVAssetResourceLoadingRequest::make(
            platform::URLRequest(*platform::URL::fromString("video://127.0.0.1" + path)), contentInformation, offset,
            length, false, std::move(receiver));
        item->playerItem()->asset()->resourceLoader()->submit(request);
        if (pass) clock->advance(0);
        return {request, answer};
    }
    std::shared_ptr<GADVideoAssetLoader> loader;
};

TEST_F(AssetLoaderRequests, ServingFollowsTheChunkSizeAndPausesAfterTooMuchWithoutPlaybackMoving) {
    struct Case {
        const char* name;
        const char* perAd;
        // Bytes of a 3500-byte request received once it arrived, then after each tick.
        std::vector<size_t> received;
    };
    const Case cases[] = {
        {"chunks of 1000 bytes, the first two at once", R"({"videoAssetMaxLoadableChunkSizeInBytes": "1000"})",
         {2000, 3000, 3500, 3500}},
        {"no chunk limit", R"({"videoAssetMaxLoadableChunkSizeInBytes": "-1"})", {3500, 3500}},
        {"a pause once more than 1500 bytes went out",
         R"({"videoAssetMaxLoadableChunkSizeInBytes": "1000", "assetLoadingPlayerItemNoBufferUpdateMaxContentSize": "1500"})",
         {2000, 2000, 2000}},
        {"a pause once more than 2500 bytes went out",
         R"({"videoAssetMaxLoadableChunkSizeInBytes": "1000", "assetLoadingPlayerItemNoBufferUpdateMaxContentSize": "2500"})",
         {2000, 3000, 3000, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeItem("/blue.mp4", c.perAd);
        // The first request starts the download; it is answered once the whole video is in.
        Asked first = ask("/blue.mp4", 0, 1, true);
        ASSERT_TRUE(adstest::waitUntil([&] { return loader->loadedBytes() == 101734; }));
        tick();
        ASSERT_TRUE(first.finished());
        EXPECT_FALSE(first.error());
        {
            std::lock_guard lock(first.answer->mutex);
            EXPECT_EQ(first.answer->type, "public.mpeg-4");
            EXPECT_EQ(first.answer->length, 101734);
            EXPECT_TRUE(first.answer->byteRanges);
        }
        tick();  // nothing waits: the timer stops

        Asked asked = ask("/blue.mp4", 0, 3500);
        std::vector<size_t> received{asked.received()};
        while (received.size() < c.received.size()) {
            tick();
            received.push_back(asked.received());
        }
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(asked.finished(), received.back() == 3500);
        player.reset();
        item.reset();
        loader.reset();
    }
}

TEST_F(AssetLoaderRequests, ConcurrentRequestsAreServedTogetherWhenTheSettingAllowsThem) {
    makeItem("/gated/blue.mp4", "{}", true);
    // Both wait at the first pass, which serves the lowest offset first: one download from 0
    // serves both.
    Asked second = ask("/gated/blue.mp4", 1000, 100, false, false);
    Asked first = ask("/gated/blue.mp4", 0, 100);
    EXPECT_FALSE(second.finished()) << "a new request does not end the one before";
    server.openGateTo(101734);
    ASSERT_TRUE(adstest::waitUntil([&] { return loader->loadedBytes() == 101734; }));
    tick();
    for (const Asked* asked : {&first, &second}) {
        EXPECT_TRUE(asked->finished());
        EXPECT_FALSE(asked->error());
        EXPECT_EQ(asked->received(), 100u);
    }
    EXPECT_EQ(ranges("/gated/blue.mp4"), std::vector<std::string>{"bytes=0-"});
}

TEST_F(AssetLoaderRequests, ACancelledRequestIsForgottenAndItsDownloadLetGo) {
    makeItem("/gated/blue.mp4", "{}");
    Asked cancelled = ask("/gated/blue.mp4", 0, 100);
    ASSERT_TRUE(adstest::waitUntil([&] { return ranges("/gated/blue.mp4").size() == 1; }));
    item->playerItem()->asset()->resourceLoader()->cancel(cancelled.request);
    clock->advance(0);
    // Nothing waits any more: the timer stops and the download is let go.
    tick();
    Asked next = ask("/gated/blue.mp4", 0, 100);
    ASSERT_TRUE(adstest::waitUntil([&] { return ranges("/gated/blue.mp4").size() == 2; }, 20))
        << "the next request starts a download of its own";
    EXPECT_EQ(ranges("/gated/blue.mp4"), (std::vector<std::string>{"bytes=0-", "bytes=0-"}));
    server.openGateTo(101734);
    ASSERT_TRUE(adstest::waitUntil([&] { return loader->loadedBytes() >= 100; }));
    tick();
    EXPECT_TRUE(next.finished());
    EXPECT_EQ(next.received(), 100u);
}

// A process of its own, so that its first loader is the first of the process.
TEST(AssetLoaderFirstUse, TheFirstLoaderOfAProcessEmptiesTheFolderOfEarlierRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto directory = GADSDKCacheDirectoryURL(std::string(kGADVideoAssetDirectoryName), nullptr);
            if (!directory) std::exit(2);
            const std::filesystem::path leftOver = std::filesystem::path(directory->path()) / "video_asset_3.cache";
            std::ofstream(leftOver) << "from an earlier run";
            if (!std::filesystem::exists(leftOver)) std::exit(3);
            const auto url = *platform::URL::fromString("http://127.0.0.1:9/red.mp4");
            auto loader = GADVideoAssetLoader::make(url, nullptr, GADVideoConfiguration::make());
            std::exit(std::filesystem::exists(leftOver) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

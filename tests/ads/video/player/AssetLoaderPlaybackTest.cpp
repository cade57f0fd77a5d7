// Videos played through the SDK's own asset loader: the player's asset has the private "video"
// scheme, and every byte comes from the loader's file-backed ranged downloads of the real URL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AdsTestEnvironment.h"
#include "VideoPlayerTestSupport.h"
#include "VideoTestSupport.h"
#include "ads/core/cache/GADCacheDirectories.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "ads/video/loader/GADAssetLoadingVideoPlayerItem.h"
#include "ads/video/loader/GADVideoAssetLoader.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "platform/core/DispatchQueue.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVPlayerItem.h"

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
        ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("canplaythrough"); }, 30));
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
        loader->finishedUsingResourceBuffer(served->buffer);
        EXPECT_TRUE(mainBuffer->valid()) << "the cached download is never cancelled";
    }
    EXPECT_EQ(server.requests().size(), asked);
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

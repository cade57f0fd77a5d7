// Videos played through the SDK's own asset loader: the player's asset has the private "video"
// scheme, and every byte comes from the loader's file-backed ranged downloads of the real URL.
#include <gtest/gtest.h>

#include <filesystem>

#include "AdsTestEnvironment.h"
#include "VideoPlayerTestSupport.h"
#include "VideoTestSupport.h"
#include "ads/core/cache/GADCacheDirectories.h"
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
        GADSetErrorEventObserverForTesting([this](const std::string& message) { errorEvents.push_back(message); });
    }
    void TearDown() override {
        GADSetErrorEventObserverForTesting(nullptr);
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
    std::vector<std::string> errorEvents;
};

TEST_F(AssetLoaderPlayback, PlaysToTheEndFromOneRangedDownload) {
    makePlayer("/red.mp4");
    ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("canplaythrough"); }, 30));
    player->playUserInitiated(true);
    ASSERT_TRUE(adstest::waitUntil([&] { return view->saw("ended"); }, 30));
    std::vector<std::string> events = view->videoEvents();
    std::erase(events, "timeupdate");
    EXPECT_EQ(events, (std::vector<std::string>{"canplaythrough", "play", "ended", "pause"}));
    EXPECT_TRUE(view->saw("timeupdate"));
    EXPECT_EQ(ranges("/red.mp4"), std::vector<std::string>{"bytes=0-"});
    EXPECT_EQ(item->totalBytes(), static_cast<int64_t>(videotest::videoBytes("red.mp4").size()));
    EXPECT_EQ(item->MIMEType(), "video/mp4");
    EXPECT_EQ(errorEvents, std::vector<std::string>{});
}

}  // namespace

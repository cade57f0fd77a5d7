#pragma once
// The item source of a video whose bytes the SDK serves itself: the item's asset has the private
// scheme "video", so the platform asks this object for every byte, and it answers from the asset
// loader's file-backed downloads (the creative cache's, a precache's, or ranged ones). It bounds
// how far ahead it downloads: loading pauses once enough media lies ahead of the playback
// position (after "canplaythrough", unless told otherwise) and resumes when playback nears the
// end of what is buffered; the current download's byte cap follows the time played.
//
// Contract: the platform's requests, their serving and the item's counters run on the item's
// lock queue (the resource loader's delegate queue); the buffer window and the refresh timer on
// the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ads/video/player/GADAVPlayerItemProvider.h"
#include "platform/core/DispatchQueue.h"
#include "platform/video/AVAssetResourceLoader.h"
#include "platform/video/AVPlayer.h"

class GADKeyValueObserverController;
class GADResourceBuffer;
class GADVideoAssetLoader;
class GADVideoConfiguration;
class GADVideoPlayer;
namespace platform {
class Timer;
}

inline constexpr const char* kGADAssetLoadingURLScheme = "video";

class GADAssetLoadingVideoPlayerItem : public GADAVPlayerItemProvider,
                                       public platform::video::AVAssetResourceLoaderDelegate,
                                       public std::enable_shared_from_this<GADAssetLoadingVideoPlayerItem> {
public:
    static std::shared_ptr<GADAssetLoadingVideoPlayerItem> make(const platform::URL& videoURL,
                                                                std::shared_ptr<GADVideoAssetLoader> assetLoader,
                                                                std::shared_ptr<GADVideoConfiguration> configuration,
                                                                bool gcacheUsed, bool gcacheHit);
    ~GADAssetLoadingVideoPlayerItem() override;

    void setPlayer(const std::shared_ptr<GADVideoPlayer>& player);

    std::optional<platform::URL> videoURL() const override { return videoURL_; }
    std::shared_ptr<platform::video::AVPlayerItem> playerItem() const override { return playerItem_; }
    bool gcacheUsed() const override { return gcacheUsed_; }
    bool gcacheHit() const override { return gcacheHit_; }
    bool gcacheDownloaded() const override { return gcacheDownloaded_; }
    int64_t totalBytes() const override;
    int64_t cachedBytes() const override { return cachedBytes_; }
    int64_t loadedBytes() const override;
    std::string MIMEType() const override;

    bool shouldWaitForLoadingOfRequestedResource(
        platform::video::AVAssetResourceLoader& loader,
        const std::shared_ptr<platform::video::AVAssetResourceLoadingRequest>& request) override;
    void didCancelLoadingRequest(platform::video::AVAssetResourceLoader& loader,
                                 const std::shared_ptr<platform::video::AVAssetResourceLoadingRequest>& request) override;

    // Main thread (tests and diagnostics).
    bool loadingEnabled() const { return loadingEnabled_; }

private:
    using Request = std::shared_ptr<platform::video::AVAssetResourceLoadingRequest>;
    enum class Answer { Done, Wait, Failed };

    GADAssetLoadingVideoPlayerItem(platform::URL videoURL, std::shared_ptr<GADVideoAssetLoader> assetLoader,
                                   std::shared_ptr<GADVideoConfiguration> configuration, bool gcacheUsed, bool gcacheHit);
    void setUp();
    void loadPlayerItemData();
    void handlePlayerItemUpdates();
    void startTimer();
    void stopTimer();
    // Lock queue.
    void processLoadingRequests();
    bool prepareForLoadingByteOffset(int64_t offset);
    Answer loadContentInformation(const Request& request, std::optional<platform::Error>& error);
    Answer loadDataRequest(const Request& request, std::optional<platform::Error>& error);
    void updateByteCap();

    const platform::URL videoURL_;
    const std::shared_ptr<GADVideoAssetLoader> assetLoader_;
    const std::shared_ptr<GADVideoConfiguration> videoConfiguration_;
    const bool allowConcurrentAssetResourceLoadingRequests_;
    const std::shared_ptr<platform::DispatchQueue> lockQueue_;
    const bool gcacheUsed_, gcacheHit_, gcacheDownloaded_;
    const int64_t cachedBytes_;
    std::shared_ptr<platform::video::AVPlayerItem> playerItem_;

    // Main thread.
    std::shared_ptr<platform::Timer> playerItemCheckSourceTimer_;
    bool loadingEnabled_ = true;
    std::unique_ptr<GADKeyValueObserverController> keyValueObserverController_;

    // Lock queue.
    std::vector<Request> loadingRequests_;
    std::shared_ptr<GADResourceBuffer> resourceBuffer_;
    int64_t resourceBufferStartingByteOffset_ = 0;
    std::weak_ptr<GADVideoPlayer> player_;
    platform::video::AVPlayerTimeObserverToken playbackProgressObserver_;
    float videoBitRateInBitsPerSecond_ = 0;
    double playerItemCachingStartTimeInterval_ = 0;
    double playerItemCurrentTimeInterval_ = 0;
    int64_t loadedContentSizeWithNoBufferUpdate_ = 0;
    int64_t numberOfFailedResourceBuffer_ = 0;
};

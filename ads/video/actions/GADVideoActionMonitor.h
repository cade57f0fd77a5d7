#pragma once
// The SDK's side of a creative's native video: it receives the creative's "video" actions
// ("new", "src", "play", "volume", ...) for one creative web view, makes the player and its view
// for each source (the precached file, the creative cache, or the network), places, shows,
// rotates and colours that view behind the creative's content, and passes the commands on. The
// player answers the creative itself. Action parameters are read as the creative names them, or
// in lower case.
//
// Main thread only: actions arrive on the main operation queue; the deferred insertion of a
// player view and the gcache completion come back on the main queue, and only the latest of each
// is used.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/util/Geometry.h"

class GADAVPlayerItemProvider;
class GADEventContext;
class GADAdVideoController;
class GADPrecacheMonitor;
class GADVideoConfiguration;
class GADVideoPlayer;
class GADVideoPlayerView;
namespace platform {
class UIView;
}

inline constexpr const char* kGADVideoActionPrefix = "com.zivire.ad.action.received.video.";

class GADVideoActionMonitor : public std::enable_shared_from_this<GADVideoActionMonitor> {
public:
    // `webAdView` runs the page's functions and gives the event context; `messageSource` posts
    // the actions (usually the web ad view itself).
    static std::shared_ptr<GADVideoActionMonitor> make(const std::shared_ptr<platform::UIView>& videoContainerView,
                                                       const std::shared_ptr<platform::UIView>& webAdView,
                                                       const std::shared_ptr<platform::Object>& messageSource,
                                                       const std::shared_ptr<platform::Object>& visibilityMessageSource,
                                                       std::shared_ptr<GADAdVideoController> videoController);
    ~GADVideoActionMonitor();

    const std::shared_ptr<GADVideoPlayer>& videoPlayer() const { return videoPlayer_; }
    const std::shared_ptr<GADVideoPlayerView>& playerView() const { return playerView_; }
    const std::shared_ptr<GADPrecacheMonitor>& precacheMonitor() const { return precacheMonitor_; }
    const std::shared_ptr<GADVideoConfiguration>& videoConfiguration() const { return videoConfiguration_; }

private:
    GADVideoActionMonitor(const std::shared_ptr<platform::UIView>& videoContainerView,
                          const std::shared_ptr<platform::UIView>& webAdView,
                          const std::shared_ptr<platform::Object>& visibilityMessageSource,
                          std::shared_ptr<GADAdVideoController> videoController);
    void registerObservers(const std::shared_ptr<platform::Object>& messageSource);

    void createNewVideo(const platform::Value::Dictionary& parameters);
    void positionVideo(const platform::Value::Dictionary& parameters);
    void setVideoSource(const platform::Value::Dictionary& parameters);
    void loadControl(const platform::Value::Dictionary& parameters);
    void playVideo(const platform::Value::Dictionary& parameters);
    void pauseVideo(const platform::Value::Dictionary& parameters);
    void setVolume(const platform::Value::Dictionary& parameters);
    void setMute(const platform::Value::Dictionary& parameters);
    void seekToTime(const platform::Value::Dictionary& parameters);
    void skipVideo();
    void showVideo();
    void hideVideo();
    void rotateVideo(const platform::Value::Dictionary& parameters);
    void updateBackground(const platform::Value::Dictionary& parameters);
    void updatePlayerBackground(const platform::Value::Dictionary& parameters);

    void loadPrecachedFileURL(const platform::URL& fileURL);
    void loadGCacheVideoURL(const platform::URL& url, const std::string& queryID, int64_t periodicReportIntervalMs);
    void loadNetworkVideoURL(const platform::URL& url);
    void loadVideoFromVideoPlayerItemProvider(std::shared_ptr<GADAVPlayerItemProvider> provider);
    void createVideoPlayerView();
    void applyCachedFrame();
    std::shared_ptr<GADEventContext> eventContext() const;

    std::weak_ptr<platform::UIView> videoContainerView_;
    std::weak_ptr<platform::UIView> webAdView_;
    std::weak_ptr<platform::Object> visibilityMessageSource_;
    GADObserverCollection observers_;
    std::shared_ptr<GADVideoPlayer> videoPlayer_;
    std::shared_ptr<GADVideoPlayerView> playerView_;
    platform::CGRect cachedPlayerFrame_ = platform::CGRectZero;
    std::optional<platform::UIColor> cachedPlayerBackgroundColor_;
    std::shared_ptr<GADAVPlayerItemProvider> playerItemProvider_;
    std::shared_ptr<GADPrecacheMonitor> precacheMonitor_;
    int64_t gcacheLoadRequestIdentifier_ = 0;
    std::shared_ptr<GADVideoConfiguration> videoConfiguration_;
    std::shared_ptr<GADVideoConfiguration> gcacheVideoConfiguration_;
    int64_t renderingIdentifier_ = 0;
    std::optional<float> cachedVolume_;
    std::optional<bool> cachedMuted_;
    const std::shared_ptr<GADAdVideoController> videoController_;
};

/*
 * Turns the video actions of an ad's web page, which arrive as notifications on the main queue,
 * into calls on a native player and its view. A "src" action picks a loading route by the kind of
 * URL, and each route that finds something to play ends in loadVideoFromVideoPlayerItemProvider,
 * which builds the player and a fresh view for it. Frame, volume, mute and player background are
 * cached, since the page may send them before there is a player or view. The container and the web
 * view are held weakly, and two counters let late asynchronous work notice that newer work of its
 * kind has replaced it.
 */
#include "ads/video/actions/GADVideoActionMonitor.h"

#include <numbers>

#include "ads/core/cache/GADGCache.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/mraid/GADMRAIDParameters.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/render/views/GADColors.h"
#include "ads/video/config/GADVideoConfiguration.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "ads/video/loader/GADAssetLoadingVideoPlayerItem.h"
#include "ads/video/loader/GADVideoAssetLoader.h"
#include "ads/video/player/GADNetworkVideoPlayerItem.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "ads/video/player/GADVideoPlayerView.h"
#include "ads/video/precache/GADPrecacheMonitor.h"
#include "platform/ui/animation/CATransaction.h"

using platform::Value;

namespace {

// Converts the page's degrees for the transform: 90 degrees become about 1.571 radians.
constexpr double kRadiansPerDegree = std::numbers::pi / 180;
constexpr int64_t kVideoPlaybackStateEnded = 4;

std::string lowercased(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Set-up takes two steps because registerObservers calls shared_from_this, which works only once a
// shared_ptr owns the object. It can't be done in the constructor.
std::shared_ptr<GADVideoActionMonitor> GADVideoActionMonitor::make(
    const std::shared_ptr<platform::UIView>& videoContainerView, const std::shared_ptr<platform::UIView>& webAdView,
    const std::shared_ptr<platform::Object>& messageSource,
    const std::shared_ptr<platform::Object>& visibilityMessageSource,
    std::shared_ptr<GADAdVideoController> videoController) {
    std::shared_ptr<GADVideoActionMonitor> monitor(
        new GADVideoActionMonitor(videoContainerView, webAdView, visibilityMessageSource, std::move(videoController)));
    monitor->precacheMonitor_ =
        GADPrecacheMonitor::make(std::dynamic_pointer_cast<GADJavascriptEvaluating>(webAdView), messageSource);
    // Comes last, so that no "src" action can arrive before precacheMonitor_ is set.
    monitor->registerObservers(messageSource);
    return monitor;
}

// There are two configurations. videoConfiguration_ starts with defaults and is replaced by each
// "new" action, while gcacheVideoConfiguration_ is read from the settings here. The page's
// parameters therefore do not change how gcache videos are loaded, though their player still gets
// videoConfiguration_.
GADVideoActionMonitor::GADVideoActionMonitor(const std::shared_ptr<platform::UIView>& videoContainerView,
                                             const std::shared_ptr<platform::UIView>& webAdView,
                                             const std::shared_ptr<platform::Object>& visibilityMessageSource,
                                             std::shared_ptr<GADAdVideoController> videoController)
    : videoContainerView_(videoContainerView),
      webAdView_(webAdView),
      visibilityMessageSource_(visibilityMessageSource),
      videoConfiguration_(GADVideoConfiguration::make()),
      gcacheVideoConfiguration_(
          GADVideoConfiguration::make(GADSettings::sharedInstance()->dictionaryForKey("gcache_video_configuration"))),
      videoController_(std::move(videoController)) {}

GADVideoActionMonitor::~GADVideoActionMonitor() {
    // Something else may still hold the player after the monitor is gone, so it is paused here and
    // does not play on without anyone to control it.
    if (videoPlayer_) videoPlayer_->pauseUserInitiated(false);
}

void GADVideoActionMonitor::registerObservers(const std::shared_ptr<platform::Object>& messageSource) {
    using Handler = void (GADVideoActionMonitor::*)(const Value::Dictionary&);
    // The observers belong to the monitor, so a strong reference in their closures would form a
    // cycle and the destructor would never run.
    std::weak_ptr<GADVideoActionMonitor> weak = shared_from_this();
    // Ties one action name to a closure. The notification's name is the common prefix plus the
    // action, and only notifications from this message source are heard, so other ads' videos are
    // not affected.
    auto observe = [&](const char* action, std::function<void(GADVideoActionMonitor&, const Value::Dictionary*)> run) {
        observers_.addObserverForName(std::string(kGADVideoActionPrefix) + action, messageSource,
                                      platform::OperationQueue::mainQueue(), [weak, run](const GADNotification& n) {
                                          auto strong = weak.lock();
                                          if (!strong) return;
                                          auto found = n.userInfo.find(kGADActionParametersKey);
                                          // Missing parameters and parameters of another type both
                                          // reach the closure as null; the two wrappers below
                                          // decide what that means.
                                          run(*strong, found == n.userInfo.end() ? nullptr : found->second.asDictionary());
                                      });
    };
    // Handlers that need a parameters dictionary run only with one.
    auto withParameters = [](Handler handler) {
        return [handler](GADVideoActionMonitor& monitor, const Value::Dictionary* parameters) {
            if (parameters) (monitor.*handler)(*parameters);
        };
    };
    // Handlers that take whatever came (nothing reads as an empty dictionary).
    auto withAnything = [](Handler handler) {
        return [handler](GADVideoActionMonitor& monitor, const Value::Dictionary* parameters) {
            (monitor.*handler)(parameters ? *parameters : Value::Dictionary{});
        };
    };
    observe("new", withParameters(&GADVideoActionMonitor::createNewVideo));
    observe("position", withParameters(&GADVideoActionMonitor::positionVideo));
    observe("src", withParameters(&GADVideoActionMonitor::setVideoSource));
    observe("loadControl", withAnything(&GADVideoActionMonitor::loadControl));
    observe("play", withAnything(&GADVideoActionMonitor::playVideo));
    observe("pause", withParameters(&GADVideoActionMonitor::pauseVideo));
    observe("volume", withParameters(&GADVideoActionMonitor::setVolume));
    observe("muted", withParameters(&GADVideoActionMonitor::setMute));
    observe("currentTime", withParameters(&GADVideoActionMonitor::seekToTime));
    // These three actions ignore their parameters, so they run whether or not any were sent.
    observe("skip", [](GADVideoActionMonitor& m, const Value::Dictionary*) { m.skipVideo(); });
    observe("show", [](GADVideoActionMonitor& m, const Value::Dictionary*) { m.showVideo(); });
    observe("hide", [](GADVideoActionMonitor& m, const Value::Dictionary*) { m.hideVideo(); });
    observe("rotation", withParameters(&GADVideoActionMonitor::rotateVideo));
    observe("background", withParameters(&GADVideoActionMonitor::updateBackground));
    observe("playerBackground", withParameters(&GADVideoActionMonitor::updatePlayerBackground));
}

std::shared_ptr<GADEventContext> GADVideoActionMonitor::eventContext() const {
    return GADEventContextForObject(webAdView_.lock());
}

// MARK: Actions.

void GADVideoActionMonitor::createNewVideo(const Value::Dictionary& parameters) {
    // "new" carries the position as well. Without a full rectangle it resets the cached frame, so
    // the next video fills its container.
    positionVideo(parameters);
    videoConfiguration_ = GADVideoConfiguration::make(parameters);
    // The player is dropped at once, but the earlier view stays until createVideoPlayerView
    // replaces it. The cached values are cleared so that the former video's volume, mute and
    // colour do not carry over to the next one.
    videoPlayer_.reset();
    cachedVolume_.reset();
    cachedMuted_.reset();
    cachedPlayerBackgroundColor_.reset();
}

void GADVideoActionMonitor::positionVideo(const Value::Dictionary& parameters) {
    const Value* x = GADMRAIDParameterValue(&parameters, "x");
    const Value* y = GADMRAIDParameterValue(&parameters, "y");
    const Value* w = GADMRAIDParameterValue(&parameters, "w");
    const Value* h = GADMRAIDParameterValue(&parameters, "h");
    // All four values are needed. If one is missing, as with x 10, y 20, w 300 and no h, the frame
    // becomes the zero rect, which applyCachedFrame reads as "fill the container".
    cachedPlayerFrame_ = x && y && w && h ? platform::CGRectMake(x->doubleValue(), y->doubleValue(), w->doubleValue(),
                                                                  h->doubleValue())
                                          : platform::CGRectZero;
    applyCachedFrame();
}

void GADVideoActionMonitor::applyCachedFrame() {
    // Nothing is lost without a view: the frame stays cached, and createVideoPlayerView applies it
    // once the new view is in place.
    if (!playerView_) return;
    playerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (platform::CGRectEqualToRect(cachedPlayerFrame_, platform::CGRectZero)) {
        // A view that is not in a container yet has no bounds to take, so only the resizing mask
        // is set. This function runs again after the insertion to set the frame.
        if (auto superview = playerView_->superview()) playerView_->setFrame(superview->bounds());
        playerView_->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                         platform::UIViewAutoresizingFlexibleHeight);
    } else {
        playerView_->setFrame(cachedPlayerFrame_);
        // A frame given by the page is fixed. Clearing the mask undoes an earlier fill, which
        // would otherwise keep stretching the view with its container.
        playerView_->setAutoresizingMask(platform::UIViewAutoresizingNone);
    }
}

void GADVideoActionMonitor::setVideoSource(const Value::Dictionary& parameters) {
    std::optional<platform::URL> url = GADURLWithString(GADMRAIDParameterString(&parameters, "src"));
    // A missing or unreadable address leaves the current video as it is.
    if (!url) return;
    // URL schemes are not case-sensitive, so "GCACHE" must match as well.
    const std::string scheme = lowercased(url->scheme().value_or(""));
    if (url->isFileURL()) {
        loadPrecachedFileURL(*url);
    } else if (scheme == "gcache") {
        const Value::Dictionary userInfo = eventContext()->userInfo();
        auto zid = userInfo.find("zid");
        // The query ID comes from the ad's event context, not from the page's parameters, and is
        // empty when it is absent or not text.
        const std::string queryID = zid != userInfo.end() && zid->second.isString() ? *zid->second.asString() : "";
        const Value* interval = GADMRAIDParameterValue(&parameters, "periodicReportIntervalMs");
        // -1 is passed on when the page gave no interval.
        loadGCacheVideoURL(*url, queryID, interval ? interval->integerValue() : -1);
    } else {
        loadNetworkVideoURL(*url);
    }
}

void GADVideoActionMonitor::loadControl(const Value::Dictionary& parameters) {
    // Updates the present configuration in place, whereas "new" puts another one in its stead.
    videoConfiguration_->updateDynamicConfigurationWithDictionary(parameters);
}

void GADVideoActionMonitor::playVideo(const Value::Dictionary& parameters) {
    // A play action without a player is dropped, not remembered. The page has to send it after the
    // source has produced a player; for a gcache address that happens only when the cache has
    // answered.
    if (videoPlayer_) videoPlayer_->playUserInitiated(GADMRAIDParameterBool(&parameters, "user_initiated"));
}

void GADVideoActionMonitor::pauseVideo(const Value::Dictionary& parameters) {
    if (videoPlayer_) videoPlayer_->pauseUserInitiated(GADMRAIDParameterBool(&parameters, "user_initiated"));
}

void GADVideoActionMonitor::setVolume(const Value::Dictionary& parameters) {
    const Value* volume = GADMRAIDParameterValue(&parameters, "volume");
    if (!volume) return;
    // Cached before it is applied, so a volume sent ahead of "src" reaches the player when it is
    // made. It also carries over to later sources until "new" clears it.
    cachedVolume_ = volume->floatValue();
    if (videoPlayer_) videoPlayer_->setVolume(*cachedVolume_, GADMRAIDParameterBool(&parameters, "user_initiated"));
}

void GADVideoActionMonitor::setMute(const Value::Dictionary& parameters) {
    const Value* muted = GADMRAIDParameterValue(&parameters, "muted");
    if (!muted) return;
    // Kept for later players in the same way as the volume.
    cachedMuted_ = muted->boolValue();
    if (videoPlayer_) videoPlayer_->setMuted(*cachedMuted_, GADMRAIDParameterBool(&parameters, "user_initiated"));
}

void GADVideoActionMonitor::seekToTime(const Value::Dictionary& parameters) {
    const Value* time = GADMRAIDParameterValue(&parameters, "time");
    // The position is not cached, so a seek that comes before the player has no effect.
    if (time && videoPlayer_) videoPlayer_->seekToTime(time->doubleValue());
}

void GADVideoActionMonitor::skipVideo() {
    // The player is not touched here. The controller is told that playback has ended, and without
    // a controller nothing happens.
    if (videoController_) videoController_->setVideoPlaybackState(kVideoPlaybackStateEnded);
}

void GADVideoActionMonitor::showVideo() {
    // Acts on the present view only; neither showing nor hiding is remembered for a view made
    // later.
    if (playerView_) playerView_->setHidden(false);
}

void GADVideoActionMonitor::hideVideo() {
    if (playerView_) playerView_->setHidden(true);
}

void GADVideoActionMonitor::rotateVideo(const Value::Dictionary& parameters) {
    if (!playerView_) return;
    const double angle = GADMRAIDParameterDouble(&parameters, "degrees", 0) * kRadiansPerDegree;
    // The transaction with a duration of 0 makes the turn immediate, where a layer change could
    // otherwise animate.
    platform::CATransaction::begin();
    platform::CATransaction::setAnimationDuration(0);
    // Starts from the identity and not from the current transform, so angles are absolute: sending
    // 90 twice leaves the view at 90 degrees, and 0 sets it upright.
    playerView_->setTransform(platform::CGAffineTransformRotate(platform::CGAffineTransformIdentity, angle));
    platform::CATransaction::commit();
    if (auto container = videoContainerView_.lock()) container->setNeedsLayout();
}

void GADVideoActionMonitor::updateBackground(const Value::Dictionary& parameters) {
    std::optional<std::string> text = GADMRAIDParameterString(&parameters, "color");
    std::optional<platform::UIColor> color = text ? GADColorFromHexString(*text) : std::nullopt;
    // A missing colour and an unreadable one end the same way: an error is logged and the old
    // background stays.
    if (!color) {
        GADLogErrorEventWithFormat(eventContext(), "Error parsing hexadecimal color value %@.", text.value_or(""));
        return;
    }
    // This colours the container around the video; the player view has a colour of its own, set
    // below. It is not cached, so it is lost if the container is gone.
    if (auto container = videoContainerView_.lock()) container->layer()->setBackgroundColor(color->cgColor());
}

void GADVideoActionMonitor::updatePlayerBackground(const Value::Dictionary& parameters) {
    std::optional<std::string> text = GADMRAIDParameterString(&parameters, "color");
    if (!text) {
        GADLogErrorEventWithFormat(eventContext(), "No hexadecimal color value passed in.");
        return;
    }
    std::optional<platform::UIColor> color = GADColorFromHexString(*text);
    if (!color) {
        GADLogErrorEventWithFormat(eventContext(), "Error parsing hexadecimal color value %@.", *text);
        return;
    }
    // Cached because each source gets a new view, which createVideoPlayerView then colours. The
    // assignment comes after both checks, so a bad value does not displace an earlier good one.
    cachedPlayerBackgroundColor_ = color;
    if (playerView_) playerView_->setBackgroundColor(color);
}

// MARK: Sources.

void GADVideoActionMonitor::loadPrecachedFileURL(const platform::URL& fileURL) {
    // A file plays only if the precache monitor knows it as one of its downloads; the path alone
    // is not enough.
    auto buffer = precacheMonitor_->resourceBufferForFileSource(fileURL);
    if (!buffer || !buffer->request().url()) {
        GADLogErrorEventWithFormat(eventContext(), "Can't load video from no precached file. File URL: %@",
                                   fileURL.absoluteString());
        loadNetworkVideoURL(fileURL);
        return;
    }
    // The player item is made for the address in the buffer's request, not for the local path the
    // page named.
    const platform::URL sourceURL = *buffer->request().url();
    auto loader = GADVideoAssetLoader::make(sourceURL, buffer, videoConfiguration_);
    loadVideoFromVideoPlayerItemProvider(
        GADAssetLoadingVideoPlayerItem::make(sourceURL, loader, videoConfiguration_, false, false));
}

void GADVideoActionMonitor::loadGCacheVideoURL(const platform::URL& url, const std::string& queryID,
                                               int64_t periodicReportIntervalMs) {
    // Numbers the cache requests so that only the latest one takes effect. If request 1 answers
    // after request 2 was made, it finds 2 in the counter and stops, and the older video can't
    // replace the newer.
    const int64_t request = ++gcacheLoadRequestIdentifier_;
    std::weak_ptr<GADVideoActionMonitor> weak = shared_from_this();
    GADGCache::sharedInstance()->loadGCacheURL(
        url, platform::DispatchQueue::main(), GADGCacheContext{queryID, periodicReportIntervalMs},
        [weak, request, url](const GADGCacheResult& result) {
            auto strong = weak.lock();
            if (!strong || request != strong->gcacheLoadRequestIdentifier_) return;
            // When the cache can't deliver, the video is loaded from the network address derived
            // from the gcache URL. If none can be derived, nothing is loaded.
            if (!result.fileURL || result.error) {
                if (auto network = GADURLFromGCacheURL(url)) strong->loadNetworkVideoURL(*network);
                return;
            }
            const platform::URL resolved = result.gcacheURL;
            auto buffer = result.resourceBuffer;
            // A result without a buffer still names a file, which is wrapped as a complete
            // resource. Keep leaves that file on disk when the buffer goes, so the cache can serve
            // it again.
            if (!buffer) {
                buffer = GADResourceBuffer::makeComplete(platform::URLRequest(resolved), *result.fileURL,
                                                         result.contentType.value_or(""), result.contentLength,
                                                         GADResourceBuffer::FileRemoval::Keep);
            }
            auto loader = GADVideoAssetLoader::make(resolved, buffer, strong->gcacheVideoConfiguration_);
            // The last argument passes on whether the cache already had the video.
            strong->loadVideoFromVideoPlayerItemProvider(GADAssetLoadingVideoPlayerItem::make(
                resolved, loader, strong->gcacheVideoConfiguration_, true, result.isHit));
        });
}

// Only network addresses are fetched: a creative must not make the SDK read local files it does
// not own (a file URL that is no precached download ends here).
void GADVideoActionMonitor::loadNetworkVideoURL(const platform::URL& url) {
    if (!url.hasHTTPScheme()) return;
    std::shared_ptr<GADAVPlayerItemProvider> item;
    // With advance buffering control the bytes come through the SDK's own asset loader, which gets
    // a null buffer because there is no earlier download to hand it. Otherwise a plain network
    // item is used.
    if (videoConfiguration_->enableAdvanceBufferingControl()) {
        item = GADAssetLoadingVideoPlayerItem::make(url, GADVideoAssetLoader::make(url, nullptr, videoConfiguration_),
                                                    videoConfiguration_, false, false);
    } else {
        item = std::make_shared<GADNetworkVideoPlayerItem>(url);
    }
    playerItemProvider_ = item;
    loadVideoFromVideoPlayerItemProvider(item);
}

void GADVideoActionMonitor::loadVideoFromVideoPlayerItemProvider(std::shared_ptr<GADAVPlayerItemProvider> provider) {
    auto webAdView = webAdView_.lock();
    videoPlayer_ = GADVideoPlayer::make(webAdView, provider, visibilityMessageSource_.lock(), videoConfiguration_,
                                        eventContext());
    // If no player could be made, the member is left null and later play, pause and seek actions
    // do nothing. The earlier view is not replaced.
    if (!videoPlayer_) return;
    // The cached settings are applied before the view is built. They are marked as not
    // user-initiated, since this replays them and no tap is behind it.
    if (cachedMuted_) videoPlayer_->setMuted(*cachedMuted_, false);
    if (cachedVolume_) videoPlayer_->setVolume(*cachedVolume_, false);
    // The item had to exist before the player could be made from it, so the link back to the
    // player can be set only now.
    if (auto assetLoading = std::dynamic_pointer_cast<GADAssetLoadingVideoPlayerItem>(provider))
        assetLoading->setPlayer(videoPlayer_);
    createVideoPlayerView();
}

void GADVideoActionMonitor::createVideoPlayerView() {
    // The old view goes at once, while its successor is inserted later, on a following turn of the
    // main queue.
    if (playerView_) playerView_->removeFromSuperview();
    playerView_ = platform::UIView::make<GADVideoPlayerView>(cachedPlayerFrame_);
    playerView_->setUpWithPlayer(videoPlayer_);
    // After the set-up, which clears the background for the player's layer.
    if (cachedPlayerBackgroundColor_) playerView_->setBackgroundColor(cachedPlayerBackgroundColor_);
    // Two sources loaded in quick succession queue two blocks. The first then finds 2 where it
    // holds 1 and stops, so only the block for the newest view goes on to insert and lay it out.
    const int64_t rendering = ++renderingIdentifier_;
    std::weak_ptr<GADVideoActionMonitor> weak = shared_from_this();
    platform::DispatchQueue::main()->async([weak, rendering] {
        auto strong = weak.lock();
        if (!strong || rendering != strong->renderingIdentifier_) return;
        auto container = strong->videoContainerView_.lock();
        // The container may have gone away before the block runs; then there is nowhere to put the
        // view.
        if (!container) return;
        // Index 0 places the video behind the container's other subviews, so content laid over it
        // stays visible.
        container->insertSubviewAtIndex(strong->playerView_, 0);
        // Only now does the view have a superview, so a zero cached frame can be turned into the
        // container's bounds.
        strong->applyCachedFrame();
        // Lays the container out right away, without waiting for the next layout pass.
        container->layoutIfNeeded();
    });
}

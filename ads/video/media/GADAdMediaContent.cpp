/*
 * Loads the page that plays a native ad's video and tracks the video size from notifications. A
 * load hops to the main queue, registers its completion through beginLoad, creates the web ad
 * view, subscribes to that view's notifications and then loads the support URL. The page's script
 * notice triggers renderVideoDictionary, while the two player notices overwrite
 * intrinsicVideoSize_. Failures after beginLoad go through the base class, by pageDidLoadWithError
 * or finishLoadingWithError, and not to the completion directly.
 */
#include "ads/video/media/GADAdMediaContent.h"

#include <cstdlib>
#include <string>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/native/media/GADRenderNativeVideo.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/URL.h"

using namespace platform;

namespace {

constexpr int64_t kInvalidVideoConfigurationError = 18;

// The platform's size text, "{width, height}"; zero for anything else.
CGSize sizeFromString(const std::string& text) {
    // Each search starts where the last one matched, so the three positions are in order and the
    // substring lengths cannot go negative. For "{640, 360}" they are 0, 4 and 9, which gives
    // "640" and " 360"; strtod skips the leading space. A part that holds no number reads as 0 by
    // itself.
    const auto open = text.find('{');
    const auto comma = text.find(',', open == std::string::npos ? 0 : open);
    const auto close = text.find('}', comma == std::string::npos ? 0 : comma);
    if (open == std::string::npos || comma == std::string::npos || close == std::string::npos) return CGSizeZero;
    const std::string width = text.substr(open + 1, comma - open - 1);
    const std::string height = text.substr(comma + 1, close - comma - 1);
    return CGSizeMake(std::strtod(width.c_str(), nullptr), std::strtod(height.c_str(), nullptr));
}

}  // namespace

std::shared_ptr<GADAdMediaContent> GADAdMediaContent::make(const std::shared_ptr<GADInternalNativeAd>& ad,
                                                           Value::Dictionary adConfiguration) {
    return std::shared_ptr<GADAdMediaContent>(new GADAdMediaContent(ad, std::move(adConfiguration)));
}

GADAdMediaContent::GADAdMediaContent(const std::shared_ptr<GADInternalNativeAd>& ad, Value::Dictionary adConfiguration)
    : GADWebMediaContent(ad, std::move(adConfiguration)) {
    // The this-> is needed: the parameter of the same name hides the accessor and has already been
    // moved from. A "video" entry of another type leaves videoConfiguration_ empty, which the load
    // checks later.
    if (const Value* video = GADObjectForKeyOfClass(&this->adConfiguration(), "video", Value::Type::Dictionary)) {
        videoConfiguration_ = *video;
    }
}

double GADAdMediaContent::aspectRatio() const {
    // The cast lets this const getter call videoController(). The result is 0 while there is no
    // controller.
    auto controller = const_cast<GADAdMediaContent*>(this)->videoController();
    return controller ? controller->aspectRatio() : 0;
}

void GADAdMediaContent::loadVideoWithCompletionHandler(Completion completion) {
    // The weak reference keeps a queued load from prolonging the content's life. If the content is
    // gone when the block runs, nothing is loaded and the completion is not called.
    std::weak_ptr<GADAdMediaContent> weakSelf = std::static_pointer_cast<GADAdMediaContent>(shared_from_this());
    DispatchQueue::main()->async([weakSelf, completion = std::move(completion)]() mutable {
        auto self = weakSelf.lock();
        if (!self) return;
        // Checked before beginLoad, so the completion is still held here and is called directly.
        // Past this point it has been moved away, and errors must end the load through the base
        // class.
        if (!self->videoConfiguration_) {
            if (completion) {
                completion(GADInternalErrorWithCode(kInvalidVideoConfigurationError, "Invalid video configuration."),
                           nullptr);
            }
            return;
        }
        self->beginLoad(std::move(completion));
        self->createAndLoadAdView();
    });
}

void GADAdMediaContent::createAndLoadAdView() {
    auto url = URL::fromString(GADSettings::sharedInstance()->stringForKey("native_ad_video_support_url"));
    // The view has to exist before addObservers, which uses it as the sender to listen to. The URL
    // is therefore judged only after both steps.
    if (!createAdView(CGRectZero, Value::Dictionary{{"media_content", Value(int64_t(1))}}, false)) return;
    // Subscribing comes before loading: a script notice posted before the observer exists would be
    // missed, and the page would never be given its video dictionary.
    addObservers();
    if (!url) {
        pageDidLoadWithError(GADInternalErrorWithCode(GADInternalErrorGeneral, "Invalid video support URL."));
        return;
    }
    std::weak_ptr<GADAdMediaContent> weakSelf = std::static_pointer_cast<GADAdMediaContent>(shared_from_this());
    adView()->loadURL(*url, [weakSelf](std::optional<Error> error) {
        if (auto self = weakSelf.lock()) self->pageDidLoadWithError(error);
    });
}

void GADAdMediaContent::addObservers() {
    std::weak_ptr<GADAdMediaContent> weakSelf = std::static_pointer_cast<GADAdMediaContent>(shared_from_this());
    const auto& queue = OperationQueue::mainQueue();
    // Passing adView() as the object limits these observers to this ad's own view, so another ad's
    // page or player cannot change this content. The main queue keeps the field writes on the main
    // thread.
    observers_.addObserverForName("com.zivire.ad.action.received.jsLoaded", adView(), queue,
                                  [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->renderVideoDictionary();
                                  });
    observers_.addObserverForName(kGADVideoPlayerCanPlayThroughNotification, adView(), queue,
                                  [weakSelf](const GADNotification& notification) {
                                      auto self = weakSelf.lock();
                                      if (!self) return;
                                      // A missing key counts as 0, so a notice with only a
                                      // videoWidth of 1280 stores 1280 by 0.
                                      self->intrinsicVideoSize_ = CGSizeMake(
                                          GADDoubleForKey(&notification.userInfo.dictionary(), "videoWidth", 0),
                                          GADDoubleForKey(&notification.userInfo.dictionary(), "videoHeight", 0));
                                  });
    observers_.addObserverForName(kGADVideoPlayerMetadataAvailableNotification, adView(), queue,
                                  [weakSelf](const GADNotification& notification) {
                                      auto self = weakSelf.lock();
                                      if (!self) return;
                                      const Value* text = GADObjectForKeyOfClass(&notification.userInfo.dictionary(),
                                                                                 "videoSize", Value::Type::String);
                                      // The latest notice wins: a missing or malformed text resets
                                      // the size to zero even if the other notice had set one.
                                      self->intrinsicVideoSize_ = text ? sizeFromString(text->stringValue()) : CGSizeZero;
                                  });
}

void GADAdMediaContent::renderVideoDictionary() {
    // The method is public, so it can be called before a view has been created; it then does
    // nothing. When sending succeeds, the load is not ended here.
    if (!adView()) return;
    if (auto error = GADRenderNativeVideo(*adView(), videoConfiguration_)) finishLoadingWithError(error);
}

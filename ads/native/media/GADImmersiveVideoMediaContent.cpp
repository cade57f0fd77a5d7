/*
 * Gets a video's source URL by running the player page in a web view that is never put on screen.
 * Loading creates the view, observes it and then loads the page; the page's jsLoaded action
 * triggers the hand-over of the video dictionary, and its video.src action brings the answer. Each
 * step that fails and the final answer go through finishLoadingWithSourceURLString, which empties
 * the stored completion. The steps run on the main thread, so that completion and the web view
 * need no lock.
 */
#include "ads/native/media/GADImmersiveVideoMediaContent.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/native/media/GADRenderNativeVideo.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewConfiguration.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/URL.h"

using namespace platform;

GADImmersiveVideoMediaContent::GADImmersiveVideoMediaContent(Value::Dictionary adConfiguration,
                                                             std::shared_ptr<GADEventContext> eventContext)
    : adConfiguration_(std::move(adConfiguration)), eventContext_(std::move(eventContext)) {
    // Without a "video" entry this stays empty, and the load goes on until the page's script is
    // ready; GADRenderNativeVideo then turns the gap into an error.
    if (auto video = adConfiguration_.find("video"); video != adConfiguration_.end()) videoConfiguration_ = video->second;
}

GADImmersiveVideoMediaContent::~GADImmersiveVideoMediaContent() {
    // The last owner may be a block on another queue; the page's view still ends on the main thread.
    if (DispatchQueue::isMainThread() || !nativeVideoJSAdView_) return;
    // Moving the view into the block empties the member, so the destructor, on whatever thread it
    // runs, no longer holds a reference to release. The block drops its own on the main thread.
    DispatchQueue::main()->async([view = std::move(nativeVideoJSAdView_)]() mutable { view.reset(); });
}

void GADImmersiveVideoMediaContent::loadNativeVideoJS(Completion completion) {
    std::weak_ptr<GADImmersiveVideoMediaContent> weakSelf =
        std::static_pointer_cast<GADImmersiveVideoMediaContent>(shared_from_this());
    // The block holds the content weakly: if the content is gone by the time it runs, nothing
    // loads and the completion is not called.
    GADRunOnMainThread([weakSelf, completion = std::move(completion)]() mutable {
        auto self = weakSelf.lock();
        if (!self) return;
        // One completion is held at a time, so a second load replaces a completion that is still
        // waiting.
        self->completionHandler_ = std::move(completion);
        self->startLoad();
    });
}

void GADImmersiveVideoMediaContent::startLoad() {
    const auto& settings = GADSettings::sharedInstance();
    auto url = URL::fromString(settings->stringForKey("native_ad_video_support_url"));
    if (!url) {
        // A setting that gives no URL ends the load here, before any web view is made.
        finishLoadingWithSourceURLString(
            std::nullopt, GADInternalErrorWithCode(GADInternalErrorGeneral,
                                                   "Invalid video support URL when loading immersive video media content."));
        return;
    }
    GADWebViewConfiguration configuration(settings->dictionaryForKey("native_media_wv_config"));
    configuration.setCollectDynamicContentSize(false);
    configuration.setScrollEnabled(false);
    nativeVideoJSAdView_ = GADWebAdView::make(CGRectZero, configuration, eventContext_);
    // The observers go in before the load starts; a jsLoaded action posted before them would be
    // missed and the video dictionary never sent.
    addObservers();
    std::weak_ptr<GADImmersiveVideoMediaContent> weakSelf =
        std::static_pointer_cast<GADImmersiveVideoMediaContent>(shared_from_this());
    // Success is ignored here because a loaded page is not yet an answer: the completion waits for
    // video.src. An error is passed to the main thread, where the completion handler is kept.
    nativeVideoJSAdView_->loadURL(*url, [weakSelf](std::optional<Error> error) {
        if (!error) return;
        GADRunOnMainThread([weakSelf, error] {
            if (auto self = weakSelf.lock()) self->finishLoadingWithSourceURLString(std::nullopt, error);
        });
    });
}

void GADImmersiveVideoMediaContent::addObservers() {
    std::weak_ptr<GADImmersiveVideoMediaContent> weakSelf =
        std::static_pointer_cast<GADImmersiveVideoMediaContent>(shared_from_this());
    // Both observers are tied to this content's own web view, so the same actions from another
    // ad's page do not reach it.
    observers_.addObserverForName("com.zivire.ad.action.received.jsLoaded", nativeVideoJSAdView_,
                                  OperationQueue::mainQueue(), [weakSelf](const GADNotification&) {
                                      if (auto self = weakSelf.lock()) self->renderVideoDictionary();
                                  });
    observers_.addObserverForName("com.zivire.ad.action.received.video.src", nativeVideoJSAdView_,
                                  OperationQueue::mainQueue(), [weakSelf](const GADNotification& n) {
                                      if (auto self = weakSelf.lock()) self->videoSourceRaruObserved(n);
                                  });
}

void GADImmersiveVideoMediaContent::renderVideoDictionary() {
    if (!nativeVideoJSAdView_) return;
    // No error means just that the script was sent. The completion stays pending until the page
    // answers.
    if (auto error = GADRenderNativeVideo(*nativeVideoJSAdView_, videoConfiguration_)) {
        finishLoadingWithSourceURLString(std::nullopt, error);
    }
}

void GADImmersiveVideoMediaContent::videoSourceRaruObserved(const GADNotification& notification) {
    // The source sits two levels down in the user info: {"parameters": {"src": "clip.mp4"}} yields
    // "clip.mp4". If either level is absent or of another type, source is null and the load ends
    // with an error.
    const Value* parameters =
        GADObjectForKeyOfClass(&notification.userInfo.dictionary(), "parameters", Value::Type::Dictionary);
    const Value* source = parameters ? GADObjectForKeyOfClass(parameters->asDictionary(), "src", Value::Type::String) : nullptr;
    if (!source) {
        finishLoadingWithSourceURLString(std::nullopt,
                                         GADInternalErrorWithCode(GADInternalErrorGeneral, "Nil video source URL string."));
        return;
    }
    finishLoadingWithSourceURLString(source->stringValue(), std::nullopt);
}

void GADImmersiveVideoMediaContent::finishLoadingWithSourceURLString(std::optional<std::string> sourceURL,
                                                                      std::optional<Error> error) {
    // The handler leaves the member before it is called. A later result, such as a load error
    // after the source has arrived, then finds nothing to call, and a completion that starts a new
    // load does not have its new handler wiped. A moved-from std::function has an unspecified
    // state, hence the explicit null.
    auto completion = std::move(completionHandler_);
    completionHandler_ = nullptr;
    if (completion) completion(std::move(sourceURL), std::move(error));
}

void GADImmersiveVideoMediaContent::recordEvent(const Value::Dictionary& event) {
    // Events that come before the load has made the web view are dropped, not queued.
    if (nativeVideoJSAdView_) nativeVideoJSAdView_->asyncEvaluateFunction("onVideoEvent", event);
}

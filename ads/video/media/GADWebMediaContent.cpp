/*
 * Loads a web ad view that serves as the media view of a native ad, and reports the outcome once.
 * beginLoad stores the handler and arms the time-out, createAdView makes the view and attaches its
 * monitors, and pageDidLoadWithError feeds the page's outcome to the load monitor, which passes it
 * on through the main queue. Time-out, missing ad and page outcome meet in finishLoadingWithError,
 * where the first one wins. beginLoad has to come before createAdView, which may finish the load
 * at once and would then find no handler to call.
 */
#include "ads/video/media/GADWebMediaContent.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/measure/activeview/GADActiveViewMonitor.h"
#include "ads/measure/activeview/GADApplicationVolumeMonitor.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/tracking/GADNativeAdSignalMonitor.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/monitors/GADAdLoadMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewConfiguration.h"
#include "ads/video/actions/GADVideoActionMonitor.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "platform/core/DispatchQueue.h"

using namespace platform;

namespace {

// Copies the nested dictionary, so the result does not depend on the one it was read from. It is
// nullopt when the lookup finds no dictionary under the key.
std::optional<Value::Dictionary> dictionaryAt(const Value::Dictionary& dictionary, std::string_view key) {
    const Value* value = GADObjectForKeyOfClass(&dictionary, key, Value::Type::Dictionary);
    return value ? std::optional<Value::Dictionary>(*value->asDictionary()) : std::nullopt;
}

}  // namespace

GADWebMediaContent::GADWebMediaContent(const std::shared_ptr<GADInternalNativeAd>& ad, Value::Dictionary adConfiguration)
    : adConfiguration_(std::move(adConfiguration)),
      internalNativeAd_(ad),
      context_(GADEventContext::make(ad ? ad->context() : GADEventContext::rootContext(), "ad_media_content")) {
    // Read from the member, because the parameter has been moved from by now.
    if (auto options = dictionaryAt(adConfiguration_, "options")) videoOptions_ = dictionaryAt(*options, "video");
}

GADWebMediaContent::~GADWebMediaContent() {
    if (DispatchQueue::isMainThread()) return;
    // The last owner may be a monitor's block on its own queue; views and their monitors still
    // go away on the main thread.
    struct MainThreadParts {
        std::shared_ptr<GADWebAdView> adView;
        std::vector<std::shared_ptr<void>> monitors;
        std::shared_ptr<GADAdLoadMonitor> adLoadMonitor;
        std::shared_ptr<GADViewVisibilityMonitor> viewVisibilityMonitor;
        std::shared_ptr<GADAdVideoController> videoController;
    };
    // Moving empties the members, so their own destruction after this body has nothing left to
    // release on this thread. The load and visibility monitors sit in the list as well as in
    // fields of their own, so both references have to go over.
    auto parts = std::make_shared<MainThreadParts>(MainThreadParts{std::move(adView_), std::move(monitors_),
                                                                   std::move(adLoadMonitor_),
                                                                   std::move(viewVisibilityMonitor_),
                                                                   std::move(videoController_)});
    DispatchQueue::main()->async([parts]() mutable { parts.reset(); });
}

// Holding the monitor is the whole job: its kind is ignored and no monitor is taken out singly, so
// each lasts as long as this content does.
void GADWebMediaContent::keepMonitor(std::shared_ptr<void> monitor, const std::type_info&) {
    monitors_.push_back(std::move(monitor));
}

// Null until createAdView has run, and again after the page has failed to load.
std::shared_ptr<UIView> GADWebMediaContent::mediaView() { return adView_; }

// 0 until attachMonitors has made the controller.
double GADWebMediaContent::duration() const { return videoController_ ? videoController_->duration() : 0; }

double GADWebMediaContent::currentTime() const { return videoController_ ? videoController_->currentTime() : 0; }

void GADWebMediaContent::beginLoad(Completion completion) {
    completionHandler_ = std::move(completion);
    const double timeout = static_cast<double>(GADSettings::sharedInstance()->integerForKey("media_content_load_timeout_sec"));
    // Weak, so that the pending timer does not keep the content alive for the length of the
    // time-out.
    std::weak_ptr<GADWebMediaContent> weakSelf = std::static_pointer_cast<GADWebMediaContent>(shared_from_this());
    // Never cancelled: once the load has finished, firing does nothing.
    DispatchQueue::main()->after(timeout, [weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->finishLoadingWithError(
                GADInternalErrorWithCode(GADInternalErrorOperationTimedOut, "Media content load timed out."));
        }
    });
}

void GADWebMediaContent::finishLoadingWithError(const std::optional<Error>& error) {
    // The exchange tests and marks in one step, so of two competing outcomes one gets through. A
    // page that loads after the time-out still runs performPostLoadActions, but its result ends
    // here.
    if (completionHandlerExecuted_.exchange(true)) return;
    // Moved out first, so that whatever the handler captured is let go when this call returns.
    auto handler = std::move(completionHandler_);
    completionHandler_ = nullptr;
    // After a time-out the view still exists, so its controller goes along with the error. After a
    // page failure the view has been dropped and the controller is null.
    if (handler) handler(error, adView_ ? adView_->webViewController() : nullptr);
}

GADWebViewConfiguration GADWebMediaContent::webViewConfiguration() {
    const auto& settings = GADSettings::sharedInstance();
    GADWebViewConfiguration configuration(settings->dictionaryForKey("native_media_wv_config"));
    // Set after the dictionary has been read, so these three hold whatever the setting says.
    configuration.setMRAIDURLString(settings->stringForKey("mraid_banner_path"));
    configuration.setCollectDynamicContentSize(false);
    configuration.setScrollEnabled(false);
    return configuration;
}

bool GADWebMediaContent::createAdView(CGRect frame, std::optional<Value::Dictionary> activeViewConfiguration,
                                      bool callNativeClickDelegate) {
    // The strong reference lasts to the end of the call, so the ad cannot go away while its
    // monitors are being attached.
    auto ad = internalNativeAd_.lock();
    if (!ad) {
        finishLoadingWithError(
            GADInternalErrorWithCode(GADInternalErrorGeneral, "Native ad was deallocated while loading media content."));
        return false;
    }
    // Must be set before attachMonitors, which hands the view to the monitors it makes.
    adView_ = GADWebAdView::make(frame, webViewConfiguration(), context_);
    attachMonitors(ad, std::move(activeViewConfiguration), callNativeClickDelegate);
    return true;
}

void GADWebMediaContent::attachMonitors(const std::shared_ptr<GADInternalNativeAd>& ad,
                                        std::optional<Value::Dictionary> activeViewConfiguration,
                                        bool callNativeClickDelegate) {
    auto self = std::static_pointer_cast<GADWebMediaContent>(shared_from_this());
    addMonitor(GADNativeAdSignalMonitor::make(ad, adView_));
    // Made before the action monitor, which is given the controller.
    videoController_ = GADAdVideoController::make(adView_);
    addMonitor(GADVideoActionMonitor::make(adView_, adView_, adView_, self, videoController_));

    const auto safeBrowsing = dictionaryAt(adConfiguration_, "safe_browsing");
    // Without a safe_browsing dictionary protection is off, and the test on the left keeps the
    // empty optional from being dereferenced.
    const bool protection = safeBrowsing && GADBoolForKey(&*safeBrowsing, "protection_enabled");
    std::optional<std::string> debugText;
    if (const Value* text = GADObjectForKeyOfClass(&adConfiguration_, "debug_dialog_string", Value::Type::String)) {
        debugText = text->stringValue();
    }
    auto clickProtection = GADClickProtection::make(ad, adView_, protection, debugText);
    auto storeParameters = dictionaryAt(adConfiguration_, "app_store_parameters").value_or(Value::Dictionary{});
    auto expandConfiguration =
        GADExpandActionMonitorConfiguration::makeWithSwappableView(nullptr, adView_, false, clickProtection, storeParameters);
    addMonitor(GADExpandActionMonitor::make(ad, adView_, adView_, expandConfiguration));

    auto volume = GADApplicationVolumeMonitor::make(adView_);
    volume->reportCurrentAudioState();
    addMonitor(volume);

    // Kept in a field of its own as well, because registerOverlayViewObservers needs its type,
    // which the monitor list does not keep.
    viewVisibilityMonitor_ = GADViewVisibilityMonitor::make(adView_, self);
    addMonitor(viewVisibilityMonitor_);
    if (activeViewConfiguration) {
        addMonitor(GADActiveViewMonitor::make(ad, self, adView_, adView_, adView_, "media_content", false,
                                              std::move(activeViewConfiguration)));
    }

    // Clicks belong to the ad: their monitors live with it.
    auto clickStoreParameters = storeParameters;
    // Only the click monitors go without imp_params: the expand configuration above was built from
    // the full parameters.
    clickStoreParameters.erase("imp_params");
    GADAddClickMonitors(*ad, ad, adView_, clickProtection, clickStoreParameters, callNativeClickDelegate);
    GADAddMRAIDMonitors(*this, ad, self, adView_, expandConfiguration);

    // The content owns the load monitor, so a strong reference in the monitor's block would be a
    // cycle and neither would be freed.
    std::weak_ptr<GADWebMediaContent> weakSelf = self;
    adLoadMonitor_ = GADAdLoadMonitor::make(adView_, [weakSelf](std::optional<Error> error) {
        DispatchQueue::main()->async([weakSelf, error] {
            auto content = weakSelf.lock();
            if (!content) return;
            if (error) {
                // Dropped before the load is finished, so that the handler gets no controller of a
                // failed page.
                content->adView_.reset();
                content->finishLoadingWithError(error);
                return;
            }
            // Runs before the handler, which therefore finds the video state set and the page
            // notified.
            content->performPostLoadActions();
            content->finishLoadingWithError(std::nullopt);
        });
    });
    addMonitor(adLoadMonitor_);
}

void GADWebMediaContent::pageDidLoadWithError(const std::optional<Error>& error) {
    // Before createAdView there is no load monitor, and an outcome that comes that early is
    // dropped.
    if (adLoadMonitor_) adLoadMonitor_->assetsDidFinishLoadWithError(error);
}

void GADWebMediaContent::performPostLoadActions() {
    if (videoController_) videoController_->setInitialStateWithConfigurations(videoOptions_);
    if (adView_) GADPostNotification("com.zivire.ad.action.received.mraidLoaded", adView_);
}

void GADWebMediaContent::registerOverlayViewObservers(const std::shared_ptr<Object>& source) {
    // A source passed before the view has been made is not remembered, so overlays have to be
    // registered after createAdView.
    if (viewVisibilityMonitor_) viewVisibilityMonitor_->registerOverlayViewObservers(source);
}

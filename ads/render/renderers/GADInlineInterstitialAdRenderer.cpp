/*
 * Builds a full-screen ad, or a consent form, from a server configuration. One block on the main
 * queue makes the web view, the view controller that shows it, the presenter and the ad content,
 * attaches the monitors that must be there while the page loads, and starts the load. When that
 * succeeds, the `loaded` block adds the remaining monitors, sets the reward and completes with the
 * content; a failure goes straight to the completion. The content plays the part the banner ad has
 * in the banner renderer, with the web view itself standing where the banner passes its container.
 */
#include "ads/render/renderers/GADInlineInterstitialAdRenderer.h"

#include <cctype>
#include <mutex>

#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/devtools/gesture/GADDebugGestureMonitor.h"
#include "ads/formats/fullscreen/GADAdPresenter.h"
#include "ads/formats/fullscreen/GADAdReward.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADCustomCloseActionMonitor.h"
#include "ads/formats/fullscreen/GADFullScreenAdConfiguration.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADRewardedEventMonitor.h"
#include "ads/formats/fullscreen/GADVideoPingMonitor.h"
#include "ads/measure/analytics/GADScreenNameReporter.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"
#include "ads/render/monitors/GADAdCloseMonitor.h"
#include "ads/render/monitors/GADAppEventMonitor.h"
#include "ads/render/monitors/GADClosePresenterActionMonitor.h"
#include "ads/render/monitors/GADDelayPageCloseMonitor.h"
#include "ads/render/monitors/GADFullScreenPropertiesActionMonitor.h"
#include "ads/render/monitors/GADLocalStorageMonitor.h"
#include "ads/render/monitors/GADOrientationMonitor.h"
#include "ads/render/monitors/GADPresentationMonitor.h"
#include "ads/render/renderers/GADAdFormatNames.h"
#include "ads/render/renderers/GADInlineRendererSupport.h"
#include "ads/render/renderers/GADWebAdViewFactory.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/request/content/GADAdMetadataMonitor.h"
#include "ads/video/actions/GADVideoActionMonitor.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

// An absent key and a value that is not text both give an empty string, so callers need no
// separate check.
std::string textForKey(const platform::Value::Dictionary& configuration, std::string_view key) {
    const platform::Value* found = GADObjectForKeyOfClass(&configuration, key, platform::Value::Type::String);
    return found ? *found->asString() : std::string();
}

// Changes the first byte only: "rewarded_interstitial" becomes "Rewarded_interstitial". The cast
// to unsigned char is needed because `toupper` is undefined for negative values, which a plain
// char may hold.
std::string capitalised(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

void GADInlineInterstitialAdRenderer::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass<GADInlineInterstitialAdRenderer>(
            kGADInlineInterstitialAdRendererClassName);
    });
}

void GADInlineInterstitialAdRenderer::renderWithServerTransaction(
    const std::shared_ptr<const GADServerTransaction>& transaction, const platform::Value::Dictionary& adConfiguration,
    GADRenderCompletion completionHandler) {
    // Shared, not copied, by the blocks below: the creative's HTML may be megabytes.
    const auto creative = std::make_shared<const GADInlineCreative>(GADInlineCreativeFromConfiguration(adConfiguration));
    // Guards the dereference of the HTML in `loadCreative`; after a failure nothing is built and
    // the completion is already queued.
    if (failWithoutHTML(*creative, completionHandler)) return;
    // Copied once and then shared, since the caller's dictionary need not outlive this call.
    const auto configuration = std::make_shared<const platform::Value::Dictionary>(adConfiguration);
    auto self = std::static_pointer_cast<GADInlineInterstitialAdRenderer>(shared_from_this());
    platform::DispatchQueue::main()->async([=] {
        // Shadows the parameter, so that the block captures the shared pointer and not a second
        // copy of the dictionary.
        const platform::Value::Dictionary& adConfiguration = *configuration;
        const GADAdRenderingMetadata metadata = GADInlineRenderingMetadata();
        auto context = GADInlineAdContext(transaction);
        auto webAdView = GADCreateWebAdViewForAdConfiguration(adConfiguration, "interstitial", context);
        auto viewController = GADFullScreenAdViewController::make(webAdView, context);
        GADApplyFullScreenAdConfiguration(*viewController, adConfiguration);

        // Presenter and content refer to each other. The presenter is made first, without an ad,
        // because both ways of making the content take it; `setAd` below closes the link.
        auto presenter = std::make_shared<GADAdPresenter>(viewController);
        // Serves twice: as the format text for the content's number, and, capitalised, as the name
        // given to the screen reporter after loading.
        const std::string adType = textForKey(adConfiguration, "ad_type");
        std::shared_ptr<GADFullScreenAdContent> content;
        // Consent forms go by their own flag and ignore "ad_type" here; their action identifier is
        // -1 when the configuration has none. They alone get the local storage monitor.
        if (GADBoolForKey(&adConfiguration, "is_consent")) {
            content = GADFullScreenAdContent::makeConsentForm(
                GADIntegerForKey(&adConfiguration, "consent_form_action_identifier", -1), context, presenter);
            content->addMonitor(GADLocalStorageMonitor::make(webAdView));
        } else {
            // "rewarded" gives 2, for example; a missing or unknown "ad_type" gives -1 and the
            // content is still made.
            content = std::make_shared<GADFullScreenAdContent>(context, GADAdTypeFromFormatString(adType), presenter);
        }
        presenter->setAd(content);
        webAdView->bufferNotificationsUntilAdAvailableToDelegate(content);

        // The last argument is null because no video controller is made here, unlike in the banner
        // renderer.
        content->addMonitor(GADVideoActionMonitor::make(webAdView, webAdView, webAdView, content, nullptr));
        content->addMonitor(GADOrientationMonitor::make(webAdView, viewController));
        GADInlineAddSafeBrowsingMonitor(content, transaction, *creative, adConfiguration);
        // Shared by the expand configuration and the click monitors, so it is made ahead of both.
        auto clickProtection = GADInlineClickProtection(content, webAdView, adConfiguration);
        const platform::Value::Dictionary storeKitParameters =
            GADInlineDictionary(adConfiguration, "app_store_parameters");
        // Built around the view controller, where a banner uses its swappable view. The MRAID,
        // expand and custom-close monitors below all depend on it.
        auto expandConfiguration = GADExpandActionMonitorConfiguration::makeWithPresenter(
            viewController, webAdView, GADBoolForKey(&adConfiguration, "is_custom_close_blocked"), clickProtection,
            storeKitParameters);
        GADAddClickMonitors(*content, content, webAdView, clickProtection, storeKitParameters, false);
        GADAddMRAIDMonitors(*content, content, content, webAdView, expandConfiguration);
        content->addMonitor(GADExpandActionMonitor::make(content, webAdView, webAdView, expandConfiguration));
        // With the closable area disabled the button is hidden and the monitor that takes the
        // button is left out as well. Otherwise that monitor learns from the expand configuration
        // whether custom closing is blocked.
        if (GADBoolForKey(&adConfiguration, "is_closable_area_disabled")) {
            viewController->closeButton()->setHidden(true);
        } else {
            content->addMonitor(GADCustomCloseActionMonitor::make(viewController->closeButton(), webAdView,
                                                                  expandConfiguration->customCloseBlocked()));
        }
        content->addMonitor(GADAdCloseMonitor::make(content, webAdView, viewController));
        content->addMonitor(GADClosePresenterActionMonitor::make(viewController, webAdView));
        content->addMonitor(GADFullScreenPropertiesActionMonitor::make(viewController, webAdView));
        GADDebugGestureMonitor::addMonitorToAd(content, adConfiguration, webAdView);
        GADAddStandardAdMonitors(content, webAdView, "interstitial", adConfiguration, webAdView);
        content->addMonitor(GADDelayPageCloseMonitor::make(content, webAdView));
        content->addMonitor(GADAppEventMonitor::make(content, webAdView));
        content->addMonitor(GADAdMetadataMonitor::make(content, webAdView));
        GADInlineAddActiveViewMonitor(content, webAdView, "interstitial_mb", adConfiguration);
        // Receives the close button even if it was hidden above.
        GADInlineAddAdVerificationMonitor(content, webAdView, viewController->closeButton(), "interstitial",
                                          adConfiguration);

        // Runs only after a successful load, so a failed ad gets none of these monitors. The
        // strong captures keep the content, web view and view controller alive while the load is
        // pending.
        auto loaded = [=] {
            GADVideoPingMonitor::addMonitorToAd(content, *configuration);
            GADInlineAddApplicationVolumeMonitor(content, webAdView);
            content->addMonitor(GADPresentationMonitor::make(webAdView, viewController));
            GADRewardedEventMonitor::addMonitorToAd(content, *configuration, webAdView);
            // Set for every ad type, not only rewarded ones, and before the completion, so the
            // receiver can read it at once.
            content->setReward(GADAdRewardFromResponse(*configuration, std::nullopt, std::nullopt).reward);
            content->addMonitor(GADViewVisibilityMonitor::make(webAdView, content));
            content->addMonitor(GADAdVisibilityMonitor::make(content, content));
            // An "ad_type" of "interstitial" is reported as "Interstitial"; a missing one gives an
            // empty name.
            content->addMonitor(GADScreenNameReporter::make(viewController, capitalised(adType)));
            content->addMonitor(GADOnePixelImpressionMonitor::make(content));
            // Last, so the ad is handed out with its monitors and reward in place. No height is
            // measured first, as happens for a fluid banner.
            completionHandler(GADAds{content}, std::nullopt, metadata);
        };
        // Started once everything above is attached, since the page may begin sending messages as
        // soon as it loads.
        self->loadCreative(webAdView, *creative, completionHandler, std::move(loaded));
    });
}

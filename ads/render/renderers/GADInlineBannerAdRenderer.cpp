/*
 * Builds a banner from a server configuration in two stages. The first, one block on the main
 * queue, makes the web view, the nested views, the ad and most monitors, then starts the load. The
 * second, the `loaded` block, runs only if the load succeeds: it sets the video state, adds the
 * remaining monitors and hands out the ad, after a height measurement if the ad is fluid. The ad
 * is the hub: the views and monitors are tied to it, and the completion receives it.
 */
#include "ads/render/renderers/GADInlineBannerAdRenderer.h"

#include <mutex>
#include <optional>

#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/devtools/gesture/GADDebugGestureMonitor.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/visibility/GADContainerAdView.h"
#include "ads/render/mraid/GADExpandActionMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"
#include "ads/render/monitors/GADAppEventMonitor.h"
#include "ads/render/monitors/GADContentSizeMonitor.h"
#include "ads/render/renderers/GADInlineRendererSupport.h"
#include "ads/render/renderers/GADServerResponseSizes.h"
#include "ads/render/renderers/GADWebAdViewFactory.h"
#include "ads/video/actions/GADVideoActionMonitor.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "ads/render/views/GADFluidContainerAdView.h"
#include "ads/render/views/GADFluidSizedAdView.h"
#include "ads/render/views/GADSizedAdView.h"
#include "ads/render/views/GADSwappableView.h"
#include "ads/render/web/GADWebAdView.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"

// The once flag makes repeated calls harmless, from several threads too; the class is registered
// under its name a single time.
void GADInlineBannerAdRenderer::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass<GADInlineBannerAdRenderer>(kGADInlineBannerAdRendererClassName);
    });
}

void GADInlineBannerAdRenderer::renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                                            const platform::Value::Dictionary& adConfiguration,
                                                            GADRenderCompletion completionHandler) {
    // Ad and container sizes are read separately and either may be fluid, so four combinations
    // reach the view building below.
    const GADAdSize adSize = GADAdSizeFromServerResponse(adConfiguration);
    const GADAdSize containerSize = GADContainerSizeFromServerResponse(adConfiguration);
    const bool adIsFluid = GADAdSizeIsFluid(adSize);
    const bool containerIsFluid = GADAdSizeIsFluid(containerSize);
    const bool collapsible = GADBoolForKey(&adConfiguration, "is_collapsible");
    // Shared, not copied, by the blocks below: the creative's HTML may be megabytes.
    const auto creative = std::make_shared<const GADInlineCreative>(GADInlineCreativeFromConfiguration(adConfiguration));
    // Has to come before the block: `loadCreative` dereferences `creative->html` without a check
    // of its own.
    if (failWithoutHTML(*creative, completionHandler)) return;
    // The one copy of the dictionary. The caller's reference may be gone when the block runs, so
    // the blocks share this copy instead.
    const auto configuration = std::make_shared<const platform::Value::Dictionary>(adConfiguration);
    const GADAdRenderingMetadata metadata = GADInlineRenderingMetadata();
    // Captured by the block, so the renderer lives at least until the load has been started.
    auto self = std::static_pointer_cast<GADInlineBannerAdRenderer>(shared_from_this());
    platform::DispatchQueue::main()->async([=] {
        // Hides the parameter of the same name on purpose: naming the outer one under [=] would
        // copy the whole dictionary into the block.
        const platform::Value::Dictionary& adConfiguration = *configuration;
        auto context = GADInlineAdContext(transaction);
        auto webAdView = GADCreateWebAdViewForAdConfiguration(adConfiguration, "banner", context);
        auto videoController = GADAdVideoController::make(webAdView);
        auto swappableView = GADSwappableView::make(webAdView, context);
        const platform::CGRect containerFrame =
            platform::CGRectMake(0, 0, containerSize.size.width, containerSize.size.height);
        // Two typed pointers beside the common `adView`, because the set-up calls further down are
        // made on the concrete container; just one of the two is set.
        std::shared_ptr<GADContainerAdView> container;
        std::shared_ptr<GADFluidContainerAdView> fluidContainer;
        std::shared_ptr<platform::UIView> adView;
        if (containerIsFluid) {
            fluidContainer = platform::UIView::make<GADFluidContainerAdView>(containerFrame, context);
            adView = fluidContainer;
        } else {
            container = platform::UIView::make<GADContainerAdView>(containerFrame, context);
            adView = container;
        }
        auto bannerAd = std::make_shared<GADBannerAd>(context, adView, videoController, adIsFluid, collapsible);
        webAdView->bufferNotificationsUntilAdAvailableToDelegate(bannerAd);

        std::shared_ptr<GADFluidSizedAdView> fluidSizedView;
        std::shared_ptr<platform::UIView> sizedView;
        if (adIsFluid) {
            fluidSizedView = GADFluidSizedAdView::make(swappableView, bannerAd);
            sizedView = fluidSizedView;
        } else {
            // A fixed ad in a fluid container keeps its height and leaves the width open: 320x50
            // gives no intrinsic width and height 50. In a fixed container the container's size
            // wins: a 320x50 ad in a 320x100 container gets a 320x100 view.
            const platform::CGSize size = containerIsFluid
                                              ? platform::CGSize{platform::UIViewNoIntrinsicMetric, adSize.size.height}
                                              : containerSize.size;
            sizedView = GADSizedAdView::make(swappableView, size, context, bannerAd);
        }
        // The container is filled only now because of a circle: the ad is made with its container,
        // while the sized view needs the ad. So the container starts empty, then comes the ad,
        // then the sized view.
        if (containerIsFluid) {
            fluidContainer->setView(sizedView);
        } else {
            container->setResizeMessageSource(bannerAd);
            container->setView(sizedView);
        }

        bannerAd->addMonitor(GADVideoActionMonitor::make(webAdView, webAdView, webAdView, bannerAd, videoController));
        GADInlineAddSafeBrowsingMonitor(bannerAd, transaction, *creative, adConfiguration);
        // Made before the expand configuration and the click monitors, which share this one
        // object.
        auto clickProtection = GADInlineClickProtection(bannerAd, adView, adConfiguration);
        const platform::Value::Dictionary storeKitParameters =
            GADInlineDictionary(adConfiguration, "app_store_parameters");
        // Used by both the expand monitor and the MRAID monitors, so it must exist before either
        // is attached.
        auto expandConfiguration = GADExpandActionMonitorConfiguration::makeWithSwappableView(
            swappableView, adView, GADBoolForKey(&adConfiguration, "is_custom_close_blocked"), clickProtection,
            storeKitParameters);
        bannerAd->addMonitor(GADExpandActionMonitor::make(bannerAd, webAdView, webAdView, expandConfiguration));
        GADAddClickMonitors(*bannerAd, bannerAd, webAdView, clickProtection, storeKitParameters, false);
        GADAddMRAIDMonitors(*bannerAd, bannerAd, bannerAd, webAdView, expandConfiguration);
        GADAddStandardAdMonitors(bannerAd, webAdView, "banner", adConfiguration, webAdView);
        // Declared outside the condition so that `loaded` can capture it. It stays null for a
        // fixed ad, and `loaded` returns before using it in that case.
        std::shared_ptr<GADContentSizeMonitor> contentSizeMonitor;
        if (adIsFluid) {
            contentSizeMonitor = GADContentSizeMonitor::make(webAdView, bannerAd);
            bannerAd->addMonitor(contentSizeMonitor);
        }
        GADDebugGestureMonitor::addMonitorToAd(bannerAd, adConfiguration, adView);
        bannerAd->addMonitor(GADAppEventMonitor::make(bannerAd, webAdView));
        GADInlineAddActiveViewMonitor(bannerAd, webAdView, "banner_mb", adConfiguration);
        // A banner has no close button to pass, hence the null; the interstitial renderer passes
        // its own here.
        GADInlineAddAdVerificationMonitor(bannerAd, webAdView, nullptr, "banner", adConfiguration);

        // Holds the ad, its views and the video controller strongly, so they survive until the
        // load ends. It reads `*configuration`, not `adConfiguration`, to capture a pointer and
        // not a copy of the dictionary.
        auto loaded = [=] {
            // An empty "video" still tells the creative to start muted; only an absent one sends nothing.
            const platform::Value::Dictionary options = GADInlineDictionary(*configuration, "options");
            const platform::Value* video = GADObjectForKeyOfClass(&options, "video", platform::Value::Type::Dictionary);
            videoController->setInitialStateWithConfigurations(
                video ? std::optional<platform::Value::Dictionary>(*video->asDictionary()) : std::nullopt);
            // Attached only after a successful load; when the load fails this block does not run
            // and the ad is not handed out.
            GADAddBannerViewMonitors(bannerAd, webAdView, adView, *configuration);
            GADInlineAddApplicationVolumeMonitor(bannerAd, webAdView);
            if (!adIsFluid) {
                completionHandler(GADAds{bannerAd}, std::nullopt, metadata);
                return;
            }
            // A fluid ad has no height until its page is measured, so the completion waits for it.
            // With a measured height of 250, the sized view is set to 250 first and the receiver
            // then gets an ad that already has its height.
            contentSizeMonitor->updateContentHeightWithCompletionHandler([=](double height) {
                fluidSizedView->setContentHeight(height);
                completionHandler(GADAds{bannerAd}, std::nullopt, metadata);
            });
        };
        // Comes last, so that the views are nested and the monitors above attached before the page
        // starts to load.
        self->loadCreative(webAdView, *creative, completionHandler, std::move(loaded));
    });
}

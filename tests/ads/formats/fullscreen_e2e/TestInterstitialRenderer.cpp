/*
 * Turns a server configuration's HTML into a full-screen ad, through a renderer class that the SDK
 * finds by its registered name. Each render hops to the main queue, builds the web view,
 * controller, presenter and ad content, and attaches the first monitors before the page starts
 * loading. The load handler adds the remaining monitors and the reward, then hands the ad to the
 * completion handler. Registration has to come before the first load that needs this renderer.
 */
#include "TestInterstitialRenderer.h"

#include <mutex>

#include "ads/formats/fullscreen/GADAdPresenter.h"
#include "ads/formats/fullscreen/GADAdReward.h"
#include "ads/formats/fullscreen/GADCustomCloseActionMonitor.h"
#include "ads/formats/fullscreen/GADFullScreenAdConfiguration.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADRewardedEventMonitor.h"
#include "ads/formats/fullscreen/GADVideoPingMonitor.h"
#include "ads/render/monitors/GADAdCloseMonitor.h"
#include "ads/render/monitors/GADClosePresenterActionMonitor.h"
#include "ads/render/monitors/GADFullScreenPropertiesActionMonitor.h"
#include "ads/render/monitors/GADOrientationMonitor.h"
#include "ads/render/monitors/GADPresentationMonitor.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/request/render/GADAdRendering.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIScreen.h"

namespace fullscreene2e {

using platform::Value;

// Read when the main-queue block runs, not when the render is asked for, so a test stores its
// format before it starts a load. The value stays for later renders in the process until another
// is stored.
std::atomic<long> renderedFormat{GADAdFormatInterstitial};

namespace {

// A missing "ad", a missing "ad_html" or one that is not a string falls back to the literal, so
// the load still starts and its handler can still complete the render.
std::string adHTML(const Value::Dictionary& configuration) {
    auto ad = configuration.find("ad");
    const Value* html = ad != configuration.end() ? ad->second.find("ad_html") : nullptr;
    return html && html->isString() ? *html->asString() : "";
}

// In the order the SDK's own renderer attaches them.
void attachCreativeMonitors(const std::shared_ptr<GADFullScreenAdContent>& content,
                            const std::shared_ptr<GADFullScreenAdViewController>& controller,
                            const std::shared_ptr<GADWebAdView>& webView) {
    content->addMonitor(GADIntermission::make(content));
    content->addMonitor(GADOrientationMonitor::make(webView, controller));
    content->addMonitor(GADCustomCloseActionMonitor::make(controller->closeButton(), webView, false));
    content->addMonitor(GADAdCloseMonitor::make(content, webView, controller));
    content->addMonitor(GADClosePresenterActionMonitor::make(controller, webView));
    content->addMonitor(GADFullScreenPropertiesActionMonitor::make(controller, webView));
}

void attachLoadedMonitors(const std::shared_ptr<GADFullScreenAdContent>& content,
                          const std::shared_ptr<GADFullScreenAdViewController>& controller,
                          const std::shared_ptr<GADWebAdView>& webView, const Value::Dictionary& configuration) {
    GADVideoPingMonitor::addMonitorToAd(content, configuration);
    content->addMonitor(GADPresentationMonitor::make(webView, controller));
    GADRewardedEventMonitor::addMonitorToAd(content, configuration, webView);
    content->setReward(GADAdRewardFromResponse(configuration, std::nullopt, std::nullopt).reward);
}

class TestInterstitialRenderer : public GADAdRendering {
public:
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>&,
                                     const Value::Dictionary& configuration,
                                     GADRenderCompletion completionHandler) override {
        // Both are captured by copy because the block runs after this call may have returned, when
        // the caller's configuration could be gone.
        platform::DispatchQueue::main()->async([completionHandler, configuration] {
            auto context = GADEventContext::make(GADEventContext::rootContext(), "ad");
            auto webView = GADWebAdView::make(platform::UIScreen::mainScreen()->bounds(), context);
            auto controller = GADFullScreenAdViewController::make(webView, context);
            GADApplyFullScreenAdConfiguration(*controller, configuration);
            auto presenter = std::make_shared<GADAdPresenter>(controller);
            auto content = std::make_shared<GADFullScreenAdContent>(context, renderedFormat.load(), presenter);
            // The content takes the presenter in its constructor, so the link back can only be
            // made here, once both exist.
            presenter->setAd(content);
            webView->bufferNotificationsUntilAdAvailableToDelegate(content);
            attachCreativeMonitors(content, controller, webView);
            // The handler keeps the ad until the page has loaded; the web view drops it once called.
            std::weak_ptr<GADFullScreenAdViewController> weakController = controller;
            // Weak because the web view holds this handler: a strong capture would make it keep
            // itself alive while the load is pending.
            std::weak_ptr<GADWebAdView> weakWebView = webView;
            webView->loadHTMLString(
                adHTML(configuration), std::nullopt,
                [completionHandler, content, weakController, weakWebView, configuration](auto&&...) {
                    auto controller = weakController.lock();
                    auto webView = weakWebView.lock();
                    // If either is gone the late monitors and the reward are left out, yet the
                    // completion handler still runs, so the caller is not left waiting.
                    if (controller && webView) attachLoadedMonitors(content, controller, webView, configuration);
                    completionHandler(GADAds{content}, GADErrors{}, GADAdRenderingMetadata{});
                });
        });
    }
};

}  // namespace

void registerTestInterstitialRenderer() {
    static std::once_flag once;
    // Later calls return without registering again, and a call made during the first one waits for
    // it to finish.
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass<TestInterstitialRenderer>("GADInlineInterstitialAdRenderer");
    });
}

}  // namespace fullscreene2e

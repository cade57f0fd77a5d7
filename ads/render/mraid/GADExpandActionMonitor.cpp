/*
 * Answers the creative's two expand actions by presenting a full-screen controller and reporting
 * each stage on the bus. Both handlers meet in createAndPresentExpandable(), which checks the
 * click gate, the view controller and the orientations before it builds anything. The one-part
 * path lends it the banner's view behind a snapshot; the two-part path builds a new web view and,
 * once the presentation is accepted, fits it with monitors and loads it. The controller is held
 * until its dismissal notice reaches expandDidEnd(), which puts the banner back and announces the
 * end.
 */
#include "ads/render/mraid/GADExpandActionMonitor.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/util/GADJSON.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADCustomCloseActionMonitor.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADOrientationMasks.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/render/monitors/GADActionParameters.h"
#include "ads/render/monitors/GADClosePresenterActionMonitor.h"
#include "ads/render/monitors/GADFullScreenPropertiesActionMonitor.h"
#include "ads/render/monitors/GADOrientationMonitor.h"
#include "ads/render/monitors/GADPresentationMonitor.h"
#include "ads/render/mraid/GADExpandActionMonitorConfiguration.h"
#include "ads/render/mraid/GADMRAIDActionMonitor.h"
#include "ads/render/views/GADSwappableView.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/web/WKWebView.h"

namespace {

using platform::Value;

// The internal error of every refused expand.
constexpr int64_t kGADExpandRefusedCode = 22;

}  // namespace

std::shared_ptr<GADExpandActionMonitor> GADExpandActionMonitor::make(
    const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<GADWebAdView>& webAdView,
    const std::shared_ptr<platform::Object>& messageSource, std::shared_ptr<GADExpandActionMonitorConfiguration> configuration) {
    auto monitor = std::shared_ptr<GADExpandActionMonitor>(new GADExpandActionMonitor());
    // Set by hand because the class does not derive from enable_shared_from_this;
    // createAndPresentExpandable() needs it for callbacks that may outlive the monitor.
    monitor->weakSelf_ = monitor;
    monitor->ad_ = ad;
    monitor->adView_ = webAdView;
    monitor->messageSource_ = messageSource;
    monitor->configuration_ = std::move(configuration);
    std::weak_ptr<GADExpandActionMonitor> weakSelf = monitor;
    auto main = platform::OperationQueue::mainQueue();
    monitor->observers_.addObserverForName(kGADOnePartExpandActionNotification, messageSource, main,
                                           [weakSelf](const GADNotification& notification) {
                                               if (auto self = weakSelf.lock()) self->handleOnePartExpandAction(notification);
                                           });
    monitor->observers_.addObserverForName(kGADTwoPartExpandActionNotification, messageSource, main,
                                           [weakSelf](const GADNotification& notification) {
                                               if (auto self = weakSelf.lock()) {
                                                   self->handleTwoPartExpandActionWithNote(notification);
                                               }
                                           });
    return monitor;
}

// Both the web view and the swappable view must still exist. After a presentation that was
// started, the snapshot stays until expandDidEnd() restores the view.
void GADExpandActionMonitor::handleOnePartExpandAction(const GADNotification& notification) {
    auto adView = adView_.lock();
    auto swappableView = configuration_->swappableView();
    // An interstitial has no banner to expand from.
    if (!adView || !swappableView) return;
    // The snapshot has to be in place before the controller is made with this view. If the expand
    // is then refused, the view goes straight back, so the banner is not left showing a picture.
    swappableView->swapViewForImage();
    auto ad = ad_.lock();
    if (!createAndPresentExpandable(adView, ad ? ad->context() : nullptr, notification)) swappableView->restoreSwappedView();
}

// Takes the content from "u" or "html". The URL wins when both are given, and a "u" that makes no
// URL falls back to the document. With neither, the action is logged and ends without a blocked
// notice.
void GADExpandActionMonitor::handleTwoPartExpandActionWithNote(const GADNotification& notification) {
    const Value::Dictionary* parameters = GADActionParametersOfNotification(notification);
    const std::optional<platform::URL> url = GADURLWithString(GADActionParameterString(parameters, "u"));
    const std::optional<std::string> html = GADActionParameterString(parameters, "html");
    auto ad = ad_.lock();
    if (!url && !html) {
        GADLogErrorEventWithFormat(ad ? ad->context() : nullptr,
                                   "Cannot expand. URL and HTML are either empty or not provided in opener dictionary: %@",
                                   parameters ? *parameters : Value::Dictionary{});
        return;
    }
    if (!ad) return;

    GADSettings& settings = *GADSettings::sharedInstance();
    GADWebViewConfiguration webViewConfiguration(settings.dictionaryForKey("expand_wv_config"));
    webViewConfiguration.setMRAIDURLString(settings.stringForKey("mraid_expanded_path"));
    if (auto current = adView_.lock()) {
        const auto& userAgent = current->configuration().customUserAgent();
        // The second page goes out with the same custom user agent as the banner's page. An empty
        // one is not copied, so whatever the settings dictionary gave stays in force.
        if (userAgent && !userAgent->empty()) webViewConfiguration.setCustomUserAgent(userAgent);
    }
    auto context = GADEventContext::make(ad->context(), "expandable");
    auto view = GADWebAdView::make({{0, 0}, {1, 1}}, webViewConfiguration, context);
    view->setAccessibilityIdentifier(kGADExpandActionWebAdViewIdentifier);
    // Nothing has been loaded up to this point, so a refused expand costs no request and the new
    // view is simply released.
    if (!createAndPresentExpandable(view, context, notification)) return;
    // The monitors go on before the load, so that messages the page sends early already find their
    // observers.
    equipTwoPartController(expandableViewController_, view);
    if (url) {
        view->loadURL(*url, nullptr);
    } else {
        // The base URL is optional; relative links in the document resolve against it when the
        // creative names one.
        view->loadHTMLString(*html, GADURLWithString(GADActionParameterString(parameters, "baseurl")), nullptr);
    }
}

// Gives the second web view a set of monitors like that of an ad of its own, all added to the
// controller that shows it. The view is the message source here, so its actions do not reach the
// banner's monitors.
void GADExpandActionMonitor::equipTwoPartController(const std::shared_ptr<GADFullScreenAdViewController>& controller,
                                                    const std::shared_ptr<GADWebAdView>& view) {
    auto ad = ad_.lock();
    controller->addMonitor(GADOrientationMonitor::make(view, controller));
    // This configuration has a presenter and no swappable view. The MRAID monitor of the new view
    // therefore starts as expanded, and a one-part expand or a resize asked for by the second page
    // returns early. The click gate is the banner's own object, so both pages share its state.
    auto configuration = GADExpandActionMonitorConfiguration::makeWithPresenter(
        controller, configuration_->referenceView(), configuration_->customCloseBlocked(),
        configuration_->clickProtection(), configuration_->storeKitParameters());
    controller->addMonitor(configuration);
    GADAddClickMonitors(*controller, ad, view, configuration->clickProtection(), configuration->storeKitParameters(),
                        false);
    controller->addMonitor(GADExpandActionMonitor::make(ad, view, view, configuration));
    controller->addMonitor(GADFullScreenPropertiesActionMonitor::make(controller, view));
    controller->addMonitor(GADPresentationMonitor::make(view, controller));
    GADAddMRAIDMonitors(*controller, ad, ad, view, configuration);
}

// Shared by both kinds of expand; false means nothing was presented. A closed click gate and
// unsupported orientations are reported to the creative through postBlocked(), while a missing ad,
// view or view controller ends the attempt without a notice.
bool GADExpandActionMonitor::createAndPresentExpandable(const std::shared_ptr<GADWebAdView>& view,
                                                        const std::shared_ptr<GADEventContext>& context,
                                                        const GADNotification& notification) {
    auto ad = ad_.lock();
    if (!ad || !view) return false;
    if (!GADClickProtectionAllowsAction(configuration_->clickProtection(),
                                        GADURLForKey(notification.userInfo, kGADActionURLKey),
                                        GADURLForKey(notification.userInfo, kGADActionSourceURLKey))) {
        postBlocked("Expanding an ad is not allowed until the user interacts with the ad.");
        return false;
    }
    auto provider = ad->rootViewControllerProvider();
    auto topViewController = provider ? provider->topViewController() : nullptr;
    if (!topViewController) return false;
    const platform::UIInterfaceOrientationMask requested = GADOrientationMaskFromActionNotification(notification);
    const platform::UIInterfaceOrientationMask supported = GADSupportedInterfaceOrientationsOfMainWindow();
    // One common bit is enough. Supported 0b00010 with requested 0b11000 gives 0 and is refused;
    // supported 0b11010 leaves 0b11000 and goes on. The controller is still given the whole
    // requested mask.
    if ((supported & requested) == 0) {
        postBlocked(GADStringWithFormat(
            "Application does not support requested orientations. Supported orientation mask: %lu. Requested orientation mask: %lu",
            static_cast<unsigned long>(supported), static_cast<unsigned long>(requested)));
        return false;
    }
    const Value::Dictionary* parameters = GADActionParametersOfNotification(notification);
    const bool customClose = GADActionParameterBool(parameters, "custom_close");

    auto controller = GADFullScreenAdViewController::make(view, context);
    // This is the monitor's strong hold on the controller; the callbacks below take only weak
    // pointers, so they do not prolong its life.
    expandableViewController_ = controller;
    auto messageSource = messageSource_.lock();
    // The creative's wish for its own close button counts only where the configuration allows it.
    // Otherwise the notice is posted, but only if the wish was made, and the MRAID monitor turns
    // it into an "onError" for "useCustomClose".
    if (!configuration_->customCloseBlocked()) {
        controller->closeButton()->setUseCustomCloseImage(customClose);
    } else if (customClose && messageSource) {
        GADPostNotification(kGADCustomCloseBlockedNotification, messageSource);
    }
    controller->setSupportedInterfaceOrientations(requested);
    controller->addMonitor(GADClosePresenterActionMonitor::make(controller, view));
    controller->addMonitor(
        GADCustomCloseActionMonitor::make(controller->closeButton(), view, configuration_->customCloseBlocked()));

    const GADUserInfoObjects presenterInfo{{kGADPresenterUserInfoKey, controller}};
    // Posted before the presentation begins, so that the MRAID monitor already holds the
    // controller and answers "expanded" while the view is on its way.
    if (messageSource) GADPostNotification(kGADAdExpandWillNotification, messageSource, {}, presenterInfo);
    std::weak_ptr<GADExpandActionMonitor> weakSelf = weakSelf_;
    std::weak_ptr<GADFullScreenAdViewController> weakController = controller;
    // The rest waits for the end of the presentation. If the monitor or the controller has gone by
    // then, neither the "did" notice nor the dismissal observer is set up.
    GADPresentWithPresenter(controller, topViewController, ad, [weakSelf, weakController] {
        auto self = weakSelf.lock();
        auto controller = weakController.lock();
        if (!self || !controller) return;
        if (auto source = self->messageSource_.lock()) {
            GADPostNotification(kGADAdExpandDidNotification, source, {}, {{kGADPresenterUserInfoKey, controller}});
        }
        // A fresh collection replaces the one of an earlier expand, so the end of a controller
        // that is no longer held is not taken for the end of this one.
        self->expandableObservers_ = std::make_unique<GADObserverCollection>();
        self->expandableObservers_->addObserverForName(kGADPresenterDismissDidNotification, controller, nullptr,
                                                       [weakSelf](const GADNotification&) {
                                                           if (auto self = weakSelf.lock()) self->expandDidEnd();
                                                       });
    });
    view->dispatchSDKEvent("expanding", std::nullopt);
    // Recorded only after all refusals are behind, so a blocked expand does not count as a click.
    GADRecordAdClick(std::nullopt, ad, parameters ? *parameters : Value::Dictionary{});
    if (view->webViewController() && view->webViewController()->webView()) {
        // Posted on the ad, not on the message source, and only when the view has a web view to
        // name.
        GADPostNotification(kGADExpandViewTrackNotification, ad, {},
                            {{"newMonitoredView", view->webViewController()->webView()},
                             {kGADPresenterUserInfoKey, controller}});
    }
    return true;
}

// Tells the page's monitor why an expand was refused. The error travels as a dictionary because
// the MRAID monitor looks up its "description" and sends that text to the creative.
void GADExpandActionMonitor::postBlocked(const std::string& message) {
    auto messageSource = messageSource_.lock();
    if (!messageSource) return;
    GADPostNotification(kGADMRAIDExpandBlockedNotification, messageSource,
                        Value::Dictionary{{"error", GADJSONSafeError(GADInternalErrorWithCode(kGADExpandRefusedCode, message))}});
}

// Runs when the held controller has been dismissed. The banner gets its view back before the end
// is announced, so listeners that measure the view find it in its place; a two-part expand has
// swapped nothing.
void GADExpandActionMonitor::expandDidEnd() {
    if (auto swappableView = configuration_->swappableView()) swappableView->restoreSwappedView();
    expandableObservers_.reset();
    // Moved out before the post: listeners already see an empty expandableViewController(), and a
    // second call finds no controller and posts nothing.
    auto controller = std::move(expandableViewController_);
    if (auto messageSource = messageSource_.lock(); messageSource && controller) {
        GADPostNotification(kGADAdExpandEndDidNotification, messageSource, {}, {{kGADPresenterUserInfoKey, controller}});
    }
}

/*
 * Runs the measurement of one ad in one of two modes fixed at construction: a library session
 * created by beginAdSession, or a script session service created in the constructor. Views form a
 * stack whose bottom entry is the ad's own view; expanding pushes an entry, and a dismissal or a
 * vanished view cuts the stack back and measures the new top. An impression waits until both an
 * events object and a measured view exist. Ending hands the web view controller to a block, so the
 * page outlives the session.
 */
#include "ads/measure/verification/GADAdVerificationReporter.h"

#include <algorithm>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/measure/verification/GADAdVerification.h"
#include "ads/measure/verification/GADAdVerificationNotifications.h"
#include "ads/render/web/GADWebViewController.h"
#include "platform/web/WKWebView.h"

namespace {

constexpr const char* kWebViewDeallocateTimeoutSetting = "gads:omid:webview_deallocate_timeout";

}  // namespace

std::shared_ptr<GADAdVerificationReporter> GADAdVerificationReporter::make(
    std::shared_ptr<GADWebViewController> webViewController, GADAdVerificationReporterParameters parameters) {
    std::shared_ptr<GADAdVerificationReporter> reporter(
        new GADAdVerificationReporter(std::move(webViewController), std::move(parameters)));
    // Registered here and not in the constructor, because a weak pointer needs the finished shared
    // owner. It listens to every presenter, since the notice only prompts a check of this
    // reporter's own entries.
    std::weak_ptr<GADAdVerificationReporter> weak = reporter;
    reporter->observers_.addObserverForName(kGADPresenterDeallocateDidNotification, GADObserverCollection::allObjects(),
                                            platform::OperationQueue::mainQueue(), [weak](const GADNotification&) {
                                                if (auto self = weak.lock()) self->cleanUpDeallocatedMonitoredViews();
                                            });
    return reporter;
}

// context_ is read from the webViewController_ member after the argument was moved into it, so
// that member must be declared first in the class. The copy also keeps logging possible after
// endAdSession has given the controller away.
GADAdVerificationReporter::GADAdVerificationReporter(std::shared_ptr<GADWebViewController> webViewController,
                                                     GADAdVerificationReporterParameters parameters)
    : friendlyObstructionView_(parameters.friendlyObstructionView),
      mediaType_(parameters.mediaType),
      webViewController_(std::move(webViewController)),
      context_(webViewController_ ? webViewController_->context() : nullptr),
      contentURL_(std::move(parameters.contentURL)),
      adType_(std::move(parameters.adType)),
      impressionType_(parameters.impressionType),
      useJavaScriptSessionService_(parameters.useJavaScriptSessionService) {
    auto verification = GADAdVerification::sharedInstance();
    if (useJavaScriptSessionService_ && verification && webViewController_) {
        javaScriptSessionService_ = verification->javaScriptSessionServiceForWebViewController(*webViewController_, adType_);
    }
    std::shared_ptr<platform::UIView> webView = webViewController_ ? webViewController_->webView() : nullptr;
    // Pushed even when the web view is null, so front() and back() on the stack are always valid.
    monitoredViews_.push_back(std::make_shared<GADAdVerificationMonitoredView>(webView));
}

void GADAdVerificationReporter::logError(const char* format, const platform::Error& error) const {
    GADLogErrorEventWithFormat(context_, format, error);
}

void GADAdVerificationReporter::beginAdSession() {
    if (!useJavaScriptSessionService_) {
        if (adSession_) {
            GADLogErrorEventWithFormat(context_, "Ad session already exists. Current ad session: %@",
                                       adSession_->identifier());
            // Nobody could finish it once replaced, and it would stay measured for ever.
            adSession_->finish();
        }
        auto verification = GADAdVerification::sharedInstance();
        adSession_ = verification && webViewController_
                         ? verification->adSessionForWebViewController(*webViewController_, mediaType_, contentURL_,
                                                                       impressionType_, adType_)
                         : nullptr;
        // With the table in GADAdVerification this holds for native ads whose media type is not 1.
        // In other sessions the page's script owns the impression, and adEvents_ stays null so
        // that the SDK does not report it too.
        const bool sdkOwnsImpression = adSession_ && adSession_->configuration() &&
                                       adSession_->configuration()->impressionOwner() == GADOMIDOwner::Native;
        adEvents_ = sdkOwnsImpression ? verification->adEventsForSession(adSession_) : nullptr;
    }
    // Added between creating and starting the session. The reference is then dropped, so a later
    // begin does not add it again.
    if (auto obstruction = friendlyObstructionView_.lock()) {
        addFriendlyObstructionInSession(obstruction, GADOMIDFriendlyObstructionPurpose::Other, "Other", nullptr);
        friendlyObstructionView_.reset();
    }
    // The script service has no start step here; it has existed since construction.
    if (useJavaScriptSessionService_ || !adSession_) return;
    adSession_->start();
    // Verification scripts expect a loaded event for every measured ad, ahead of its impression.
    if (adEvents_) adEvents_->loaded(nullptr);
}

void GADAdVerificationReporter::reportImpression() {
    impressionDue_ = true;
    reportDueImpression();
}

// Reported without a measured view, the impression would tell the scripts of an ad nowhere.
void GADAdVerificationReporter::reportDueImpression() {
    // If the impression comes before the view, it stays due and setMonitoredView reports it later.
    // Clearing the flag before the call means one request gives one report.
    if (!impressionDue_ || !adEvents_ || !currentMonitoredView()) return;
    impressionDue_ = false;
    adEvents_->impressionOccurred(nullptr);
}

void GADAdVerificationReporter::endAdSession() {
    // With the controller taken out, a later beginAdSession can create no session, and a second
    // end in library mode returns before scheduling another release.
    auto controller = std::move(webViewController_);
    webViewController_ = nullptr;
    if (!useJavaScriptSessionService_) {
        if (adSession_) adSession_->finish();
        adSession_ = nullptr;
        adEvents_ = nullptr;
        if (!controller) return;
        // The controller rides along until the delay is over, then goes with the block.
        const double delay = GADSettings::sharedInstance()->doubleForKey(kWebViewDeallocateTimeoutSetting);
        // finish() has already run; releasing the page at once could cut off scripts still
        // handling the end of the session.
        GADDispatchAfter(GADDispatchTimeFromInterval(delay), platform::DispatchQueue::main(),
                         [controller = std::move(controller)]() mutable { controller.reset(); });
        return;
    }
    if (!javaScriptSessionService_) return;
    auto context = context_;
    // The callback owns the controller, so the web view survives until the teardown has reported,
    // with or without an error. It captures a copy of the context instead of the reporter, which
    // may be gone by then.
    javaScriptSessionService_->tearDown(
        [context, controller = std::move(controller)](bool, std::optional<platform::Error> error) mutable {
            if (error) {
                GADLogErrorEventWithFormat(context, "Failed to tear down JavaScript session service. Error: %@", *error);
            }
            controller.reset();
        });
}

void GADAdVerificationReporter::setOMSessionView(const std::shared_ptr<platform::UIView>& view) {
    if (useJavaScriptSessionService_) {
        // In script mode only native ads name their view; for other ad types the call is ignored.
        if (!javaScriptSessionService_ || adType_ != kGADAdVerificationNativeAdType) return;
        platform::Error error;
        if (!javaScriptSessionService_->setAdView(view, &error)) logError("Failed to set monitored ad view. Error: %@", error);
        return;
    }
    if (adSession_) adSession_->setMainAdView(view);
}

// Returns false when there is no session or service, and then leaves the error untouched.
bool GADAdVerificationReporter::addFriendlyObstructionInSession(const std::shared_ptr<platform::UIView>& view,
                                                                GADOMIDFriendlyObstructionPurpose purpose,
                                                                const std::string& detailedReason,
                                                                platform::Error* error) {
    if (useJavaScriptSessionService_) {
        return javaScriptSessionService_ &&
               javaScriptSessionService_->addFriendlyObstruction(view, purpose, detailedReason, error);
    }
    return adSession_ && adSession_->addFriendlyObstruction(view, purpose, detailedReason, error);
}

void GADAdVerificationReporter::setMonitoredView(const std::shared_ptr<platform::UIView>& view) {
    setOMSessionView(view);
    currentMonitoredView_ = view;
    monitoredViews_.front()->setMonitoredView(view);
    // Last, because the check for a due impression reads the current view set just above.
    reportDueImpression();
}

void GADAdVerificationReporter::addExpandView(const std::shared_ptr<platform::UIView>& view,
                                              const std::shared_ptr<platform::Object>& presenter) {
    // An expanded view is accepted only on top of a view that is already measured and still alive.
    if (!view || !presenter || !currentMonitoredView()) return;
    setOMSessionView(view);
    currentMonitoredView_ = view;
    auto entry = std::make_shared<GADAdVerificationMonitoredView>(view);
    monitoredViews_.push_back(entry);
    if (auto controller = std::dynamic_pointer_cast<GADFullScreenAdViewController>(presenter)) {
        if (auto closeButton = controller->closeButton()) {
            // Declared friendly so that the button lying over the ad does not count as covering
            // it.
            addFriendlyObstructionInSession(closeButton, GADOMIDFriendlyObstructionPurpose::CloseAd, "Close button",
                                            nullptr);
        }
    }
    // The entry owns the observer, which owns this block, so strong captures would keep the entry
    // alive through itself.
    std::weak_ptr<GADAdVerificationReporter> weakSelf = weak_from_this();
    std::weak_ptr<GADAdVerificationMonitoredView> weakEntry = entry;
    entry->addObserverForMonitoredViewDismissal(presenter, [weakSelf, weakEntry] {
        auto self = weakSelf.lock();
        // The strong local matters: stopping erases the entry from the stack, and without it the
        // observer would be destroyed while its own block runs.
        auto entry = weakEntry.lock();
        if (self && entry) self->stopTrackingAdVerificationView(entry);
    });
}

// If either object comes back null, addExpandView does nothing.
void GADAdVerificationReporter::addExpandViewFromNotification(const GADNotification& notification) {
    addExpandView(notification.userInfoObject<platform::UIView>(kGADAdVerificationNewMonitoredViewKey),
                  notification.userInfoObject<platform::Object>(kGADPresenterUserInfoKey));
}

void GADAdVerificationReporter::stopTrackingAdVerificationView(
    const std::shared_ptr<GADAdVerificationMonitoredView>& entry) {
    auto found = std::find(monitoredViews_.begin(), monitoredViews_.end(), entry);
    // The base entry is the ad's own view and never leaves.
    if (found == monitoredViews_.end() || found == monitoredViews_.begin()) return;
    // Entries above the found one were opened on top of it and go too. With base, A and B on the
    // stack, dismissing A leaves base, while dismissing B leaves A on top. The cleanup passes a
    // reference into this vector, so entry must not be read after this line.
    monitoredViews_.erase(found, monitoredViews_.end());
    auto top = monitoredViews_.back()->monitoredView();
    currentMonitoredView_ = top;
    setOMSessionView(top);
}

void GADAdVerificationReporter::cleanUpDeallocatedMonitoredViews() {
    // Starts at 1 to spare the base entry. The lowest vanished entry takes all above it along, so
    // one cut is enough, and returning at once avoids using the index on the shortened stack.
    for (size_t i = 1; i < monitoredViews_.size(); ++i) {
        if (monitoredViews_[i]->monitoredView()) continue;
        stopTrackingAdVerificationView(monitoredViews_[i]);
        return;
    }
}

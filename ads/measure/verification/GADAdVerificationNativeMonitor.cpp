/*
 * Turns the notices posted for a native ad into calls on a reporter and into events for the
 * measurement page. Several notices may start the session, and a flag lets just the first through;
 * the view to measure arrives separately, in a notice's user info. The web view controller is
 * shared with the reporter: the monitor uses it to send script events, the reporter to create the
 * session. A partner name in the parameters changes the shared partner before the reporter is
 * made.
 */
#include "ads/measure/verification/GADAdVerificationNativeMonitor.h"

#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/measure/verification/GADAdVerification.h"
#include "ads/measure/verification/GADAdVerificationNotifications.h"
#include "ads/render/actions/GADEventScript.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/mraid/GADExpandActionMonitor.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"

std::shared_ptr<GADAdVerificationNativeMonitor> GADAdVerificationNativeMonitor::make(
    const std::shared_ptr<platform::Object>& ad, std::shared_ptr<GADWebViewController> webViewController,
    GADAdVerificationNativeParameters parameters) {
    if (parameters.partnerName) {
        if (auto verification = GADAdVerification::sharedInstance()) {
            auto current = verification->partner();
            // Must precede the reporter, whose constructor may already create a script session
            // service with the current partner. The new partner takes over the current one's
            // version string, or an empty one if there is none; if it cannot be made, the current
            // partner stays.
            if (auto partner = GADOMIDPartner::make(*parameters.partnerName, current ? current->versionString() : ""))
                verification->setPartner(partner);
        }
    }
    std::shared_ptr<GADAdVerificationNativeMonitor> monitor(new GADAdVerificationNativeMonitor());
    monitor->webViewController_ = webViewController;
    GADAdVerificationReporterParameters reporterParameters;
    reporterParameters.mediaType = parameters.nativeMediaType;
    reporterParameters.contentURL = parameters.contentURL;
    reporterParameters.impressionType = parameters.impressionType;
    reporterParameters.adType = parameters.adType;
    reporterParameters.useJavaScriptSessionService = parameters.useJavaScriptSessionService;
    monitor->reporter_ = GADAdVerificationReporter::make(std::move(webViewController), std::move(reporterParameters));
    if (!ad) return monitor;

    std::weak_ptr<GADAdVerificationNativeMonitor> weak = monitor;
    const auto& main = platform::OperationQueue::mainQueue();
    // The outer lambda captures locals by reference and is used only within this call. The inner
    // one outlives it, so it copies the weak pointer and the action.
    auto observe = [&](const char* name, std::function<void(GADAdVerificationNativeMonitor&, const GADNotification&)> act) {
        monitor->observers_.addObserverForName(name, ad, main, [weak, act](const GADNotification& notification) {
            if (auto self = weak.lock()) act(*self, notification);
        });
    };
    observe(kGADAdAttachedFormatNotification, [](GADAdVerificationNativeMonitor& self, const GADNotification& note) {
        if (!GADBoolForKey(&note.userInfo.dictionary(), "skipStartingAdSession")) self.beginAdSession();
    });
    observe(kGADAdVerificationImpressionDid,
            [](GADAdVerificationNativeMonitor& self, const GADNotification&) { self.adDidMakeImpression(); });
    observe(kGADExpandViewTrackNotification,
            [](GADAdVerificationNativeMonitor& self, const GADNotification& note) { self.trackExpandView(note); });
    observe(kGADNativeAdTrackViewNotification, [](GADAdVerificationNativeMonitor& self, const GADNotification& note) {
        // Begins first, so that a session exists to receive the view set next.
        self.beginAdSession();
        self.setMonitoredView(note);
    });
    observe(kGADAdVerificationNativeStartMeasurementDid,
            [](GADAdVerificationNativeMonitor& self, const GADNotification&) { self.beginAdSession(); });
    observe(kGADAdVerificationNativeSetMeasurementViewDid,
            [](GADAdVerificationNativeMonitor& self, const GADNotification& note) { self.setMonitoredView(note); });
    if (parameters.nativeMediaType == 1) {
        observe(kGADClickRecordNotification,
                [](GADAdVerificationNativeMonitor& self, const GADNotification&) { self.adDidRecordClick(); });
    }
    return monitor;
}

GADAdVerificationNativeMonitor::~GADAdVerificationNativeMonitor() {
    // Moves the monitor's reference into the block so that it is dropped on the main queue,
    // whichever thread destroys the monitor. The reporter still holds its own reference, which
    // endAdSession deals with in the next block.
    platform::DispatchQueue::main()->async(
        [controller = std::move(webViewController_)]() mutable { controller.reset(); });
    platform::DispatchQueue::main()->async([reporter = reporter_] { reporter->endAdSession(); });
}

void GADAdVerificationNativeMonitor::beginAdSession() {
    // Checked before the flag is set, so a failed attempt does not use up the single start.
    if (!webViewController_) {
        GADLogErrorEvent(nullptr, "Web view controller must exist, before ad session begins.");
        return;
    }
    if (sessionBegun_.exchange(true)) return;
    reporter_->beginAdSession();
}

void GADAdVerificationNativeMonitor::sendEvent(const std::string& name) {
    if (webViewController_) webViewController_->asyncEvaluateJavaScriptFromString(GADJSReceiveMessageScript(name, std::nullopt));
}

void GADAdVerificationNativeMonitor::adDidMakeImpression() {
    // The events object is created while the session begins, so an impression without a prior
    // attachment has to start it here. If no view is known yet, the reporter keeps the impression
    // until one is set.
    beginAdSession();
    reporter_->reportImpression();
    sendEvent("onSdkLoaded");
    sendEvent("onSdkImpression");
}

void GADAdVerificationNativeMonitor::adDidRecordClick() { sendEvent("onSdkAdUserInteractionClick"); }

void GADAdVerificationNativeMonitor::setMonitoredView(const GADNotification& notification) {
    // A notice without a view leaves the measured view as it is.
    if (auto view = notification.userInfoObject<platform::UIView>("view")) reporter_->setMonitoredView(view);
}

void GADAdVerificationNativeMonitor::trackExpandView(const GADNotification& notification) {
    // An expand may arrive before any other starting notice, and the expanded view needs a session
    // to be handed to.
    beginAdSession();
    reporter_->addExpandViewFromNotification(notification);
}

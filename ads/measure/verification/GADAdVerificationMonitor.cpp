/*
 * Ties the measurement of a web ad to the notices posted for that ad. Attachment and impression
 * both lead to the same guarded start, after which the reporter receives the web view to measure;
 * expand notices go straight to the reporter. The ad view is held weakly, so measurement does not
 * prolong its life, while the reporter is shared so that it can outlast the monitor and end the
 * session.
 */
#include "ads/measure/verification/GADAdVerificationMonitor.h"

#include "ads/measure/verification/GADAdVerificationNotifications.h"
#include "ads/render/mraid/GADExpandActionMonitor.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "platform/web/WKWebView.h"

std::shared_ptr<GADAdVerificationMonitor> GADAdVerificationMonitor::make(const std::shared_ptr<platform::Object>& ad,
                                                                         const std::shared_ptr<GADWebAdView>& adView,
                                                                         GADAdVerificationReporterParameters parameters) {
    std::shared_ptr<GADAdVerificationMonitor> monitor(new GADAdVerificationMonitor());
    monitor->adView_ = adView;
    monitor->reporter_ =
        GADAdVerificationReporter::make(adView ? adView->webViewController() : nullptr, std::move(parameters));
    // Without an ad there is nothing to observe, but the monitor still works through direct calls.
    if (!ad) return monitor;
    // The monitor owns these observers, so a strong capture would make it keep itself alive.
    std::weak_ptr<GADAdVerificationMonitor> weak = monitor;
    const auto& main = platform::OperationQueue::mainQueue();
    monitor->observers_.addObserverForName(kGADAdAttachedFormatNotification, ad, main, [weak](const GADNotification&) {
        if (auto self = weak.lock()) self->beginAdSession();
    });
    monitor->observers_.addObserverForName(kGADAdVerificationImpressionDid, ad, main, [weak](const GADNotification&) {
        if (auto self = weak.lock()) self->adDidMakeImpression();
    });
    monitor->observers_.addObserverForName(kGADExpandViewTrackNotification, ad, main,
                                           [weak](const GADNotification& notification) {
                                               if (auto self = weak.lock()) self->trackExpandView(notification);
                                           });
    return monitor;
}

GADAdVerificationMonitor::~GADAdVerificationMonitor() {
    // The block holds its own reference, so the reporter lives until the main queue has ended the
    // session.
    platform::DispatchQueue::main()->async([reporter = reporter_] { reporter->endAdSession(); });
}

void GADAdVerificationMonitor::beginAdSession() {
    // exchange returns the old value, so the first caller passes and later ones stop here.
    if (sessionBegun_.exchange(true)) return;
    reporter_->beginAdSession();
    auto adView = adView_.lock();
    auto controller = adView ? adView->webViewController() : nullptr;
    // Comes after the session exists, because the reporter passes the view on to the session it
    // holds at that moment.
    reporter_->setMonitoredView(controller ? controller->webView() : nullptr);
}

void GADAdVerificationMonitor::adDidMakeImpression() {
    beginAdSession();
    auto adView = adView_.lock();
    if (!adView) return;
    adView->dispatchSDKEvent("onSdkLoaded", std::nullopt);
    adView->dispatchSDKEvent("onSdkImpression", std::nullopt);
}

void GADAdVerificationMonitor::trackExpandView(const GADNotification& notification) {
    reporter_->addExpandViewFromNotification(notification);
}

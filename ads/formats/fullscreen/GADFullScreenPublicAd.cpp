/*
 * Relays between the application and one engine. Calls from the application are reported to the
 * log and handed to the engine; events from the engine go through forward(), which reports them
 * and calls the application's delegate with this wrapper in place of the engine. No ad state is
 * kept here, so answers come from the engine each time.
 */
#include "ads/formats/fullscreen/GADFullScreenPublicAd.h"

#include "ads/core/logging/GADEventLog.h"

GADFullScreenPublicAd::GADFullScreenPublicAd(std::shared_ptr<GADFullScreenAd> fullScreenAd, std::string className)
    : fullScreenAd_(std::move(fullScreenAd)), className_(std::move(className)) {}

// Reads the context from the engine on each call, so fullScreenAd_ must not be null.
void GADFullScreenPublicAd::reportCall(const std::string& selector) const {
    GADLogPublicAPICall("-[" + className_ + " " + selector + "]", fullScreenAd_->context());
}

std::shared_ptr<const GADResponseInfo> GADFullScreenPublicAd::responseInfo() const {
    reportCall("responseInfo");
    return fullScreenAd_->responseInfo();
}

void GADFullScreenPublicAd::setPaidEventHandler(GADFullScreenAd::PaidEventHandler handler) {
    reportCall("setPaidEventHandler:");
    fullScreenAd_->setPaidEventHandler(std::move(handler));
}

bool GADFullScreenPublicAd::canPresentFromRootViewController(
    const std::shared_ptr<platform::UIViewController>& rootViewController, platform::Error* error) {
    reportCall("canPresentFromRootViewController:error:");
    return fullScreenAd_->canPresentFromRootViewController(rootViewController, error);
}

// The locked pointer keeps the delegate alive for the whole call, even if the application drops it
// meanwhile. With no delegate the event is neither reported nor passed on.
void GADFullScreenPublicAd::forward(const char* selector,
                                    const std::function<void(GADFullScreenContentDelegate&)>& call) {
    auto delegate = fullScreenContentDelegate();
    if (!delegate) return;
    reportCall(selector);
    call(*delegate);
}

void GADFullScreenPublicAd::adWillPresentFullScreenContent(GADFullScreenPresentingAd&) {
    forward("adWillPresentFullScreenContent:", [this](auto& delegate) { delegate.adWillPresentFullScreenContent(*this); });
}

void GADFullScreenPublicAd::adWillDismissFullScreenContent(GADFullScreenPresentingAd&) {
    forward("adWillDismissFullScreenContent:", [this](auto& delegate) { delegate.adWillDismissFullScreenContent(*this); });
}

void GADFullScreenPublicAd::adDidDismissFullScreenContent(GADFullScreenPresentingAd&) {
    forward("adDidDismissFullScreenContent:", [this](auto& delegate) { delegate.adDidDismissFullScreenContent(*this); });
}

void GADFullScreenPublicAd::didFailToPresentFullScreenContentWithError(GADFullScreenPresentingAd&,
                                                                       const platform::Error& error) {
    // Capturing the error by reference is sound because forward() runs the lambda before it
    // returns and never stores it.
    forward("ad:didFailToPresentFullScreenContentWithError:",
            [this, &error](auto& delegate) { delegate.didFailToPresentFullScreenContentWithError(*this, error); });
}

void GADFullScreenPublicAd::adDidRecordImpression(GADFullScreenPresentingAd&) {
    forward("adDidRecordImpression:", [this](auto& delegate) { delegate.adDidRecordImpression(*this); });
}

void GADFullScreenPublicAd::adDidRecordClick(GADFullScreenPresentingAd&) {
    forward("adDidRecordClick:", [this](auto& delegate) { delegate.adDidRecordClick(*this); });
}

// Asks the delegate directly instead of through forward(), so the question leaves no report in the
// log; without a delegate the answer is false.
bool GADFullScreenPublicAd::implementsAdDidPresentFullScreenContent() const {
    auto delegate = fullScreenContentDelegate();
    return delegate && delegate->implementsAdDidPresentFullScreenContent();
}

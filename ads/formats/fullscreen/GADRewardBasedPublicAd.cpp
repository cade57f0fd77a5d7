/*
 * Passes the reward-specific calls of a public ad to the engine it wraps, and the engine's
 * metadata notice back to the application's delegate.
 */
#include "ads/formats/fullscreen/GADRewardBasedPublicAd.h"

void GADRewardBasedPublicAd::presentFromRootViewController(
    const std::shared_ptr<platform::UIViewController>& rootViewController, std::function<void()> userDidEarnRewardHandler) {
    fullScreenAd_->presentFromRootViewController(rootViewController, std::move(userDidEarnRewardHandler));
}

platform::Value::Dictionary GADRewardBasedPublicAd::adMetadata() const {
    reportCall("adMetadata");
    return fullScreenAd_->adMetadata();
}

void GADRewardBasedPublicAd::adMetadataDidChange(GADFullScreenPresentingAd&) {
    auto delegate = adMetadataDelegate();
    // The delegate is held weakly, so a notice after its release ends here, unreported.
    if (!delegate) return;
    reportCall("adMetadataDidChange:");
    delegate->adMetadataDidChange(*this);
}

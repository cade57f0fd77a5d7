/*
 * Bridges a custom event request to a NativeAd load: the server parameter is parsed into
 * credentials, the ad is loaded in the form that reports through notifications, and the ad or the
 * error goes back to the delegate. setDelegate must come before the request, which otherwise
 * returns without an answer.
 */
#include "adapters/testnetwork/TestNetworkNativeCustomEvent.h"

#include "adapters/testnetwork/TestNetworkCreative.h"
#include "adapters/testnetwork/TestNetworkNativeAd.h"

namespace testnetwork {

void NativeCustomEvent::setDelegate(const std::shared_ptr<GADCustomEventNativeAdDelegate>& delegate) { delegate_ = delegate; }

void NativeCustomEvent::requestNativeAdWithParameter(const std::optional<std::string>& serverParameter,
                                                     std::shared_ptr<const GADCustomEventRequest>,
                                                     const std::vector<std::string>&,
                                                     const std::vector<std::shared_ptr<GADAdLoaderOptions>>&,
                                                     const std::shared_ptr<platform::UIViewController>&) {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    std::optional<platform::Value::Dictionary> credentials;
    if (serverParameter) {
        auto parsed = platform::Value::fromJSON(*serverParameter);
        // JSON that parses but is no object, such as [1], leaves the credentials unset and fails
        // like a missing parameter.
        if (parsed && parsed->isDictionary()) credentials = *parsed->asDictionary();
    }
    if (!credentials) {
        delegate->customEventNativeAdDidFailToLoadWithError(
            *this, platform::Error::withDescription(kCreativeErrorDomain, 7, "The server parameter is not the network's."));
        return;
    }
    // Stored before the load starts, so handlesUserClicks and handlesUserImpressions already agree
    // with the ad when the delegate receives it.
    sdkCountsEvents_ = NativeAd::sdkCountsEvents(*credentials);
    std::weak_ptr<NativeCustomEvent> weakSelf = std::static_pointer_cast<NativeCustomEvent>(shared_from_this());
    NativeAd::loadReportingThroughNotifications(
        *credentials, [weakSelf](std::shared_ptr<NativeAd> ad, std::optional<platform::Error> error) {
            auto self = weakSelf.lock();
            // The delegate is locked again because it or this object may have gone during the
            // load; the result is then dropped.
            auto delegate = self ? self->delegate_.lock() : nullptr;
            if (!delegate) return;
            if (ad) {
                delegate->customEventNativeAdDidReceiveMediatedUnifiedNativeAd(*self, ad);
            } else {
                delegate->customEventNativeAdDidFailToLoadWithError(*self, error);
            }
        });
}

}  // namespace testnetwork

/*
 * Serves native ads through the older connector interface and refuses banners and interstitials
 * with an error. Results go to the connector given at initialisation, which is held weakly and can
 * be dropped at any time, so each path locks it first and stays silent when it is gone.
 */
#include "adapters/testnetwork/TestNetworkLegacyAdapter.h"

#include "adapters/testnetwork/TestNetworkCreative.h"
#include "adapters/testnetwork/TestNetworkNativeAd.h"
#include "ads/mediation/protocols/GADMAdNetworkConnector.h"

namespace testnetwork {

void LegacyAdapter::initWithGADMAdNetworkConnector(const std::shared_ptr<GADMAdNetworkConnector>& connector) {
    connector_ = connector;
}

void LegacyAdapter::getBannerWithSize(const GADAdSize&) { failNotNative(); }

void LegacyAdapter::getInterstitial() { failNotNative(); }

// Empty because getInterstitial only ever fails, leaving nothing to present.
void LegacyAdapter::presentInterstitialFromRootViewController(const std::shared_ptr<platform::UIViewController>&) {}

void LegacyAdapter::getNativeAdWithAdTypes(const std::vector<std::string>&,
                                           const std::vector<std::shared_ptr<GADAdLoaderOptions>>&) {
    auto connector = connector_.lock();
    if (!connector) return;
    const platform::Value::Dictionary credentials = connector->credentials().value_or(platform::Value::Dictionary{});
    // Stored before the load starts, so the two handlesUser methods already answer for this
    // request when its ad arrives.
    sdkCountsEvents_ = NativeAd::sdkCountsEvents(credentials);
    std::weak_ptr<LegacyAdapter> weakSelf = std::static_pointer_cast<LegacyAdapter>(shared_from_this());
    NativeAd::loadReportingThroughNotifications(
        credentials, [weakSelf](std::shared_ptr<NativeAd> ad, std::optional<platform::Error> error) {
            // The load does not keep the adapter alive. A result that arrives after the adapter is
            // gone, or after stopBeingDelegate, is dropped.
            auto self = weakSelf.lock();
            auto connector = self ? self->connector_.lock() : nullptr;
            if (!connector) return;
            if (ad) {
                connector->adapterDidReceiveMediatedUnifiedNativeAd(*self, ad);
            } else {
                connector->adapterDidFailAd(*self, error);
            }
        });
}

void LegacyAdapter::stopBeingDelegate() { connector_.reset(); }

// The inverse of the credentials' choice: when the SDK counts events, this answers false. The
// optional always holds a value.
std::optional<bool> LegacyAdapter::handlesUserImpressions() const { return !sdkCountsEvents_; }

std::optional<bool> LegacyAdapter::handlesUserClicks() const { return !sdkCountsEvents_; }

// Reports the failure before the requesting call returns.
void LegacyAdapter::failNotNative() {
    auto connector = connector_.lock();
    if (!connector) return;
    connector->adapterDidFailAd(
        *this, platform::Error::withDescription(kCreativeErrorDomain, 6, "The legacy adapter serves native ads only."));
}

}  // namespace testnetwork

#pragma once
// The test network's adapter of the older connector protocol, registered as
// "GADMAdapterTestNetworkLegacy": it serves native ads only, from the credentials the connector
// hands it (the same as the bidding adapter's), and asks for banners and interstitials fail.
// Main thread only.

#include <memory>

#include "ads/mediation/protocols/GADMAdNetworkAdapter.h"
#include "platform/foundation/Object.h"

namespace testnetwork {

inline constexpr const char* kLegacyAdapterClassName = "GADMAdapterTestNetworkLegacy";

class LegacyAdapter : public platform::Object, public GADMAdNetworkAdapter {
public:
    void initWithGADMAdNetworkConnector(const std::shared_ptr<GADMAdNetworkConnector>& connector) override;
    void getBannerWithSize(const GADAdSize& adSize) override;
    void getInterstitial() override;
    void presentInterstitialFromRootViewController(
        const std::shared_ptr<platform::UIViewController>& rootViewController) override;
    void getNativeAdWithAdTypes(const std::vector<std::string>& adTypes,
                                const std::vector<std::shared_ptr<GADAdLoaderOptions>>& options) override;
    void stopBeingDelegate() override;

    std::optional<bool> handlesUserImpressions() const override;
    std::optional<bool> handlesUserClicks() const override;

private:
    void failNotNative();

    std::weak_ptr<GADMAdNetworkConnector> connector_;
    bool sdkCountsEvents_ = false;
};

}  // namespace testnetwork

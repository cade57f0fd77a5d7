#pragma once
// The test network's native custom event, registered as "TestNetworkNativeCustomEvent": its
// server parameter is a JSON object with the network's credentials ({"ad_url", "placement",
// "sdk_counts_events"?}); anything else fails the request. Main thread only.

#include <memory>

#include "ads/mediation/protocols/GADCustomEventNativeAd.h"
#include "platform/foundation/Object.h"

namespace testnetwork {

inline constexpr const char* kNativeCustomEventClassName = "TestNetworkNativeCustomEvent";

class NativeCustomEvent : public platform::Object, public GADCustomEventNativeAd {
public:
    void setDelegate(const std::shared_ptr<GADCustomEventNativeAdDelegate>& delegate) override;
    void requestNativeAdWithParameter(const std::optional<std::string>& serverParameter,
                                      std::shared_ptr<const GADCustomEventRequest> request,
                                      const std::vector<std::string>& adTypes,
                                      const std::vector<std::shared_ptr<GADAdLoaderOptions>>& options,
                                      const std::shared_ptr<platform::UIViewController>& rootViewController) override;
    bool handlesUserClicks() const override { return !sdkCountsEvents_; }
    bool handlesUserImpressions() const override { return !sdkCountsEvents_; }

private:
    std::weak_ptr<GADCustomEventNativeAdDelegate> delegate_;
    bool sdkCountsEvents_ = false;
};

}  // namespace testnetwork

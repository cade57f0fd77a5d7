#pragma once
// The ad objects an adapter of the new protocol hands back from a load: the SDK shows, presents
// and measures them. They are the adapter's own objects; the loaded SDK ad keeps them alive.
// Optional methods are explicit capabilities: the SDK calls changeAdSizeTo only when
// implementsChangeAdSize() says so, and reads handlesUserClicks/Impressions only when present.

#include <memory>
#include <optional>

#include "ads/formats/banner/GADAdSize.h"

namespace platform {
class UIView;
class UIViewController;
}  // namespace platform

class GADMediationBannerAd {
public:
    virtual ~GADMediationBannerAd() = default;
    virtual std::shared_ptr<platform::UIView> view() = 0;
    virtual bool implementsChangeAdSize() const { return false; }
    virtual void changeAdSizeTo(const GADAdSize& /*adSize*/) {}
};

// Interstitial, rewarded, rewarded interstitial and app open ads are presented the same way.
class GADMediationFullScreenAd {
public:
    virtual ~GADMediationFullScreenAd() = default;
    virtual void presentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController) = 0;
};

class GADMediationInterstitialAd : public virtual GADMediationFullScreenAd {};
class GADMediationRewardedAd : public virtual GADMediationFullScreenAd {};
class GADMediationAppOpenAd : public virtual GADMediationFullScreenAd {};

// The assets of a mediated native ad are read through the unified native ad protocol of the
// native ads (a mediated native ad object also adopts it; the renderer checks).
class GADMediationNativeAd {
public:
    virtual ~GADMediationNativeAd() = default;
    virtual std::optional<bool> handlesUserClicks() const { return std::nullopt; }
    virtual std::optional<bool> handlesUserImpressions() const { return std::nullopt; }
};

#pragma once
// Loads a banner through a legacy adapter ("ThirdPartyRendererBanner"): the adapter's view is
// shown inside the SDK's own container, sized and measured as any banner. A later view from the
// adapter refreshes the banner in place; a failure after the load invalidates it.

#include <memory>

#include "ads/mediation/render/GADMediatedAdRenderer.h"

class GADSizedAdView;

inline constexpr const char* kGADMediationBannerAdRendererClassName = "GADMediationBannerAdRenderer";

class GADMediationBannerAdRenderer : public GADMediatedAdRenderer {
public:
    static void registerClass();

    void adapterDidReceiveAdView(GADMAdNetworkAdapter& adapter, std::shared_ptr<platform::UIView> view) override;
    void adapterWillPresentFullScreenModal(GADMAdNetworkAdapter& adapter) override;
    void adapterWillDismissFullScreenModal(GADMAdNetworkAdapter& adapter) override;
    void adapterDidDismissFullScreenModal(GADMAdNetworkAdapter& adapter) override;

protected:
    const char* formatSelector() const override;
    void requestAd(GADMAdNetworkAdapter& adapter) override;
    const char* rendererName() const override { return kGADMediationBannerAdRendererClassName; }

private:
    void loadWithAdView(const std::shared_ptr<platform::UIView>& view);

    std::mutex viewLock_;
    std::weak_ptr<GADSizedAdView> sizedView_;
};

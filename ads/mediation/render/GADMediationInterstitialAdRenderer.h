#pragma once
// Loads an interstitial through a legacy adapter ("ThirdPartyRendererInterstitial") and presents
// it through the adapter when the application presents the loaded content. The first answer
// decides the load; a failure after it invalidates the content.

#include <memory>

#include "ads/formats/fullscreen/GADPresenting.h"
#include "ads/mediation/render/GADMediatedAdRenderer.h"

inline constexpr const char* kGADMediationInterstitialAdRendererClassName = "GADMediationInterstitialAdRenderer";

class GADMediationInterstitialAdRenderer : public GADMediatedAdRenderer, public GADAdPresenting {
public:
    static void registerClass();

    void adapterDidReceiveInterstitial(GADMAdNetworkAdapter& adapter) override;
    using GADMediatedAdRenderer::adapterDidReceiveInterstitial;
    void adapterWillPresentInterstitial(GADMAdNetworkAdapter& adapter) override;
    void adapterWillDismissInterstitial(GADMAdNetworkAdapter& adapter) override;
    void adapterDidDismissInterstitial(GADMAdNetworkAdapter& adapter) override;
    std::shared_ptr<platform::UIViewController> viewControllerForPresentingModalView() override;

    bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                      platform::Error* error) override;
    void present() override;

protected:
    const char* formatSelector() const override;
    void requestAd(GADMAdNetworkAdapter& adapter) override;
    const char* rendererName() const override { return kGADMediationInterstitialAdRendererClassName; }
};

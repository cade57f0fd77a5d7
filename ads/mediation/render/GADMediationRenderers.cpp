#include "ads/mediation/render/GADMediationRenderers.h"

#include <mutex>

#include "ads/mediation/render/GADCustomEventBannerAdRenderer.h"
#include "ads/mediation/render/GADCustomEventInterstitialAdRenderer.h"
#include "ads/mediation/render/GADCustomEventNativeAdRenderer.h"
#include "ads/mediation/render/GADMediationBannerAdRenderer.h"
#include "ads/mediation/render/GADMediationFullScreenAdRenderer.h"
#include "ads/mediation/render/GADMediationInterstitialAdRenderer.h"
#include "ads/mediation/render/GADMediationNativeAdRenderer.h"
#include "ads/mediation/render/GADRTBMediationBannerAdRenderer.h"
#include "ads/mediation/render/GADRTBMediationNativeAdRenderer.h"
#include "ads/mediation/render/GADUnifiedMediationAdRenderer.h"

void GADRegisterMediationRenderers() {
    static std::once_flag once;
    std::call_once(once, [] {
        GADUnifiedMediationAdRenderer::registerClasses();
        GADRTBMediationBannerAdRenderer::registerClass();
        GADRTBMediationNativeAdRenderer::registerClass();
        GADMediationFullScreenAdRenderer::registerClasses();
        GADMediationBannerAdRenderer::registerClass();
        GADMediationInterstitialAdRenderer::registerClass();
        GADMediationNativeAdRenderer::registerClass();
        GADCustomEventBannerAdRenderer::registerClass();
        GADCustomEventInterstitialAdRenderer::registerClass();
        GADCustomEventNativeAdRenderer::registerClass();
    });
}

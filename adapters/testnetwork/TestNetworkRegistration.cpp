// The library's entry point: registers the test network's classes with the SDK.

#include "adapters/testnetwork/GADMediationAdapterTestNetwork.h"
#include "ads/mediation/protocols/GADAdapterLibrary.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"

extern "C" __attribute__((visibility("default"))) bool GADRegisterAdapterClasses(platform::ClassRegistry* registry) {
    if (!registry) return false;
    return GADAdapterClassBuilder::forType<GADMediationAdapterTestNetwork>(kTestNetworkAdapterClassName)
        .conformsTo(kGADRTBAdapterProtocol)
        .implements(kGADLoadBannerSelector)
        .implements(kGADLoadInterstitialSelector)
        .implements(kGADLoadRewardedSelector)
        .implements(kGADLoadRewardedInterstitialSelector)
        .implements(kGADLoadAppOpenSelector)
        .implements(kGADLoadNativeSelector)
        .setUp(&GADMediationAdapterTestNetwork::setUpWithConfiguration)
        .adapterVersion({1, 4, 0})
        .adSDKVersion({7, 2, 0})
        .registerIn(*registry);
}

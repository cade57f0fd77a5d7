// The library's entry point: registers the test network's classes with the SDK: its bidding
// adapter, its legacy native adapter and its native custom event.

#include "adapters/testnetwork/GADMediationAdapterTestNetwork.h"
#include "adapters/testnetwork/TestNetworkLegacyAdapter.h"
#include "adapters/testnetwork/TestNetworkNativeCustomEvent.h"
#include "ads/mediation/protocols/GADAdapterLibrary.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"

// Registers the adapter classes in the given registry and answers true only when all three
// registrations succeed. Each class is described by a builder chain, which names its protocol and
// further details and ends in registerIn. The results are held separately, so one failure does not
// keep the later classes from being registered.
extern "C" __attribute__((visibility("default"))) bool GADRegisterAdapterClasses(platform::ClassRegistry* registry) {
    if (!registry) return false;
    const bool bidding = GADAdapterClassBuilder::forType<GADMediationAdapterTestNetwork>(kTestNetworkAdapterClassName)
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
    // Only the native selector is declared, although the class also overrides the banner and
    // interstitial calls. The version is a text here and a triple for the bidding adapter; both
    // say 1.4.0, so raising the version means changing both.
    const bool legacy = GADAdapterClassBuilder::forType<testnetwork::LegacyAdapter>(testnetwork::kLegacyAdapterClassName)
                            .conformsTo(kGADMAdNetworkAdapterProtocol)
                            .implements(kGADGetNativeAdSelector)
                            .classMethod<GADMAdNetworkAdapterClassName>("adapterVersion", [] { return std::string("1.4.0"); })
                            .registerIn(*registry);
    const bool customEvent =
        GADAdapterClassBuilder::forType<testnetwork::NativeCustomEvent>(testnetwork::kNativeCustomEventClassName)
            .conformsTo(kGADCustomEventNativeAdProtocol)
            .registerIn(*registry);
    return bidding && legacy && customEvent;
}

/*
 * Declares an adapter without fields: each call works from the configuration or parameters passed
 * to it, so calls on one instance share nothing through it. Set-up is static and needs no
 * instance, while bidding and the loads override the adapter protocol. Results come back through
 * the completion handlers, not as return values.
 */
#pragma once
// The test network's adapter: set-up checks the configured app key, and bidding answers a
// token the network's server verifies. The server configures how each call answers
// (TestNetworkBehaviour.h). Loads hand over to the format classes beside it.

#include <memory>

#include "ads/mediation/protocols/GADRTBAdapter.h"
#include "platform/foundation/Object.h"

inline constexpr const char* kTestNetworkAdapterClassName = "GADMediationAdapterTestNetwork";
// Domain of the set-up errors (1 and 2) and the bidding errors (3 and 4). Errors from fetching a
// creative carry kCreativeErrorDomain instead, so a code means something only together with its
// domain.
inline constexpr const char* kTestNetworkErrorDomain = "com.testnetwork.adapter";

class GADMediationAdapterTestNetwork : public platform::Object, public GADRTBAdapter {
public:
    // Completes with no error when the app key is accepted.
    static void setUpWithConfiguration(std::shared_ptr<const GADMediationServerConfiguration> configuration,
                                       GADMediationAdapterSetUpCompletionBlock completionHandler);

    // Completes with a token or an error, the other being empty. A "throw" plan leaves by
    // exception instead, without calling the handler.
    void collectSignalsForRequestParameters(std::shared_ptr<const GADRTBRequestParameters> params,
                                            GADRTBSignalCompletionHandler completionHandler) override;

    void loadBannerForAdConfiguration(std::shared_ptr<GADMediationBannerAdConfiguration> adConfiguration,
                                      GADMediationBannerLoadCompletionHandler completionHandler) override;
    void loadInterstitialForAdConfiguration(std::shared_ptr<GADMediationInterstitialAdConfiguration> adConfiguration,
                                            GADMediationInterstitialLoadCompletionHandler completionHandler) override;
    void loadRewardedAdForAdConfiguration(std::shared_ptr<GADMediationRewardedAdConfiguration> adConfiguration,
                                          GADMediationRewardedLoadCompletionHandler completionHandler) override;
    // Ends in the same load as loadRewardedAdForAdConfiguration, so a change to the rewarded ad
    // changes both formats.
    void loadRewardedInterstitialAdForAdConfiguration(std::shared_ptr<GADMediationRewardedAdConfiguration> adConfiguration,
                                                      GADMediationRewardedLoadCompletionHandler completionHandler) override;
    void loadNativeAdForAdConfiguration(std::shared_ptr<GADMediationNativeAdConfiguration> adConfiguration,
                                        GADMediationNativeLoadCompletionHandler completionHandler) override;
    void loadAppOpenAdForAdConfiguration(std::shared_ptr<GADMediationAppOpenAdConfiguration> adConfiguration,
                                         GADMediationAppOpenLoadCompletionHandler completionHandler) override;
};

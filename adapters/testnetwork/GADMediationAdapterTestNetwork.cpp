/*
 * Answers set-up and bidding from the settings of the first credentials, and passes ad loads on to
 * the format classes. For set-up and bidding, the settings give both an answer plan, read under
 * the prefix "setup_" or "signals_", and the values to check; testnetwork::deliver then decides
 * which of two callbacks runs, when and on which thread. The first callback checks the values and
 * can still end in an error, while the second reports the network as unavailable. No state is kept
 * between calls, so set-up's outcome does not affect later bidding or loads.
 */
#include "adapters/testnetwork/GADMediationAdapterTestNetwork.h"

#include "adapters/testnetwork/TestNetworkBannerAd.h"
#include "adapters/testnetwork/TestNetworkBehaviour.h"
#include "adapters/testnetwork/TestNetworkCreative.h"
#include "adapters/testnetwork/TestNetworkNativeAd.h"
#include "adapters/testnetwork/TestNetworkFullScreenAd.h"
#include "adapters/testnetwork/TestNetworkToken.h"
#include "ads/mediation/registry/GADMediationServerConfiguration.h"
#include "ads/mediation/registry/GADRTBRequestParameters.h"

namespace {

using testnetwork::textAt;

// The first credentials' settings; the network configures one entry per format alike.
platform::Value::Dictionary firstSettings(const std::vector<std::shared_ptr<const GADMediationCredentials>>& credentials) {
    // Answers a copy, so callers may keep it after the credentials are gone. With no credentials
    // the empty dictionary makes the text lookups come out empty, which the checks below then
    // refuse.
    return credentials.empty() ? platform::Value::Dictionary{} : credentials.front()->settings();
}

// A colon anywhere rules a field out, as does empty text: "app1" passes, "app:1" does not.
bool usable(const std::string& field) { return !field.empty() && field.find(':') == std::string::npos; }

}  // namespace

// A null configuration is treated like one without credentials. No behaviour is then configured,
// so the plan is the default "ok", the first callback runs, and the empty app key gives error 1
// rather than 2.
void GADMediationAdapterTestNetwork::setUpWithConfiguration(
    std::shared_ptr<const GADMediationServerConfiguration> configuration,
    GADMediationAdapterSetUpCompletionBlock completionHandler) {
    const platform::Value::Dictionary settings =
        configuration ? firstSettings(configuration->credentials()) : platform::Value::Dictionary{};
    const std::string appKey = textAt(settings, "app_key");
    // Both callbacks capture by value because a "late" or "other_thread" plan can run them after
    // this method has returned. The handler may therefore be called off the caller's thread, twice
    // under "twice", or not at all under "never".
    testnetwork::deliver(
        testnetwork::answerPlanFrom(settings, "setup_"),
        [completionHandler, appKey] {
            if (usable(appKey)) {
                completionHandler(std::nullopt);
            } else {
                completionHandler(platform::Error::withDescription(kTestNetworkErrorDomain, 1, "Missing or invalid app_key."));
            }
        },
        [completionHandler] {
            completionHandler(platform::Error::withDescription(kTestNetworkErrorDomain, 2, "The test network is unavailable."));
        });
}

void GADMediationAdapterTestNetwork::collectSignalsForRequestParameters(std::shared_ptr<const GADRTBRequestParameters> params,
                                                                        GADRTBSignalCompletionHandler completionHandler) {
    // The parameters and their configuration may each be null; either case leaves the settings
    // empty and ends in error 3 under the default plan.
    const platform::Value::Dictionary settings =
        params && params->configuration() ? firstSettings(params->configuration()->credentials()) : platform::Value::Dictionary{};
    const std::string appKey = textAt(settings, "app_key");
    const std::string placement = textAt(settings, "placement");
    testnetwork::deliver(
        testnetwork::answerPlanFrom(settings, "signals_"),
        [completionHandler, appKey, placement] {
            // Bidding needs the placement as well as the app key, so settings that pass set-up can
            // still fail here. The token is made when the callback runs, not when the signals are
            // requested.
            if (usable(appKey) && usable(placement)) {
                completionHandler(testnetwork::makeToken(appKey, placement), std::nullopt);
            } else {
                completionHandler(std::nullopt, platform::Error::withDescription(kTestNetworkErrorDomain, 3,
                                                                                 "No placement for bidding."));
            }
        },
        [completionHandler] {
            completionHandler(std::nullopt,
                              platform::Error::withDescription(kTestNetworkErrorDomain, 4, "Bidding is unavailable."));
        });
}

// The loads here use no answer plan: the "setup_" and "signals_" settings do not change them. Both
// arguments are moved on, so they must not be used after the call.
void GADMediationAdapterTestNetwork::loadBannerForAdConfiguration(
    std::shared_ptr<GADMediationBannerAdConfiguration> adConfiguration,
    GADMediationBannerLoadCompletionHandler completionHandler) {
    testnetwork::BannerAd::load(std::move(adConfiguration), std::move(completionHandler));
}

void GADMediationAdapterTestNetwork::loadInterstitialForAdConfiguration(
    std::shared_ptr<GADMediationInterstitialAdConfiguration> adConfiguration,
    GADMediationInterstitialLoadCompletionHandler completionHandler) {
    testnetwork::FullScreenAd::loadInterstitial(std::move(adConfiguration), std::move(completionHandler));
}

// Takes the same path as the rewarded interstitial below, since both formats share one
// configuration type and one completion type.
void GADMediationAdapterTestNetwork::loadRewardedAdForAdConfiguration(
    std::shared_ptr<GADMediationRewardedAdConfiguration> adConfiguration,
    GADMediationRewardedLoadCompletionHandler completionHandler) {
    testnetwork::FullScreenAd::loadRewarded(std::move(adConfiguration), std::move(completionHandler));
}

void GADMediationAdapterTestNetwork::loadRewardedInterstitialAdForAdConfiguration(
    std::shared_ptr<GADMediationRewardedAdConfiguration> adConfiguration,
    GADMediationRewardedLoadCompletionHandler completionHandler) {
    // The network shows rewarded interstitials as its rewarded ads: rewarded when closed.
    testnetwork::FullScreenAd::loadRewarded(std::move(adConfiguration), std::move(completionHandler));
}

void GADMediationAdapterTestNetwork::loadNativeAdForAdConfiguration(
    std::shared_ptr<GADMediationNativeAdConfiguration> adConfiguration,
    GADMediationNativeLoadCompletionHandler completionHandler) {
    testnetwork::NativeAd::load(std::move(adConfiguration), std::move(completionHandler));
}

// App-open ads share the full-screen class with interstitials, and like them are loaded without a
// reward.
void GADMediationAdapterTestNetwork::loadAppOpenAdForAdConfiguration(
    std::shared_ptr<GADMediationAppOpenAdConfiguration> adConfiguration,
    GADMediationAppOpenLoadCompletionHandler completionHandler) {
    testnetwork::FullScreenAd::loadAppOpen(std::move(adConfiguration), std::move(completionHandler));
}

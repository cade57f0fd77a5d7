#pragma once
// The adapter protocol of other ad networks' mediation adapters. An adapter is a class in
// platform::ClassRegistry, found by its name: it declares the protocol "GADMediationAdapter",
// its class methods (set-up and versions, with the signatures below) and the load selectors its
// instances implement; instances derive from platform::Object and from this class.
//
// Contract the SDK relies on:
//  - Every completion is called once, from any thread. A load completion returns the event
//    delegate of the loaded ad (or null on failure); the adapter keeps it weakly.
//  - A load method is called only when the class lists its selector among its instance
//    methods; the bodies below answer "not implemented" for a call that slips through.
//  - Exceptions thrown from any call are caught by the SDK; the class is not set up or asked
//    for signals again in this process.

#include <functional>
#include <memory>
#include <optional>

#include "ads/core/util/GADVersionHelpers.h"
#include "ads/mediation/protocols/GADMediationAdEventDelegate.h"
#include "ads/mediation/protocols/GADMediationAds.h"
#include "ads/request/signals/GADMediationAdapterProtocols.h"
#include "platform/foundation/Error.h"

class GADMediationServerConfiguration;
class GADMediationBannerAdConfiguration;
class GADMediationInterstitialAdConfiguration;
class GADMediationRewardedAdConfiguration;
class GADMediationNativeAdConfiguration;
class GADMediationAppOpenAdConfiguration;

// Class methods, by selector.
inline constexpr const char* kGADSetUpWithConfigurationSelector = "setUpWithConfiguration:completionHandler:";
inline constexpr const char* kGADAdapterVersionSelector = "adapterVersion";
inline constexpr const char* kGADVersionSelector = "version";
inline constexpr const char* kGADAdSDKVersionSelector = "adSDKVersion";
inline constexpr const char* kGADNetworkExtrasClassSelector = "networkExtrasClass";

// Instance methods, by selector.
inline constexpr const char* kGADLoadBannerSelector = "loadBannerForAdConfiguration:completionHandler:";
inline constexpr const char* kGADLoadInterstitialSelector = "loadInterstitialForAdConfiguration:completionHandler:";
inline constexpr const char* kGADLoadRewardedSelector = "loadRewardedAdForAdConfiguration:completionHandler:";
inline constexpr const char* kGADLoadRewardedInterstitialSelector =
    "loadRewardedInterstitialAdForAdConfiguration:completionHandler:";
inline constexpr const char* kGADLoadNativeSelector = "loadNativeAdForAdConfiguration:completionHandler:";
inline constexpr const char* kGADLoadAppOpenSelector = "loadAppOpenAdForAdConfiguration:completionHandler:";

using GADMediationAdapterSetUpCompletionBlock = std::function<void(std::optional<platform::Error> error)>;
// Signature of the class method "setUpWithConfiguration:completionHandler:".
using GADMediationAdapterSetUp = void(std::shared_ptr<const GADMediationServerConfiguration> configuration,
                                      GADMediationAdapterSetUpCompletionBlock completionHandler);
// Signature of "adapterVersion", "version" and "adSDKVersion".
using GADMediationAdapterVersion = GADVersionNumber();
// Signature of "networkExtrasClass": the class name of the adapter's extras.
using GADMediationAdapterNetworkExtrasClass = std::string();

template <typename Ad, typename Delegate>
using GADMediationLoadCompletionHandler =
    std::function<std::shared_ptr<Delegate>(std::shared_ptr<Ad> ad, std::optional<platform::Error> error)>;

using GADMediationBannerLoadCompletionHandler =
    GADMediationLoadCompletionHandler<GADMediationBannerAd, GADMediationBannerAdEventDelegate>;
using GADMediationInterstitialLoadCompletionHandler =
    GADMediationLoadCompletionHandler<GADMediationInterstitialAd, GADMediationInterstitialAdEventDelegate>;
using GADMediationRewardedLoadCompletionHandler =
    GADMediationLoadCompletionHandler<GADMediationRewardedAd, GADMediationRewardedAdEventDelegate>;
using GADMediationNativeLoadCompletionHandler =
    GADMediationLoadCompletionHandler<GADMediationNativeAd, GADMediationNativeAdEventDelegate>;
using GADMediationAppOpenLoadCompletionHandler =
    GADMediationLoadCompletionHandler<GADMediationAppOpenAd, GADMediationAppOpenAdEventDelegate>;

class GADMediationAdapter {
public:
    virtual ~GADMediationAdapter() = default;

    virtual void loadBannerForAdConfiguration(std::shared_ptr<GADMediationBannerAdConfiguration> adConfiguration,
                                              GADMediationBannerLoadCompletionHandler completionHandler);
    virtual void loadInterstitialForAdConfiguration(
        std::shared_ptr<GADMediationInterstitialAdConfiguration> adConfiguration,
        GADMediationInterstitialLoadCompletionHandler completionHandler);
    virtual void loadRewardedAdForAdConfiguration(std::shared_ptr<GADMediationRewardedAdConfiguration> adConfiguration,
                                                  GADMediationRewardedLoadCompletionHandler completionHandler);
    virtual void loadRewardedInterstitialAdForAdConfiguration(
        std::shared_ptr<GADMediationRewardedAdConfiguration> adConfiguration,
        GADMediationRewardedLoadCompletionHandler completionHandler);
    virtual void loadNativeAdForAdConfiguration(std::shared_ptr<GADMediationNativeAdConfiguration> adConfiguration,
                                                GADMediationNativeLoadCompletionHandler completionHandler);
    virtual void loadAppOpenAdForAdConfiguration(std::shared_ptr<GADMediationAppOpenAdConfiguration> adConfiguration,
                                                 GADMediationAppOpenLoadCompletionHandler completionHandler);
};

// The error a load method gives when the adapter does not implement it.
platform::Error GADMediationAdapterNotImplementedError(const char* selector);

#pragma once
// What a new-protocol adapter is given when it is asked for an ad: the network's credentials,
// the application's network extras, the bid response, the watermark, the test flag and the view
// controller to present from. The format subclasses add the banner size or the native options.
// Made by the renderers on the main thread and kept by them for the life of the ad; immutable
// except for the view-controller provider, which the renderer sets (main thread only).

#include <memory>
#include <optional>
#include <vector>

#include "ads/formats/banner/GADAdSize.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace platform {
class UIViewController;
}
class GADAdLoaderOptions;
class GADAdNetworkExtras;
class GADMediationCredentials;
class GADRootViewControllerProvider;
class GADTargeting;

class GADMediationAdConfiguration : public platform::Object {
public:
    GADMediationAdConfiguration(platform::Value::Dictionary adConfiguration, std::shared_ptr<GADTargeting> targeting,
                                std::shared_ptr<const GADMediationCredentials> credentials,
                                std::shared_ptr<GADAdNetworkExtras> extras);

    const std::shared_ptr<const GADMediationCredentials>& credentials() const { return credentials_; }
    const std::shared_ptr<GADAdNetworkExtras>& extras() const { return extras_; }
    // Read from the ad configuration on every call.
    std::optional<std::string> bidResponse() const;
    std::optional<std::vector<uint8_t>> watermark() const;
    // The SDK-wide test mode at the time of the call.
    bool isTestRequest() const;
    // None while no provider is set.
    std::shared_ptr<platform::UIViewController> topViewController() const;

    const platform::Value::Dictionary& adConfiguration() const { return adConfiguration_; }
    const std::shared_ptr<GADTargeting>& targeting() const { return targeting_; }
    const std::shared_ptr<GADRootViewControllerProvider>& viewControllerProvider() const {
        return viewControllerProvider_;
    }
    void setViewControllerProvider(std::shared_ptr<GADRootViewControllerProvider> provider) {
        viewControllerProvider_ = std::move(provider);
    }

private:
    const platform::Value::Dictionary adConfiguration_;
    const std::shared_ptr<GADTargeting> targeting_;
    const std::shared_ptr<const GADMediationCredentials> credentials_;
    const std::shared_ptr<GADAdNetworkExtras> extras_;
    std::shared_ptr<GADRootViewControllerProvider> viewControllerProvider_;
};

class GADMediationBannerAdConfiguration : public GADMediationAdConfiguration {
public:
    GADMediationBannerAdConfiguration(GADAdSize adSize, platform::Value::Dictionary adConfiguration,
                                      std::shared_ptr<GADTargeting> targeting,
                                      std::shared_ptr<const GADMediationCredentials> credentials,
                                      std::shared_ptr<GADAdNetworkExtras> extras);
    const GADAdSize& adSize() const { return adSize_; }

private:
    const GADAdSize adSize_;
};

class GADMediationNativeAdConfiguration : public GADMediationAdConfiguration {
public:
    using Options = std::vector<std::shared_ptr<GADAdLoaderOptions>>;
    GADMediationNativeAdConfiguration(Options options, platform::Value::Dictionary adConfiguration,
                                      std::shared_ptr<GADTargeting> targeting,
                                      std::shared_ptr<const GADMediationCredentials> credentials,
                                      std::shared_ptr<GADAdNetworkExtras> extras);
    const Options& options() const { return options_; }

private:
    const Options options_;
};

class GADMediationInterstitialAdConfiguration : public GADMediationAdConfiguration {
public:
    using GADMediationAdConfiguration::GADMediationAdConfiguration;
};

// Rewarded and rewarded interstitial ads.
class GADMediationRewardedAdConfiguration : public GADMediationAdConfiguration {
public:
    using GADMediationAdConfiguration::GADMediationAdConfiguration;
};

class GADMediationAppOpenAdConfiguration : public GADMediationAdConfiguration {
public:
    using GADMediationAdConfiguration::GADMediationAdConfiguration;
};

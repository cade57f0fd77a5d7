/*
 * Holds what an adapter is handed for a load and works out the derived values when asked. The base
 * class keeps the raw ad configuration and reads the bid response and watermark from it through
 * the shared entry readers. The test flag comes from the application object, and the view
 * controller from a provider that is set after construction. The banner and native classes pass
 * the common parts on to the base and add one field of their own.
 */
#include "ads/mediation/config/GADMediationAdConfiguration.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/mediation/config/GADMediationEntries.h"

GADMediationAdConfiguration::GADMediationAdConfiguration(platform::Value::Dictionary adConfiguration,
                                                         std::shared_ptr<GADTargeting> targeting,
                                                         std::shared_ptr<const GADMediationCredentials> credentials,
                                                         std::shared_ptr<GADAdNetworkExtras> extras)
    : adConfiguration_(std::move(adConfiguration)),
      targeting_(std::move(targeting)),
      credentials_(std::move(credentials)),
      extras_(std::move(extras)) {}

std::optional<std::string> GADMediationAdConfiguration::bidResponse() const {
    return GADMediationBidResponse(adConfiguration_);
}

// Decodes the text anew each time, so a caller that needs the bytes repeatedly does better to keep
// the result.
std::optional<std::vector<uint8_t>> GADMediationAdConfiguration::watermark() const {
    return GADMediationWatermark(adConfiguration_);
}

bool GADMediationAdConfiguration::isTestRequest() const {
    return GADApplication::sharedInstance()->testMode().testModeEnabled;
}

// Asks the provider at the time of the call and stores no controller, so the result follows
// whichever provider is set at that moment.
std::shared_ptr<platform::UIViewController> GADMediationAdConfiguration::topViewController() const {
    return viewControllerProvider_ ? viewControllerProvider_->topViewController() : nullptr;
}

GADMediationBannerAdConfiguration::GADMediationBannerAdConfiguration(
    GADAdSize adSize, platform::Value::Dictionary adConfiguration, std::shared_ptr<GADTargeting> targeting,
    std::shared_ptr<const GADMediationCredentials> credentials, std::shared_ptr<GADAdNetworkExtras> extras)
    : GADMediationAdConfiguration(std::move(adConfiguration), std::move(targeting), std::move(credentials),
                                  std::move(extras)),
      adSize_(adSize) {}

GADMediationNativeAdConfiguration::GADMediationNativeAdConfiguration(
    Options options, platform::Value::Dictionary adConfiguration, std::shared_ptr<GADTargeting> targeting,
    std::shared_ptr<const GADMediationCredentials> credentials, std::shared_ptr<GADAdNetworkExtras> extras)
    : GADMediationAdConfiguration(std::move(adConfiguration), std::move(targeting), std::move(credentials),
                                  std::move(extras)),
      options_(std::move(options)) {}

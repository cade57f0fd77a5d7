/*
 * Assembles the signal-collection input for one adapter class from a request's targeting.
 * Configured credentials from the shared adapter manager come first; if it answers null, a single
 * credential with empty settings stands in, so the adapter still learns the format.
 */
#include "ads/mediation/registry/GADRTBRequestParameters.h"

#include "ads/mediation/registry/GADRTBAdapterManager.h"
#include "ads/request/load/GADTargeting.h"

std::shared_ptr<GADRTBRequestParameters> GADRTBRequestParameters::make(const std::shared_ptr<GADTargeting>& targeting,
                                                                       const std::string& adapterClassName) {
    if (!targeting) return nullptr;
    const auto& adUnitID = targeting->adUnitID();
    const auto& adTypes = targeting->adTypes();
    std::shared_ptr<const GADRTBMediationSignalsConfiguration> configuration;
    if (adUnitID && !adUnitID->empty() && adTypes && !adTypes->empty()) {
        configuration = GADRTBAdapterManager::sharedInstance().credentialsForAdapterClass(
            adapterClassName, *adUnitID, std::vector<std::string>(adTypes->begin(), adTypes->end()));
    }
    // An engaged but empty configuration does not enter here, so it reaches the adapter without
    // credentials.
    if (!configuration) {
        if (!adTypes || adTypes->empty()) return nullptr;
        // Just the first ad type is tried: if it is unknown the result is null, even when a later
        // one would be recognised.
        const GADAdFormat format = GADAdFormatFromString(*adTypes->begin());
        if (format == kGADAdFormatUnknown) return nullptr;
        configuration = std::make_shared<GADRTBMediationSignalsConfiguration>(
            GADRTBAdapterManager::CredentialsList{std::make_shared<GADMediationCredentials>(format, platform::Value::Dictionary{})});
    }
    return std::make_shared<GADRTBRequestParameters>(configuration, targeting->networkExtrasForAdapterClass(adapterClassName),
                                                     targeting->adSize());
}

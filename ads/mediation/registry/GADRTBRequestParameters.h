#pragma once
// What a bidding adapter receives for its signal collection: the credentials configured for it
// on this request's ad unit and formats, the application's extras for its class and the
// request's ad size.

#include <memory>
#include <vector>

#include "ads/formats/banner/GADAdSize.h"
#include "ads/mediation/registry/GADMediationCredentials.h"

class GADAdNetworkExtras;
class GADTargeting;

class GADRTBMediationSignalsConfiguration {
public:
    explicit GADRTBMediationSignalsConfiguration(std::vector<std::shared_ptr<const GADMediationCredentials>> credentials)
        : credentials_(std::move(credentials)) {}
    const std::vector<std::shared_ptr<const GADMediationCredentials>>& credentials() const { return credentials_; }

private:
    std::vector<std::shared_ptr<const GADMediationCredentials>> credentials_;
};

class GADRTBRequestParameters {
public:
    // None when the registry has no credentials and the first ad type is no known format.
    static std::shared_ptr<GADRTBRequestParameters> make(const std::shared_ptr<GADTargeting>& targeting,
                                                         const std::string& adapterClassName);
    GADRTBRequestParameters(std::shared_ptr<const GADRTBMediationSignalsConfiguration> configuration,
                            std::shared_ptr<GADAdNetworkExtras> extras, GADAdSize adSize)
        : configuration_(std::move(configuration)), extras_(std::move(extras)), adSize_(adSize) {}

    const std::shared_ptr<const GADRTBMediationSignalsConfiguration>& configuration() const { return configuration_; }
    const std::shared_ptr<GADAdNetworkExtras>& extras() const { return extras_; }
    const GADAdSize& adSize() const { return adSize_; }

private:
    std::shared_ptr<const GADRTBMediationSignalsConfiguration> configuration_;
    std::shared_ptr<GADAdNetworkExtras> extras_;
    GADAdSize adSize_;
};

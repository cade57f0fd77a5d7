#pragma once
// The test network's banner: its creative in a web view of the banner's size. The impression is
// pinged at the network's server once the page has loaded and handed over; each tap pings the
// click and reports it. Main thread only.

#include <memory>

#include "adapters/testnetwork/TestNetworkCreative.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "platform/foundation/Object.h"

namespace testnetwork {

class AdPage;

class BannerAd : public platform::Object, public GADMediationBannerAd {
public:
    // What the adapter's loadBannerForAdConfiguration does.
    static void load(std::shared_ptr<GADMediationBannerAdConfiguration> configuration,
                     GADMediationBannerLoadCompletionHandler completionHandler);

    std::shared_ptr<platform::UIView> view() override;

private:
    void pageDidLoad(const std::optional<platform::Error>& error, const GADMediationBannerLoadCompletionHandler& completion);
    void pageWasClicked();

    Creative creative_;
    std::shared_ptr<AdPage> page_;
    std::weak_ptr<GADMediationBannerAdEventDelegate> delegate_;
};

}  // namespace testnetwork

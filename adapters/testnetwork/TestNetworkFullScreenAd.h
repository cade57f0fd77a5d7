#pragma once
// The test network's interstitial, rewarded and app-open ads: the creative in a full-screen web
// view with a close control, presented over the application's view controller. Presenting pings
// the impression; a tap pings the click; closing a rewarded ad rewards the person first. Main
// thread only.

#include <memory>

#include "adapters/testnetwork/TestNetworkCreative.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "platform/foundation/Object.h"

namespace platform {
class UIViewController;
}

namespace testnetwork {

class AdPage;

class FullScreenAd : public platform::Object,
                     public GADMediationInterstitialAd,
                     public GADMediationRewardedAd,
                     public GADMediationAppOpenAd {
public:
    // What the adapter's load methods for the full-screen formats do.
    static void loadInterstitial(std::shared_ptr<GADMediationInterstitialAdConfiguration> configuration,
                                 GADMediationInterstitialLoadCompletionHandler completionHandler);
    static void loadRewarded(std::shared_ptr<GADMediationRewardedAdConfiguration> configuration,
                             GADMediationRewardedLoadCompletionHandler completionHandler);
    static void loadAppOpen(std::shared_ptr<GADMediationAppOpenAdConfiguration> configuration,
                            GADMediationAppOpenLoadCompletionHandler completionHandler);

    void presentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController) override;

    // The page's controls, also for tests that drive the ad without the page.
    void click();
    void close();

private:
    template <typename Ad, typename Delegate, typename Configuration>
    static void load(const std::shared_ptr<Configuration>& configuration,
                     std::function<std::shared_ptr<Delegate>(std::shared_ptr<Ad>, std::optional<platform::Error>)> completion,
                     bool rewarded);

    Creative creative_;
    bool rewarded_ = false;
    bool rewardGranted_ = false;
    std::shared_ptr<AdPage> page_;
    std::shared_ptr<platform::UIViewController> controller_;
    std::weak_ptr<GADMediationAdEventDelegate> delegate_;
};

}  // namespace testnetwork

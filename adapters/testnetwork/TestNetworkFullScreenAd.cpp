/*
 * Runs the interstitial, rewarded and app-open formats through one class, which differ in the
 * protocol they are handed over as and in whether closing grants a reward. Loading fetches the
 * creative, loads its page and passes the ad to the completion, which returns the event delegate.
 * Presentation puts the page's web view in a controller, and the page's click and close actions
 * then drive the remaining events. Close does nothing until the ad has been presented.
 */
#include "adapters/testnetwork/TestNetworkFullScreenAd.h"

#include "adapters/testnetwork/TestNetworkAdPage.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/registry/GADMediationCredentials.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/web/WKWebView.h"

namespace testnetwork {

// Callers name only Ad, the protocol the completion expects; the delegate and configuration types
// are deduced from the arguments.
template <typename Ad, typename Delegate, typename Configuration>
void FullScreenAd::load(
    const std::shared_ptr<Configuration>& configuration,
    std::function<std::shared_ptr<Delegate>(std::shared_ptr<Ad>, std::optional<platform::Error>)> completion,
    bool rewarded) {
    const platform::Value::Dictionary credentials =
        configuration && configuration->credentials() ? configuration->credentials()->settings() : platform::Value::Dictionary{};
    fetchCreative(credentials, [completion, rewarded](std::optional<Creative> creative, std::optional<platform::Error> error) {
        if (!creative) {
            completion(nullptr, error);
            return;
        }
        auto ad = std::make_shared<FullScreenAd>();
        ad->creative_ = *creative;
        ad->rewarded_ = rewarded;
        // Weak because the ad owns the page that stores these handlers. Only the loaded handler
        // holds the ad strongly, and the page drops that one after its first outcome.
        std::weak_ptr<FullScreenAd> weakAd = ad;
        AdPage::Handlers handlers;
        handlers.loaded = [ad, completion](std::optional<platform::Error> loadError) {
            if (loadError) {
                completion(nullptr, loadError);
                return;
            }
            // The delegate is kept weakly and as the common base type, which is why close() has to
            // cast it back for the reward. No impression is reported here; that waits for
            // presentation.
            ad->delegate_ = completion(ad, std::nullopt);
        };
        handlers.clicked = [weakAd] {
            if (auto self = weakAd.lock()) self->click();
        };
        handlers.closed = [weakAd] {
            if (auto self = weakAd.lock()) self->close();
        };
        ad->page_ = AdPage::load(platform::UIScreen::mainScreen()->bounds(), creative->html, true, std::move(handlers));
    });
}

void FullScreenAd::loadInterstitial(std::shared_ptr<GADMediationInterstitialAdConfiguration> configuration,
                                    GADMediationInterstitialLoadCompletionHandler completionHandler) {
    load<GADMediationInterstitialAd>(configuration, std::move(completionHandler), false);
}

// The flag passed here is what makes close() grant a reward.
void FullScreenAd::loadRewarded(std::shared_ptr<GADMediationRewardedAdConfiguration> configuration,
                                GADMediationRewardedLoadCompletionHandler completionHandler) {
    load<GADMediationRewardedAd>(configuration, std::move(completionHandler), true);
}

void FullScreenAd::loadAppOpen(std::shared_ptr<GADMediationAppOpenAdConfiguration> configuration,
                               GADMediationAppOpenLoadCompletionHandler completionHandler) {
    load<GADMediationAppOpenAd>(configuration, std::move(completionHandler), false);
}

// An ad can be presented once: controller_ stays set after closing, so a second call reports error
// 5, as does a null view controller. Needs page_, which load sets.
void FullScreenAd::presentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController) {
    auto delegate = delegate_.lock();
    if (!viewController || controller_) {
        if (delegate) {
            delegate->didFailToPresentWithError(
                platform::Error::withDescription(kCreativeErrorDomain, 5, "Cannot present the ad."));
        }
        return;
    }
    controller_ = platform::UIViewController::make();
    controller_->setView(page_->webView());
    if (delegate) delegate->willPresentFullScreenView();
    std::weak_ptr<FullScreenAd> weakSelf = std::static_pointer_cast<FullScreenAd>(shared_from_this());
    // The impression counts only when the presentation has completed. If the ad is released before
    // then, nothing is pinged or reported.
    viewController->presentViewController(controller_, true, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        ping(self->creative_.impressionURL);
        if (auto presented = self->delegate_.lock()) presented->reportImpression();
    });
}

void FullScreenAd::click() {
    ping(creative_.clickURL);
    if (auto delegate = delegate_.lock()) delegate->reportClick();
}

// Events go out in a fixed order: reward, will dismiss, then did dismiss once the animation ends.
void FullScreenAd::close() {
    if (!controller_) return;
    auto delegate = delegate_.lock();
    if (rewarded_ && !rewardGranted_) {
        // Set before the delegate is told, so the reward is granted at most once per ad, and the
        // chance is used up even if no rewarded delegate is left to hear it.
        rewardGranted_ = true;
        if (auto rewardedDelegate = std::dynamic_pointer_cast<GADMediationRewardedAdEventDelegate>(delegate)) {
            rewardedDelegate->didRewardUser();
        }
    }
    if (delegate) delegate->willDismissFullScreenView();
    // The callback holds the delegate weakly and not the ad, so the dismissal is still reported if
    // the ad is released during the animation.
    std::weak_ptr<GADMediationAdEventDelegate> weakDelegate = delegate;
    controller_->dismissViewControllerAnimated(true, [weakDelegate] {
        if (auto dismissed = weakDelegate.lock()) dismissed->didDismissFullScreenView();
    });
}

}  // namespace testnetwork

/*
 * Loads an interstitial, keeps it in a published field and hands control back to the menu through
 * a completion. loadAd goes through the request gate to startLoad, whose callback stores the ad.
 * showAd takes that ad and either runs the completion straight away, tries again later, or
 * presents; after presenting, the completion waits in adCompletionHandler_ until a dismissal or a
 * failure to present runs it.
 */
#include "app/ads/InterstitialAdManager.h"

#include "ads/formats/fullscreen/GADInterstitialAd.h"
#include "ads/request/load/GADRequest.h"
#include "app/ads/AdConfig.h"
#include "app/ads/AdRequestGate.h"
#include "app/config/ConsoleLine.h"
#include "app/screens/RootViewController.h"
#include "platform/core/DispatchQueue.h"

namespace app {

InterstitialAdManager::InterstitialAdManager()
    : interstitialAd_(this, nullptr), clickCount_(this, 0), adUnitID_(AdConfig::interstitialAdUnitID()) {}

std::shared_ptr<InterstitialAdManager> InterstitialAdManager::make() {
    auto manager = std::shared_ptr<InterstitialAdManager>(new InterstitialAdManager());
    // Loading starts here and not in the constructor, because weakSelf needs a shared_ptr that
    // already owns the manager.
    if (AdConfig::adsEnabled()) manager->loadAd();
    return manager;
}

void InterstitialAdManager::loadAd() {
    if (AdRequestGate::isOpen()) {
        startLoad();
        return;
    }
    if (loadWaiting_) return;
    loadWaiting_ = true;
    AdRequestGate::whenOpen([weak = weakSelf()] {
        if (auto manager = weak.lock()) {
            manager->loadWaiting_ = false;
            manager->startLoad();
        }
    });
}

void InterstitialAdManager::startLoad() {
    GADInterstitialAd::loadWithAdUnitID(
        adUnitID_, std::make_shared<GADRequest>(),
        [weak = weakSelf()](std::shared_ptr<GADInterstitialAd> ad, std::optional<platform::Error> error) {
            auto manager = weak.lock();
            if (!manager) return;
            // A failed load is only printed: no retry is scheduled, and an ad stored earlier
            // stays.
            if (error) {
                printConsoleLine(kInterstitialLoadFailedPrefix + error->localizedDescription());
                return;
            }
            if (!ad) return;
            printConsoleLine(kInterstitialLoadedLine);
            manager->interstitialAd_.set(ad);
            ad->setFullScreenContentDelegate(manager);
        });
}

void InterstitialAdManager::incrementClickCount() {
    clickCount_.set(clickCount_.get() + 1);
    printConsoleLine(kMenuClickCountPrefix + std::to_string(clickCount_.get()));
}

void InterstitialAdManager::showAd(std::function<void()> completion) {
    auto ad = interstitialAd_.get();
    if (!ad) {
        printConsoleLine(kNoInterstitialLine);
        loadAd();
        if (completion) completion();
        return;
    }
    auto root = rootViewController();
    if (!root) {
        printConsoleLine(kNoRootViewControllerLine);
        if (completion) completion();
        return;
    }
    if (root->presentedViewController()) {
        printConsoleLine(kAlreadyPresentingLine);
        // The retry repeats the whole call, so the ad and the root controller are looked up
        // afresh. The completion travels in the block and is dropped if the manager goes first.
        platform::DispatchQueue::main()->after(kPresentRetrySeconds, [weak = weakSelf(), completion] {
            if (auto manager = weak.lock()) manager->showAd(completion);
        });
        return;
    }
    ad->setFullScreenContentDelegate(self());
    // Stored before presenting, so that a failure reported during the present call finds it.
    adCompletionHandler_ = std::move(completion);
    ad->presentFromRootViewController(root);
}

void InterstitialAdManager::adDidDismissFullScreenContent(GADFullScreenPresentingAd&) {
    printConsoleLine(kAdDismissedLine);
    loadAd();
    clickCount_.set(0);
    printConsoleLine(kResetClickCountLine);
    // The field is emptied before the handler runs, so a handler that calls showAd can store a new
    // completion without losing it.
    if (auto handler = std::exchange(adCompletionHandler_, nullptr)) handler();
}

void InterstitialAdManager::didFailToPresentFullScreenContentWithError(GADFullScreenPresentingAd&,
                                                                       const platform::Error& error) {
    printConsoleLine(kPresentFailedPrefix + error.localizedDescription());
    // The click count is left as it was, unlike after a dismissal.
    loadAd();
    if (auto handler = std::exchange(adCompletionHandler_, nullptr)) handler();
}

}  // namespace app

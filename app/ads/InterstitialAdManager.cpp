#include "app/ads/InterstitialAdManager.h"

#include "app/ads/AdConfig.h"
#include "app/config/ConsoleLine.h"

namespace app {

InterstitialAdManager::InterstitialAdManager() : clickCount_(this, 0), adUnitID_(AdConfig::interstitialAdUnitID()) {}

std::shared_ptr<InterstitialAdManager> InterstitialAdManager::make() {
    return std::shared_ptr<InterstitialAdManager>(new InterstitialAdManager());
}

void InterstitialAdManager::incrementClickCount() {
    clickCount_.set(clickCount_.get() + 1);
    printConsoleLine(kMenuClickCountPrefix + std::to_string(clickCount_.get()));
}

}  // namespace app

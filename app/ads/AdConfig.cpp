#include "app/ads/AdConfig.h"

namespace app {

const AdConfig::Values& AdConfig::values() {
    static const Values values{
        .adsEnabled = false,
        .bannerAdUnitID = "sonvale-main-banner",
        .interstitialAdUnitID = "sonvale-menu-interstitial",
        .interstitialClickThreshold = 3,
        .umpEnabled = true,
    };
    return values;
}

bool AdConfig::adsEnabled() { return values().adsEnabled; }
const std::string& AdConfig::bannerAdUnitID() { return values().bannerAdUnitID; }
const std::string& AdConfig::interstitialAdUnitID() { return values().interstitialAdUnitID; }
int AdConfig::interstitialClickThreshold() { return values().interstitialClickThreshold; }
bool AdConfig::umpEnabled() { return values().umpEnabled; }

}  // namespace app

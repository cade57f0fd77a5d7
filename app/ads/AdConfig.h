#pragma once
// The application's advertising switches and placements, initialised together once, on first
// use (thread-safe), and never changed afterwards. They are deployment settings read from the
// main bundle's Info.plist (AdsEnabled, BannerAdUnitID, InterstitialAdUnitID, ConsentEnabled);
// a missing or mistyped key keeps its built-in value. The tap threshold is fixed.

#include <string>

#include "platform/foundation/Value.h"

namespace app {

class AdConfig {
public:
    static bool adsEnabled();
    static const std::string& bannerAdUnitID();
    static const std::string& interstitialAdUnitID();
    static int interstitialClickThreshold();
    static bool umpEnabled();

    struct Values {
        bool adsEnabled = true;
        std::string bannerAdUnitID = "zv-app-pub-0000000000000000/sonvale-banner";
        std::string interstitialAdUnitID = "zv-app-pub-0000000000000000/sonvale-interstitial";
        int interstitialClickThreshold = 3;
        bool umpEnabled = true;
    };
    // The values an Info.plist dictionary gives.
    static Values valuesFromInfo(const platform::Value::Dictionary& info);

private:
    static const Values& values();
};

inline constexpr const char* kAdsEnabledKey = "AdsEnabled";
inline constexpr const char* kBannerAdUnitIDKey = "BannerAdUnitID";
inline constexpr const char* kInterstitialAdUnitIDKey = "InterstitialAdUnitID";
inline constexpr const char* kConsentEnabledKey = "ConsentEnabled";

// The standard banner size, in points.
inline constexpr double kBannerWidth = 320;
inline constexpr double kBannerHeight = 50;

}  // namespace app

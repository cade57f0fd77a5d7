#pragma once
// The application's advertising switches and placements, initialised together once, on first
// use (thread-safe), and never changed afterwards.
//
// This build carries no advertising SDK, so ads are disabled: nothing calls into an SDK, the
// banner slot is an empty 320 x 50 view and the interstitial manager only counts menu taps.

#include <string>

namespace app {

class AdConfig {
public:
    static bool adsEnabled();
    static const std::string& bannerAdUnitID();
    static const std::string& interstitialAdUnitID();
    static int interstitialClickThreshold();
    static bool umpEnabled();

private:
    struct Values {
        bool adsEnabled;
        std::string bannerAdUnitID;
        std::string interstitialAdUnitID;
        int interstitialClickThreshold;
        bool umpEnabled;
    };
    static const Values& values();
};

// The standard banner size, in points.
inline constexpr double kBannerWidth = 320;
inline constexpr double kBannerHeight = 50;

}  // namespace app

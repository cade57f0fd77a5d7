// The ad settings a bundle's Info.plist gives, and the tracking answer's console line.
#include <gtest/gtest.h>

#include "app/ads/AdConfig.h"
#include "app/screens/My_SonvaleApp.h"

namespace {

using platform::Value;

// Each row hands valuesFromInfo a dictionary directly, so no bundle is needed. In the last row a
// setting counts only when its value has the right kind: the text "NO" does not switch ads off,
// the number 0 does not switch consent off, and 7 is no ad unit. An empty text has the right kind
// but is still passed over for the built-in unit.
TEST(AdSettingsTest, KeysOfTheRightKindReplaceTheBuiltInValuesOthersKeepThem) {
    struct Case {
        const char* name;
        Value::Dictionary info;
        bool adsEnabled;
        std::string banner;
        std::string interstitial;
        bool consent;
    };
    const Case cases[] = {
        {"no keys", {}, true, "zv-app-pub-0000000000000000/sonvale-banner",
         "zv-app-pub-0000000000000000/sonvale-interstitial", true},
        {"every key",
         {{"AdsEnabled", Value(false)},
          {"BannerAdUnitID", Value("zv-app-pub-1/b")},
          {"InterstitialAdUnitID", Value("zv-app-pub-1/i")},
          {"ConsentEnabled", Value(false)}},
         false, "zv-app-pub-1/b", "zv-app-pub-1/i", false},
        {"wrong kinds and empty texts",
         {{"AdsEnabled", Value("NO")},
          {"BannerAdUnitID", Value(7)},
          {"InterstitialAdUnitID", Value("")},
          {"ConsentEnabled", Value(0)}},
         true, "zv-app-pub-0000000000000000/sonvale-banner", "zv-app-pub-0000000000000000/sonvale-interstitial", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto values = app::AdConfig::valuesFromInfo(c.info);
        EXPECT_EQ(values.adsEnabled, c.adsEnabled);
        EXPECT_EQ(values.bannerAdUnitID, c.banner);
        EXPECT_EQ(values.interstitialAdUnitID, c.interstitial);
        // No row supplies a threshold, so 3 must come out whatever else the dictionary holds.
        EXPECT_EQ(values.interstitialClickThreshold, 3);
        EXPECT_EQ(values.umpEnabled, c.consent);
    }
}

TEST(AdSettingsTest, TrackingStatusLines) {
    // The status is a plain unsigned number, so values past 3 must still give a line; 4 is the
    // first of them and 99 one far beyond.
    const std::pair<unsigned long, const char*> cases[] = {
        {0, "ATT: Tracking status not determined"},
        {1, "ATT: Tracking is restricted"},
        {2, "ATT: User denied tracking"},
        {3, "ATT: User authorized tracking"},
        {4, "ATT: Unknown status"},
        {99, "ATT: Unknown status"},
    };
    for (const auto& [status, line] : cases) EXPECT_EQ(app::My_SonvaleApp::trackingStatusLine(status), line) << status;
}

}  // namespace

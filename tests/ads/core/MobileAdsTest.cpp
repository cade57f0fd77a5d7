// The public entry's parts that need no start: telling the two kinds of ad unit apart, and the
// wrapper plug-in's name in the root event context.

#include <gtest/gtest.h>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/start/GADMobileAds.h"

using platform::Value;

// Both checks are asked about every row, so a unit of one kind must also be refused by the other.
// The last four rows belong to neither kind: a publisher part with no slash and unit after it, a
// network path without its leading slash, an empty text and no text at all.
TEST(MobileAdsAdUnitID, EachKindMatchesItsOwnDefaultPattern) {
    struct Case {
        std::optional<std::string> unit;
        bool vorov;
        bool adManager;
    };
    const Case cases[] = {
        {"zv-app-pub-3940256099942544/2934735716", true, false},
        {"zv-app-pub-3940256099942544/banner_1/extra/path", true, false},
        {"/6499/example/banner", false, true},
        {"/6499,7/example/banner", false, true},
        {"zv-app-pub-3940256099942544", false, false},
        {"6499/example/banner", false, false},
        {"", false, false},
        {std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GADIsVoRovAdUnitID(c.unit), c.vorov) << c.unit.value_or("(none)");
        EXPECT_EQ(GADIsAdManagerAdUnitID(c.unit), c.adManager) << c.unit.value_or("(none)");
    }
}

TEST(MobileAdsPlugin, TheNameGoesIntoTheRootContextAndNoneLeavesAnEmptyText) {
    auto& ads = GADMobileAds::sharedInstance();
    ads.setPlugin(std::string("wrapper-3.2"));
    EXPECT_EQ(ads.plugin(), std::optional<std::string>("wrapper-3.2"));
    EXPECT_EQ(GADEventContext::rootContext()->userInfo().at("plugin"), Value("wrapper-3.2"));
    // Clearing the name also leaves the shared instance without one for tests that run later in
    // this process.
    ads.setPlugin(std::nullopt);
    EXPECT_EQ(ads.plugin(), std::nullopt);
    // The key has to stay in the context with an empty text: if it were removed, at() would throw.
    EXPECT_EQ(GADEventContext::rootContext()->userInfo().at("plugin"), Value(""));
}

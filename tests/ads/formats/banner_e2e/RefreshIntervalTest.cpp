// The refresh interval and preload delay a banner takes from each load's response information.
#include <gtest/gtest.h>

#include <optional>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "ads/formats/banner/GADRefreshTimer.h"
#include "ads/request/render/GADResponseInfo.h"
#include "platform/core/Clock.h"

using platform::Value;

namespace {

// An empty optional stands for a response that carries no such value. The other arguments are
// fixed, so the cases below differ only in interval and delay.
std::shared_ptr<const GADResponseInfo> responseWith(std::optional<Value> interval, std::optional<Value> delay) {
    return std::make_shared<GADResponseInfo>(std::string("response"), std::nullopt, std::move(interval),
                                             std::move(delay), GADResponseInfo::NetworkInfos{}, nullptr,
                                             Value::Dictionary{}, std::nullopt);
}

std::shared_ptr<GADBannerAd> bannerAd() {
    return std::make_shared<GADBannerAd>(GADEventContext::rootContext(),
                                         std::make_shared<platform::UIView>(platform::CGRectMake(0, 0, 320, 50)),
                                         GADRootViewControllerProvider::make());
}

TEST(BannerRefreshInterval, ComesFromTheResponseWithTheDelayOnlyWhenShorter) {
    // Declared ahead of the views so that it is destroyed after them: a timer made by a load never
    // outlives the virtual clock.
    platform::VirtualClock::Scope clock;
    struct Case {
        const char* name;
        std::optional<Value> interval;
        std::optional<Value> delay;
        double expectedInterval;
        double expectedDelay;
    };
    // An expected delay of -1 means no delay. A delay counts only from 0 up to, but not including,
    // the interval: 10 against 30 is kept, 30 against 30 is dropped. Without an interval the
    // default of 60 is put in first, so a delay of 10 still counts.
    const std::vector<Case> cases = {
        {"interval 30, delay 10", Value(30), Value(10), 30, 10},
        {"a delay equal to the interval is none", Value(30), Value(30), 30, -1},
        {"a negative delay is none", Value(30), Value(-5), 30, -1},
        {"a delay counts against the default interval", std::nullopt, Value(10), 60, 10},
        {"neither: the default interval", std::nullopt, std::nullopt, 60, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<GADInternalBannerView>(GADAdSizeBanner, platform::CGPoint{0, 0},
                                                            std::weak_ptr<GADInternalBannerViewDelegate>());
        view->loadAd(bannerAd(), responseWith(c.interval, c.delay), std::nullopt, nullptr);
        // Stops the test here when no timer was made, as the next line goes through it.
        ASSERT_TRUE(view->refreshTimer());
        EXPECT_EQ(view->refreshTimer()->refreshInterval(), c.expectedInterval);
        EXPECT_EQ(view->refreshLoadDelayInterval(), c.expectedDelay);
    }
}

TEST(BannerRefreshInterval, ALaterResponseWithoutAnIntervalKeepsTheTimer) {
    platform::VirtualClock::Scope clock;
    auto view = std::make_shared<GADInternalBannerView>(GADAdSizeBanner, platform::CGPoint{0, 0},
                                                        std::weak_ptr<GADInternalBannerViewDelegate>());
    view->loadAd(bannerAd(), responseWith(Value(45), std::nullopt), std::nullopt, nullptr);
    // Kept to compare identity: the tests below ask whether the view still has this very timer,
    // not just an equal interval.
    const auto first = view->refreshTimer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->refreshInterval(), 45);
    // The default of 60 applies only while there is no timer yet. Here the timer of 45 stays, the
    // same object, where a first load without an interval would have made one of 60.
    view->loadAd(bannerAd(), responseWith(std::nullopt, std::nullopt), std::nullopt, nullptr);
    EXPECT_EQ(view->refreshTimer(), first);
    // An interval in the response replaces the timer instead of changing the old one, so a holder
    // of the old timer does not see the 20.
    view->loadAd(bannerAd(), responseWith(Value(20), std::nullopt), std::nullopt, nullptr);
    ASSERT_TRUE(view->refreshTimer());
    EXPECT_NE(view->refreshTimer(), first);
    EXPECT_EQ(view->refreshTimer()->refreshInterval(), 20);
}

}  // namespace

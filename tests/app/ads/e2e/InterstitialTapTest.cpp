// The menu's tap rule with ads: taps one and two open their items at once; the third goes
// through the interstitial, which, when none could be loaded, opens the item at once, starts a
// new load and keeps the count, so the fourth tries again.
#include "AdsAppFixture.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "app/screens/ScreenText.h"
#include "platform/ui/kit/ControlLookup.h"
#include "platform/ui/kit/UIApplication.h"

namespace apptest {
namespace {

class InterstitialTapTest : public AdsAppFixture {
protected:
    size_t openedCount() const { return platform::UIApplication::sharedApplication()->openedURLs().size(); }
    void tapRow(const std::string& row) {
        ASSERT_TRUE(tap(app::kMenuButton));
        ASSERT_TRUE(tap(row));
        advance(1);
    }
};

TEST_F(InterstitialTapTest, WithoutALoadedAdTheThirdTapOpensAtOnceAndTheFourthTriesAgain) {
    control("POST", "/adserver/control/answer",
            R"({"ad_unit": "zv-app-pub-0000000000000000/sonvale-interstitial", "answer": "nofill"})");
    launchAndAcceptConsent();
    ASSERT_TRUE(waitFor([&] { return !console_->linesStartingWith("❌ Failed to load interstitial ad: ").empty(); }));
    ASSERT_EQ(decodedAdRequests("interstitial").size(), 1u);

    tapRow("Choice 1");
    EXPECT_EQ(console_->linesStartingWith("📱 Menu click count: ").back(), "📱 Menu click count: 1");
    EXPECT_EQ(openedCount(), 1u);
    tapRow("Choice 1");
    EXPECT_EQ(console_->linesStartingWith("📱 Menu click count: ").back(), "📱 Menu click count: 2");
    EXPECT_EQ(openedCount(), 2u);

    tapRow("Choice 1");
    EXPECT_EQ(console_->linesStartingWith("📱 Menu click count: ").back(), "📱 Menu click count: 3");
    EXPECT_EQ(console_->linesStartingWith("⚠️ No interstitial ad available, loading a new one").size(), 1u);
    EXPECT_EQ(openedCount(), 3u);
    ASSERT_TRUE(waitFor([&] { return decodedAdRequests("interstitial").size() == 2; }));

    tapRow("Choice 1");
    EXPECT_EQ(console_->linesStartingWith("📱 Menu click count: ").back(), "📱 Menu click count: 4");
    EXPECT_EQ(console_->linesStartingWith("⚠️ No interstitial ad available, loading a new one").size(), 2u);
    EXPECT_EQ(openedCount(), 4u);
}

// The third tap comes from the menu sheet, which is still up: the manager waits a second at a
// time until it has gone, then shows the interstitial; closing it reloads, resets the count and
// opens the item.
TEST_F(InterstitialTapTest, TheThirdTapShowsTheInterstitialOnceTheSheetHasGoneAndOpensTheItemWhenClosed) {
    launchAndAcceptConsent();
    ASSERT_TRUE(waitForLine("✅ Interstitial ad loaded successfully"));
    tapRow("Choice 1");
    tapRow("Choice 1");
    EXPECT_EQ(openedCount(), 2u);

    ASSERT_TRUE(tap(app::kMenuButton));
    ASSERT_TRUE(tap("Choice 1"));
    EXPECT_EQ(console_->linesStartingWith("📱 Menu click count: ").back(), "📱 Menu click count: 3");
    EXPECT_EQ(console_->linesStartingWith("⚠️ Cannot present ad: Another view controller is already being presented").size(), 1u);
    EXPECT_EQ(openedCount(), 2u);
    auto shown = [&] {
        return std::dynamic_pointer_cast<GADFullScreenAdViewController>(
            app_.window->rootViewController()->presentedViewController());
    };
    // The sheet is gone well within the second; the next attempt comes a second after the first.
    advance(0.9);
    EXPECT_FALSE(shown());
    EXPECT_EQ(console_->linesStartingWith("⚠️ Cannot present ad: ").size(), 1u);
    advance(0.2);
    EXPECT_TRUE(shown()) << "presented by the attempt one second after the tap";
    ASSERT_TRUE(waitFor([&] { return shown() && shown()->closeButton()->alpha() == 1.0; }));
    EXPECT_EQ(console_->linesStartingWith("⚠️ Cannot present ad: ").size(), 1u);
    EXPECT_EQ(openedCount(), 2u) << "the item opens only once the ad has gone";

    shown()->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    ASSERT_TRUE(waitForLine("🔄 Reset click count"));
    const auto lines = console_->lines();
    const auto dismissed = std::find(lines.begin(), lines.end(), "✅ Ad dismissed, reloading a new one");
    ASSERT_NE(dismissed, lines.end());
    EXPECT_LT(dismissed, std::find(lines.begin(), lines.end(), "🔄 Reset click count"));
    EXPECT_EQ(openedCount(), 3u);
    EXPECT_TRUE(waitFor([&] { return decodedAdRequests("interstitial").size() == 2; })) << "no reload";

    // The count starts again: the next tap opens at once.
    tapRow("Choice 1");
    EXPECT_EQ(console_->linesStartingWith("📱 Menu click count: ").back(), "📱 Menu click count: 1");
    EXPECT_EQ(openedCount(), 4u);
}

// Until a reload brings a new ad the manager holds the one it has shown. When that reload finds
// no ad, the next third tap asks the SDK to show the used ad again: the SDK refuses, the failure
// is printed, a new load starts and the item opens, and the count is kept, so the next tap tries
// again.
TEST_F(InterstitialTapTest, ARefusedPresentationOpensTheItemStartsALoadAndKeepsTheCount) {
    launchAndAcceptConsent();
    ASSERT_TRUE(waitForLine("✅ Interstitial ad loaded successfully"));
    tapRow("Choice 1");
    tapRow("Choice 1");
    tapRow("Choice 1");
    auto shown = [&] {
        return std::dynamic_pointer_cast<GADFullScreenAdViewController>(
            app_.window->rootViewController()->presentedViewController());
    };
    ASSERT_TRUE(waitFor([&] { return shown() && shown()->closeButton()->alpha() == 1.0; }));
    control("POST", "/adserver/control/answer",
            R"({"ad_unit": "zv-app-pub-0000000000000000/sonvale-interstitial", "answer": "nofill"})");
    shown()->closeButton()->sendActionsForControlEvents(platform::UIControlEventTouchUpInside);
    ASSERT_TRUE(waitForLine("🔄 Reset click count"));
    ASSERT_TRUE(waitFor([&] { return !console_->linesStartingWith("❌ Failed to load interstitial ad: ").empty(); }));
    EXPECT_EQ(openedCount(), 3u);
    EXPECT_EQ(decodedAdRequests("interstitial").size(), 2u);

    tapRow("Choice 1");
    tapRow("Choice 1");
    EXPECT_EQ(openedCount(), 5u);
    tapRow("Choice 1");
    ASSERT_TRUE(waitForLine("❌ Ad failed to present: Presentation Error: Will not present ad because ad object has been used."));
    EXPECT_TRUE(waitFor([&] { return openedCount() == 6u; })) << "the item opens once the presentation has failed";
    EXPECT_FALSE(shown());
    EXPECT_TRUE(waitFor([&] { return decodedAdRequests("interstitial").size() == 3; })) << "a new load";
    EXPECT_EQ(console_->linesStartingWith("🔄 Reset click count").size(), 1u) << "a failure keeps the count";

    // The count was kept: the next tap goes through the interstitial again.
    tapRow("Choice 1");
    EXPECT_EQ(console_->linesStartingWith("📱 Menu click count: ").back(), "📱 Menu click count: 4");
    EXPECT_TRUE(waitFor([&] { return console_->linesStartingWith("❌ Ad failed to present: ").size() == 2; }));
    EXPECT_TRUE(waitFor([&] { return openedCount() == 7u; }));
}

// A person taps the interstitial's close button once, as soon as it takes touches: the ad closes.
TEST_F(InterstitialTapTest, OneTapOnTheCloseButtonClosesTheInterstitial) {
    launchAndAcceptConsent();
    ASSERT_TRUE(waitForLine("✅ Interstitial ad loaded successfully"));
    for (int row = 0; row < 3; ++row) tapRow("Choice 1");
    ASSERT_TRUE(waitFor([&] { return platform::canTapControlNamed(*app_.window, "Close Advertisement"); }));
    ASSERT_TRUE(tap("Close Advertisement"));
    EXPECT_TRUE(waitForLine("✅ Ad dismissed, reloading a new one"));
    EXPECT_FALSE(app_.window->rootViewController()->presentedViewController());
}

}  // namespace
}  // namespace apptest

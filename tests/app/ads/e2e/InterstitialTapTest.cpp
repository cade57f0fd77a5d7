// The menu's tap rule with ads: taps one and two open their items at once; the third goes
// through the interstitial, which, when none could be loaded, opens the item at once, starts a
// new load and keeps the count, so the fourth tries again.
#include "AdsAppFixture.h"
#include "app/screens/ScreenText.h"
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

}  // namespace
}  // namespace apptest

// The auto-click gate and the click record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ClickRecorder.h"
#include "ads/render/click/GADBlockedOpenActionSink.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/render/renderers/GADInlineRendererSupport.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/ui/kit/UIView.h"

namespace {

using namespace platform;
using clicktest::NotificationRecorder;

// Drives the gate that refuses an ad's open actions until a touch has landed on the ad view, and
// the function that announces a click. The gate tests show a view in a window, make a protection
// for the ad and that view, and only then tap. GADClickProtectionAllowsAction gives the verdict,
// and a refusal can surface in two places: a dictionary for the blocked-open handler, collected in
// pageReports_, and a notification posted on the ad. The click tests at the end need no window,
// since they only pass a URL and parameters for an ad and look at the notification that comes out.
class ClickProtection : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        GADSetBlockedOpenActionHandler([this](const Value::Dictionary& p) { pageReports_.push_back(p); });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is cleared first; left in place, it would write
        // to pageReports_ after the fixture was destroyed.
        GADSetBlockedOpenActionHandler(nullptr);
        AdsUITest::TearDown();
    }
    // An ad view of 320 by 50 with a subview, in a key window.
    void showAdView() {
        window_ = makeWindow(makeScene());
        adView_ = UIView::make();
        adView_->setFrame(CGRect{{0, 0}, {320, 50}});
        subview_ = UIView::make();
        // The subview covers x from 200 to 320, so a tap at x 50 lands on the ad view itself and
        // one at x 250 on the subview.
        subview_->setFrame(CGRect{{200, 0}, {120, 50}});
        adView_->addSubview(subview_);
        window_->rootViewController()->view()->addSubview(adView_);
        pump();
    }

    std::shared_ptr<GADAdContent> ad_ = std::make_shared<GADAdContent>(GADEventContext::rootContext());
    std::vector<Value::Dictionary> pageReports_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> adView_;
    std::shared_ptr<UIView> subview_;
};

const URL kLanding = *URL::fromString("https://landing.example/page?a=1");
const URL kSource = *URL::fromString("https://creative.example/ad.html");

TEST_F(ClickProtection, AnActionBeforeAnyTouchIsRefusedAndReported) {
    showAdView();
    // The third argument switches the gate on. The fourth is the text that comes back to the page
    // as "debugDialog"; given std::nullopt, the report has no such key.
    auto protection = GADClickProtection::make(ad_, adView_, true, std::string("blocked for review"));
    NotificationRecorder autoClicks("com.zivire.ad.auto-click.did", ad_);
    NotificationRecorder clicks("com.zivire.ad.click.did", ad_);

    EXPECT_FALSE(GADClickProtectionAllowsAction(protection, kLanding, kSource));

    ASSERT_EQ(pageReports_.size(), 1u);
    EXPECT_EQ(pageReports_[0], (Value::Dictionary{{"debugDialog", "blocked for review"},
                                                  {"navigationURL", "https://landing.example/page?a=1"}}));
    ASSERT_EQ(autoClicks.count(), 1u);
    // The bus adds its own timestamp to each notice, so the comparison drops it first.
    EXPECT_EQ(autoClicks.withoutTimestamp(0), (Value::Dictionary{{"url", "https://landing.example/page?a=1"},
                                                                 {"src_url", "https://creative.example/ad.html"}}));
    // Without a source URL the notice carries none.
    EXPECT_FALSE(GADClickProtectionAllowsAction(protection, kLanding, std::nullopt));
    ASSERT_EQ(autoClicks.count(), 2u);
    EXPECT_EQ(autoClicks.withoutTimestamp(1), (Value::Dictionary{{"url", "https://landing.example/page?a=1"}}));
    // Two refusals made two auto-click notices but no click: a blocked action is not counted as
    // one.
    EXPECT_EQ(clicks.count(), 0u);
}

TEST_F(ClickProtection, ATouchOnTheViewOrAnySubviewUnlocksForGood) {
    struct Case {
        const char* name;
        CGPoint point;
    };
    for (const Case& c : {Case{"ad view", {50, 25}}, Case{"subview", {250, 25}}}) {
        SCOPED_TRACE(c.name);
        // Each pass builds a new window, view and gate, so the touch of the first case cannot
        // unlock the second.
        showAdView();
        auto protection = GADClickProtection::make(ad_, adView_, true, std::nullopt);
        // Asking the gate directly only reads its state. That is why pageReports_ is still empty
        // at the end, although this answer was a refusal.
        EXPECT_FALSE(protection->shouldAllowClickAction());
        window_->tap(c.point);
        EXPECT_TRUE(GADClickProtectionAllowsAction(protection, kLanding, std::nullopt));
        // The second question shows that the first allowed action does not use up the touch.
        EXPECT_TRUE(GADClickProtectionAllowsAction(protection, kLanding, std::nullopt));
        EXPECT_TRUE(pageReports_.empty());
    }
}

TEST_F(ClickProtection, TheAdsConfigurationSwitchesTheGateAndNamesItsDialog) {
    showAdView();
    // Switched on by "safe_browsing": an untouched ad's action is refused with the ad's dialog text.
    auto on = GADInlineClickProtection(
        ad_, adView_,
        {{"safe_browsing", Value(Value::Dictionary{{"protection_enabled", Value(true)}})},
         {"debug_dialog_string", Value("why")}});
    EXPECT_FALSE(GADClickProtectionAllowsAction(on, kLanding, kSource));
    ASSERT_EQ(pageReports_.size(), 1u);
    EXPECT_EQ(Value("why"), pageReports_[0]["debugDialog"]);
    // Absent or off: every action goes through.
    for (const Value::Dictionary& configuration :
         {Value::Dictionary{}, Value::Dictionary{{"safe_browsing", Value(Value::Dictionary{{"protection_enabled", Value(false)}})}}}) {
        // The gate is made afresh in each pass and never touched, so the configuration alone lets
        // the action through.
        EXPECT_TRUE(GADClickProtectionAllowsAction(GADInlineClickProtection(ad_, adView_, configuration), kLanding, kSource));
    }
    // Still the one report from the switched-on gate; neither allowed action added another.
    EXPECT_EQ(pageReports_.size(), 1u);
}

TEST_F(ClickProtection, ATouchOutsideTheAdViewUnlocksNothing) {
    showAdView();
    auto protection = GADClickProtection::make(ad_, adView_, true, std::nullopt);
    // The ad view ends at y 50, so this tap reaches the window but not the ad.
    window_->tap(CGPoint{160, 400});
    EXPECT_FALSE(protection->shouldAllowClickAction());
}

TEST_F(ClickProtection, OffOrPlainLetsEveryActionThroughAndNoGateRefusesSilently) {
    showAdView();
    EXPECT_TRUE(GADClickProtectionAllowsAction(GADClickProtection::make(ad_, adView_, false, std::nullopt),
                                               kLanding, kSource));
    // A default-made protection has no ad and no view and allows everything. A null pointer, tried
    // next, is the opposite: it refuses, and neither the page nor the ad hears of it.
    EXPECT_TRUE(GADClickProtectionAllowsAction(std::make_shared<GADClickProtection>(), kLanding, kSource));
    NotificationRecorder autoClicks("com.zivire.ad.auto-click.did", ad_);
    EXPECT_FALSE(GADClickProtectionAllowsAction(nullptr, kLanding, kSource));
    EXPECT_TRUE(pageReports_.empty());
    EXPECT_EQ(autoClicks.count(), 0u);
}

TEST_F(ClickProtection, AReleasedAdIsStillToldToThePageButAnnouncesNothing) {
    showAdView();
    auto protection = GADClickProtection::make(ad_, adView_, true, std::nullopt);
    // The recorder listens to all objects because the ad is about to go, and the check is that
    // nothing is posted for any sender.
    NotificationRecorder anyAutoClick("com.zivire.ad.auto-click.did", GADObserverCollection::allObjects());
    // Drops the fixture's reference while the protection lives on. The refusal must still reach
    // the page, whose report does not depend on the ad.
    ad_.reset();
    EXPECT_FALSE(GADClickProtectionAllowsAction(protection, kLanding, std::nullopt));
    ASSERT_EQ(pageReports_.size(), 1u);
    EXPECT_EQ(pageReports_[0], (Value::Dictionary{{"navigationURL", "https://landing.example/page?a=1"}}));
    EXPECT_EQ(anyAutoClick.count(), 0u);
}

TEST_F(ClickProtection, WithoutANavigationURLThePageGetsOnlyTheDialog) {
    showAdView();
    auto protection = GADClickProtection::make(ad_, adView_, true, std::string("d"));
    NotificationRecorder autoClicks("com.zivire.ad.auto-click.did", ad_);
    EXPECT_FALSE(GADClickProtectionAllowsAction(protection, std::nullopt, kSource));
    ASSERT_EQ(pageReports_.size(), 1u);
    // The source URL goes only into the ad's notice, never into the page's report, so without a
    // navigation URL just the dialog text is left here.
    EXPECT_EQ(pageReports_[0], (Value::Dictionary{{"debugDialog", "d"}}));
    ASSERT_EQ(autoClicks.count(), 1u);
    EXPECT_EQ(autoClicks.withoutTimestamp(0), (Value::Dictionary{{"src_url", "https://creative.example/ad.html"}}));
}

TEST_F(ClickProtection, ClickFlags) {
    struct Case {
        const char* name;
        Value::Dictionary parameters;
        size_t posted;
        Value::Dictionary userInfo;
    };
    // The "sc" flag works in reverse: a value that reads as false, "0" or false, adds sc true to
    // the notice, while "1" gives the same notice as no flag. An "ig_cl" of "1" stops the notice
    // altogether, and "0" changes nothing.
    const std::vector<Case> cases = {
        {"no flags", {}, 1, {{"url", "https://landing.example/page?a=1"}}},
        {"sc 0", {{"sc", "0"}}, 1, {{"url", "https://landing.example/page?a=1"}, {"sc", true}}},
        {"sc false", {{"sc", false}}, 1, {{"url", "https://landing.example/page?a=1"}, {"sc", true}}},
        {"sc 1", {{"sc", "1"}}, 1, {{"url", "https://landing.example/page?a=1"}}},
        {"ig_cl 1", {{"ig_cl", "1"}}, 0, {}},
        {"ig_cl 0", {{"ig_cl", "0"}}, 1, {{"url", "https://landing.example/page?a=1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one ad, so each pass makes its own recorder and counts from zero.
        NotificationRecorder clicks("com.zivire.ad.click.did", ad_);
        GADRecordAdClick(kLanding, ad_, c.parameters);
        ASSERT_EQ(clicks.count(), c.posted);
        // The guard is needed because withoutTimestamp uses at(), which throws when nothing was
        // recorded.
        if (c.posted) EXPECT_EQ(clicks.withoutTimestamp(0), c.userInfo);
    }
}

// A missing URL does not stop the click from being announced; the notice then holds nothing but
// the timestamp.
TEST_F(ClickProtection, AClickWithoutURLCarriesNoURL) {
    NotificationRecorder clicks("com.zivire.ad.click.did", ad_);
    GADRecordAdClick(std::nullopt, ad_, {});
    ASSERT_EQ(clicks.count(), 1u);
    EXPECT_TRUE(clicks.withoutTimestamp(0).empty());
}

}  // namespace

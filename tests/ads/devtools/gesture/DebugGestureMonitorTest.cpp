// The monitor that keeps the two-finger gesture on an ad's view: what the ad's configuration
// attaches, how the recognizer follows the view, and the menu a recognised hold opens.
#include <gtest/gtest.h>

#include <typeinfo>


#include "AdsUITest.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/devtools/debug/GADDebugOptionsViewController.h"
#include "ads/devtools/gesture/GADDebugGestureMonitor.h"
#include "ads/devtools/gesture/GADTwoFingersLongPressGestureRecognizer.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIView.h"

namespace {

using platform::Value;

// An ad that keeps what it is given, so that the test can see it.
class RecordingAd : public GADAdContent {
public:
    RecordingAd() : GADAdContent(GADEventContext::make(GADEventContext::rootContext(), "ad")) {}
    std::vector<std::shared_ptr<GADDebugGestureMonitor>> monitors;

protected:
    // The pointer arrives without its type, and static_pointer_cast from void checks nothing, so
    // the comparison with kind is what makes the cast valid. The copy is taken before the base
    // class call, which moves the pointer away.
    void keepMonitor(std::shared_ptr<void> monitor, const std::type_info& kind) override {
        if (kind == typeid(GADDebugGestureMonitor))
            monitors.push_back(std::static_pointer_cast<GADDebugGestureMonitor>(monitor));
        GADAdContent::keepMonitor(std::move(monitor), kind);
    }
};

// Counts by dynamic type, so recognizers of other kinds on the same view do not disturb the
// result.
size_t debugRecognizers(const platform::UIView& view) {
    size_t count = 0;
    for (const auto& recognizer : view.gestureRecognizers())
        if (std::dynamic_pointer_cast<GADTwoFingersLongPressGestureRecognizer>(recognizer)) ++count;
    return count;
}

class DebugGestureMonitorTest : public adstest::AdsUITest {
protected:
    void SetUp() override {
        adstest::AdsUITest::SetUp();
        // The settings are one shared instance, so values left by an earlier test would otherwise
        // apply here too.
        GADSettings::sharedInstance()->resetToDefaults();
        window_ = makeWindow(makeScene());
        // Covers x 35 to 355 and y 700 to 750 in its parent, which is where the hold test puts its
        // fingers, at (100, 720) and (150, 725).
        view_ = std::make_shared<platform::UIView>(platform::CGRectMake(35, 700, 320, 50));
        window_->rootViewController()->view()->addSubview(view_);
        ad_ = std::make_shared<RecordingAd>();
    }
    std::shared_ptr<platform::UIWindow> window_;
    std::shared_ptr<platform::UIView> view_;
    std::shared_ptr<RecordingAd> ad_;
};

// Only debug_dialog_disabled decides whether a monitor is made, and the text "1" counts as true
// just as a boolean does. The two texts are optional and are not converted: the number 5 as ad
// unit gives nullopt, not "5", and the monitor is still attached.
TEST_F(DebugGestureMonitorTest, TheConfigurationDecidesWhatIsAttached) {
    struct Case {
        const char* name;
        Value::Dictionary configuration;
        bool attached;
        std::optional<std::string> adUnitID, dialog;
    };
    const Case cases[] = {
        {"nothing said", {}, true, std::nullopt, std::nullopt},
        {"disabled", {{"debug_dialog_disabled", Value(true)}}, false, std::nullopt, std::nullopt},
        {"disabled as text", {{"debug_dialog_disabled", Value("1")}}, false, std::nullopt, std::nullopt},
        {"enabled with texts",
         {{"debug_dialog_disabled", Value(false)}, {"initial_ad_unit_id", Value("/1/unit")}, {"debug_dialog_string", Value("why")}},
         true, "/1/unit", "why"},
        {"texts of other types",
         {{"initial_ad_unit_id", Value(static_cast<int64_t>(5))}, {"debug_dialog_string", Value(Value::Array{})}},
         true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ad and view for each case, so the counts below start at zero.
        auto ad = std::make_shared<RecordingAd>();
        auto view = std::make_shared<platform::UIView>();
        GADDebugGestureMonitor::addMonitorToAd(ad, c.configuration, view);
        pump();
        ASSERT_EQ(ad->monitors.size(), c.attached ? 1u : 0u);
        EXPECT_EQ(debugRecognizers(*view), c.attached ? 1u : 0u);
        // A disabled case has no monitor, so monitors[0] below would read past the end of the
        // vector.
        if (!c.attached) continue;
        EXPECT_EQ(ad->monitors[0]->adUnitID(), c.adUnitID);
        EXPECT_EQ(ad->monitors[0]->debugDialogString(), c.dialog);
    }
}

TEST_F(DebugGestureMonitorTest, TheRecognizerFollowsTheView) {
    auto monitor = GADDebugGestureMonitor::make(ad_, view_, std::nullopt, std::nullopt);
    pump();
    // Giving the monitor the view it already has must not add a second recognizer, so the count
    // stays at 1.
    monitor->setView(view_);
    EXPECT_EQ(debugRecognizers(*view_), 1u);
    auto other = std::make_shared<platform::UIView>();
    monitor->setView(other);
    EXPECT_EQ(debugRecognizers(*view_), 0u);
    EXPECT_EQ(debugRecognizers(*other), 1u);
    // A null view takes the recognizer off the old view, and the monitor then has none to hand
    // out.
    monitor->setView(nullptr);
    EXPECT_EQ(debugRecognizers(*other), 0u);
    EXPECT_FALSE(monitor->gestureRecognizer());
    // The view is set again so that there is a recognizer to remove. Once the last reference is
    // dropped, the view must be left without one, or a recognizer would outlive its monitor.
    monitor->setView(view_);
    monitor.reset();
    EXPECT_EQ(debugRecognizers(*view_), 0u);
}

TEST_F(DebugGestureMonitorTest, AHoldOnTheViewOpensTheMenuForTheAd) {
    GADDebugGestureMonitor::addMonitorToAd(
        ad_, {{"initial_ad_unit_id", Value("/1/unit")}, {"debug_dialog_string", Value("creative 4711, line item 88")}}, view_);
    pump();
    // A tap recognizer of the ad's own keeps working beside the hold.
    int taps = 0;
    view_->addGestureRecognizer(std::make_shared<platform::UILongPressGestureRecognizer>([&taps](platform::UIGestureRecognizer& r) {
        if (r.state() == platform::UIGestureRecognizerState::Began) ++taps;
    }));
    // Both fingers land in one event, so the time allowed for a second finger plays no part here.
    auto touches = window_->beginTouches({{100, 720}, {150, 725}});
    // 50 steps of 0.05 s make 2.5 s, which is longer than the two-second hold. The pump after each
    // small step lets work that has become due run before time moves on.
    for (int i = 0; i < 50; ++i) {
        clock_->advance(0.05);
        pump();
    }
    for (auto& touch : touches) window_->endTouch(touch);
    // One more second after the lift, for the menu to finish appearing.
    for (int i = 0; i < 20; ++i) {
        clock_->advance(0.05);
        pump();
    }
    // Two controllers are stacked: the root presents the options controller, and the alert with
    // the choices is on top of that. The first is therefore taken straight from the root and the
    // second through the search for the topmost one.
    auto menu = std::dynamic_pointer_cast<GADDebugOptionsViewController>(
        window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->adUnitID(), "/1/unit");
    auto alert = std::dynamic_pointer_cast<platform::UIAlertController>(GADTopPresentedViewController(window_->rootViewController()));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Debug Options");
    EXPECT_EQ(taps, 1);
    // The menu knows what the server said about the ad.
    alert->tapActionWithTitle("Ad Information");
    for (int i = 0; i < 20; ++i) {
        clock_->advance(0.05);
        pump();
    }
    auto information =
        std::dynamic_pointer_cast<platform::UIAlertController>(GADTopPresentedViewController(window_->rootViewController()));
    ASSERT_TRUE(information);
    EXPECT_EQ(information->alertTitle(), "Debug Ad Information");
    EXPECT_EQ(information->message(), "creative 4711, line item 88");
    // OK has to end the whole menu, not just this alert: after another second the root presents
    // nothing at all.
    information->tapActionWithTitle("OK");
    for (int i = 0; i < 20; ++i) {
        clock_->advance(0.05);
        pump();
    }
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
}

}  // namespace

// The full-screen monitors: the close report and its reasons, closing on the creative's request,
// shown and hidden events, full-screen properties and the orientation told to the creative.
#include <gtest/gtest.h>

#include <mutex>

#include "FullScreenTest.h"
#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADIntermissionStateMonitor.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/monitors/GADAdCloseMonitor.h"
#include "ads/render/monitors/GADClosePresenterActionMonitor.h"
#include "ads/render/monitors/GADFullScreenPropertiesActionMonitor.h"
#include "ads/render/monitors/GADOrientationMonitor.h"
#include "ads/render/monitors/GADPresentationMonitor.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/render/web/GADWebAdView.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using namespace platform;
using Names = std::vector<std::string>;

// A page that records what the SDK sends i
class RecordingPage : public GADJavascriptEvaluating {
public:
    void evaluateScript(const std::string& script, GADScriptCompletion completion = nullptr) override {
        scripts.push_back(script);
        // The completion runs before evaluateScript returns, so a monitor already knows whether
        // this script ran when the next orientation arrives.
        if (completion) completion(scriptsRun);
    }
    void asyncEvaluateFunction(const std::string&, const std::optional<Value::Dictionary>&) override {}
    void dispatchSDKEvent(const std::string& name, const std::optional<Value::Dictionary>&) override {
        events.push_back(name);
    }
    std::vector<std::string> scripts;
    std::vector<std::string> events;
    bool scriptsRun = true;  // what evaluation answers
};

// One close as the recorder saw it. The defaulted equality lets a whole list be compared at once,
// so a wrong reason, a wrong time, an extra report or a different order each fail the test.
struct CloseReport {
    std::string reason;
    int64_t timeShown;
    bool operator==(const CloseReport&) const = default;
};

// gtest finds this operator through the argument's type and uses it in failure messages, which
// then read like "default_close after 2500 ms" rather than raw bytes.
std::ostream& operator<<(std::ostream& out, const CloseReport& report) {
    return out << report.reason << " after " << report.timeShown << " ms";
}

// Fixture with one ad, its controller and the monitors attached to it. CloseReasons calls SetUp
// and TearDown by hand between its cases, so both must work repeatedly on the same fixture object.
class FullScreenMonitors : public adstest::FullScreenTest {
protected:
    void SetUp() override {
        FullScreenTest::SetUp();
        // A second SetUp on the same object would otherwise start with the reports of the case
        // before.
        reports_.clear();
        // The result is dropped on purpose: the call ensures the shared intermission exists before
        // a test posts its first notification.
        GADIntermission::sharedInstance();
        window_ = makeWindow(makeScene());
        adView_ = UIView::make(CGRect{{0, 0}, {390, 844}});
        messageSource_ = std::make_shared<Object>();
        ad_ = std::make_shared<GADFullScreenAdContent>(GADEventContext::make(GADEventContext::rootContext(), "ad"), 1, nullptr);
        controller_ = GADFullScreenAdViewController::make(adView_, ad_->context());
        controller_->setAdOrientations(30);
        closeMonitor_ = GADAdCloseMonitor::make(ad_, messageSource_, controller_);
        closeMonitor_.reset();
        // Both monitors get the same messageSource_, the object from which the tests post the
        // creative's requests. One turns a close into a report, the other dismisses the
        // controller.
        controller_->addMonitor(GADAdCloseMonitor::make(ad_, messageSource_, controller_));
        controller_->addMonitor(GADClosePresenterActionMonitor::make(controller_, messageSource_));
        // Only notifications posted by ad_ are recorded. The block captures this, so the token has
        // to be removed before the fixture goes away.
        recorder_ = GADNotificationCenter::sharedInstance()->addObserverForName(
            kGADAdCloseWillNotification, ad_, nullptr, [this](const GADNotification& n) {
                std::lock_guard guard(lock_);
                reports_.push_back({n.userInfo.at("ad_close_reason").stringValue(), n.userInfo.at("time_shown").integerValue()});
            });
    }
    // The recorder goes first, so a dismissal done only for cleaning up is not recorded as a
    // close. The dismissal must then settle before the intermission is checked.
    void TearDown() override {
        recorder_->remove();
        if (window_->rootViewController()->presentedViewController()) {
            GADDismissPresenter(controller_);
            settle();
        }
        // The intermission is shared by the whole process; one left active would leak into the
        // next case or test.
        EXPECT_FALSE(GADIntermission::sharedInstance()->active());
        FullScreenTest::TearDown();
    }
    void present() {
        GADPresentWithPresenter(controller_, window_->rootViewController(), ad_, nullptr);
        settle();
    }
    // Returns a copy made under the lock, so the caller can compare it while the recorder stays
    // free to append.
    std::vector<CloseReport> reports() {
        pump();
        std::lock_guard guard(lock_);
        return reports_;
    }
    // Waits for at least count reports and takes the lock anew for each check, so the recorder can
    // append in between. Surplus reports pass here and are caught by the comparison in
    // CloseReasons.
    bool waitForReports(size_t count) {
        return adstest::waitUntil([&] {
            std::lock_guard guard(lock_);
            return reports_.size() >= count;
        });
    }
    // Simulates the app's return to the foreground. The notification comes from a fresh object,
    // neither ad_ nor messageSource_, so nothing in it ties the return to this ad.
    void foreground() {
        GADPostNotification(kGADAppForegroundWillNotification, std::make_shared<Object>());
        // The dismissal runs on the deactivation queue, which hops to the main queue.
        EXPECT_TRUE(adstest::waitUntil(
            [] { return GADIntermission::sharedInstance()->stateMonitor()->pendingDeactivationCount() == 0; }));
        settle();
    }
    // Does not settle, so a test can look at the state right after the tap; callers that need the
    // dismissal finished call settle() themselves.
    void tapClose() { controller_->closeButton()->sendActionsForControlEvents(UIControlEventTouchUpInside); }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> adView_;
    // Stands in for the sender of the creative's messages. Its identity is what links a posted
    // request to the monitors.
    std::shared_ptr<Object> messageSource_;
    std::shared_ptr<GADFullScreenAdContent> ad_;
    std::shared_ptr<GADFullScreenAdViewController> controller_;
    std::shared_ptr<GADAdCloseMonitor> closeMonitor_;
    std::shared_ptr<GADObserverToken> recorder_;
    // Guards reports_, which the recorder's block fills and the test body reads.
    std::mutex lock_;
    std::vector<CloseReport> reports_;
};

TEST_F(FullScreenMonitors, CloseReasons) {
    struct Case {
        const char* name;
        std::function<void()> steps;
        // The complete list in order, so one entry also states that no second close is reported.
        std::vector<CloseReport> expected;
    };
    // The time shown counts from the impression, not from the presentation: advancing the clock by
    // 2.5 s gives 2500 ms, while the cases that skip this step expect 0.
    auto impressionThenWait = [this]() {
        GADPostNotification(kGADOnePixelImpressionDidNotification, ad_);
        clock_->advance(2.5);
    };
    // The steps reach the ad, window and controller through this, so they use the objects of the
    // latest SetUp and not those that existed when the table was built.
    const Case cases[] = {
        {"close button, then foreground",
         [&]() {
             present();
             impressionThenWait();
             tapClose();
             settle();
             // The ad is already closed here, so this return must not add a "foreground" report to
             // the "default_close" one.
             foreground();
         },
         {{"default_close", 2500}}},
        {"close before the impression",
         [this]() {
             present();
             tapClose();
             settle();
         },
         {{"default_close", 0}}},
        {"foreground while on screen",
         [&]() {
             present();
             impressionThenWait();
             foreground();
         },
         {{"foreground", 2500}}},
        {"the creative's close",
         [this]() {
             present();
             GADPostNotification(kGADCloseActionNotification, messageSource_);
             settle();
         },
         {{"custom_close", 0}}},
        {"the creative's close, then its web content dies: only the first close counts",
         [this]() {
             present();
             GADPostNotification(kGADCloseActionNotification, messageSource_);
             settle();
             // Each of these two posts yields a report of its own in the cases below, "web_view"
             // and "mraid". After a counted close they must yield none.
             GADPostNotification(kGADAdViewTerminateNotification, messageSource_);
             GADPostNotification(kGADMRAIDUnloadDidNotification, ad_);
             settle();
         },
         {{"custom_close", 0}}},
        {"web content process died",
         [this]() {
             present();
             GADPostNotification(kGADAdViewTerminateNotification, messageSource_);
             settle();
         },
         {{"web_view", 0}}},
        {"MRAID unload",
         [this]() { GADPostNotification(kGADMRAIDUnloadDidNotification, ad_); },
         {{"mraid", 0}}},
        // A foreground return that dismisses nothing is no close: the real one still counts.
        {"foreground before the ad is shown",
         [this]() {
             foreground();
             present();
             tapClose();
             settle();
         },
         {{"default_close", 0}}},
        {"foreground after the ad's own click-out",
         [&]() {
             present();
             impressionThenWait();
             // Posted by ad_ itself, this marks the departure as the ad's own doing. The following
             // foreground return then leaves the ad up, unlike the case above where it closes the
             // ad.
             GADPostNotification(kGADApplicationLeaveWillNotification, ad_);
             foreground();
             EXPECT_EQ(window_->rootViewController()->presentedViewController(), controller_) << "still on screen";
             tapClose();
             settle();
         },
         {{"default_close", 3000}}},  // 2.5 s, then the half second the foreground return took
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's objects for every case, because a close monitor that has reported
        // once stays silent afterwards. The first pass discards the set-up gtest made.
        TearDown();
        SetUp();
        c.steps();
        ASSERT_TRUE(waitForReports(c.expected.size()));
        // Gives a late duplicate the chance to arrive before the lists are compared.
        settle();
        EXPECT_EQ(reports(), c.expected);
    }
}

TEST_F(FullScreenMonitors, CreativeCloseRequestsDismissThePresenter) {
    // The names are spelled out instead of using the constants, so a change to a constant's text
    // shows up here. The same controller is presented again in each round.
    for (const char* action : {"com.zivire.ad.action.received.close", "com.zivire.ad.action.received.mraid.unload",
                               "com.zivire.ad-view.terminate.did"}) {
        SCOPED_TRACE(action);
        present();
        // Without this check a presentation that never happened would satisfy the null check
        // below.
        ASSERT_EQ(window_->rootViewController()->presentedViewController(), controller_);
        GADPostNotification(action, messageSource_);
        settle();
        EXPECT_EQ(window_->rootViewController()->presentedViewController(), nullptr);
    }
}

TEST_F(FullScreenMonitors, CreativeIsToldWhenItIsShownAndHidden) {
    auto page = std::make_shared<RecordingPage>();
    // Made before present(), otherwise the monitor could miss the showing.
    auto monitor = GADPresentationMonitor::make(page, controller_);
    present();
    EXPECT_EQ(page->events, (Names{"onshow"}));
    tapClose();
    // Checked before settle(): the page hears of the hiding as soon as the close button is tapped.
    EXPECT_EQ(page->events, (Names{"onshow", "onhide"}));
    settle();
}

TEST_F(FullScreenMonitors, FullScreenPropertiesApplyOnlyBeforeTheAdIsShown) {
    auto monitor = GADFullScreenPropertiesActionMonitor::make(controller_, messageSource_);
    // The creative's own action, as the bridge delivers it (query names lower-cased).
    auto handler = GADActionURLHandler::make(messageSource_);
    // Takes the creative's whole route: the handler parses the URL and sends the action from
    // messageSource_, where the monitor picks it up and changes the controller.
    auto send = [&](const std::string& transparent) {
        handler->handleActionURLRequest(URLRequest(
            *URL::fromString("raru://creative/setInterstitialProperties?transparentBackground=" + transparent)));
    };
    send("true");
    EXPECT_EQ(controller_->modalPresentationStyle(), UIModalPresentationStyle::OverFullScreen);
    EXPECT_EQ(controller_->view()->backgroundColor(), std::optional<UIColor>(UIColor::clear()));
    // A later request replaces an earlier one as long as the ad is not presented.
    send("false");
    EXPECT_EQ(controller_->modalPresentationStyle(), UIModalPresentationStyle::FullScreen);
    EXPECT_EQ(controller_->view()->backgroundColor(), std::optional<UIColor>(UIColor::black()));
    present();
    // The last accepted value was "false", so if this request got through, both the style and the
    // background would visibly change.
    send("true");
    EXPECT_EQ(controller_->modalPresentationStyle(), UIModalPresentationStyle::FullScreen) << "already on screen";
    EXPECT_EQ(controller_->view()->backgroundColor(), std::optional<UIColor>(UIColor::black()));
}

TEST_F(FullScreenMonitors, OrientationToldToTheCreative) {
    const std::string event =
        "(function(){var event = document.createEvent('Events');event.initEvent('orientationchange', true, "
        "false);window.dispatchEvent(event);})();";
    // Orientations are fed in order. The cases show 1 becoming 0 degrees, 2 becoming 180, 3
    // becoming 90 and 4 becoming -90, while 0 and 5 send no script.
    struct Case {
        const char* name;
        std::vector<int64_t> orientations;
        bool scriptsRun;
        Names scripts;
        bool told;
    };
    const Case cases[] = {
        {"first with the event, then the getter only",
         {1, 4},
         true,
         {"window.__defineGetter__('orientation',function(){return 0;});" + event,
          "window.__defineGetter__('orientation',function(){return -90;});"},
         true},
        {"the same twice", {2, 2}, true, {"window.__defineGetter__('orientation',function(){return 180;});" + event}, true},
        {"unknown, then valid", {5, 3}, true, {"window.__defineGetter__('orientation',function(){return 90;});" + event},
         true},
        {"zero is the start", {0}, true, {}, false},
        // A script that did not run told the page nothing: the next one brings the event again.
        {"the page fails",
         {1, 4},
         false,
         {"window.__defineGetter__('orientation',function(){return 0;});" + event,
          "window.__defineGetter__('orientation',function(){return -90;});" + event},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_shared<RecordingPage>();
        page->scriptsRun = c.scriptsRun;
        // Page and monitor are new for each case, so whether the event was already delivered
        // starts afresh; controller_ is shared by all cases.
        auto monitor = GADOrientationMonitor::make(page, controller_);
        for (int64_t orientation : c.orientations) controller_->viewChangedToOrientation(orientation);
        EXPECT_EQ(page->scripts, c.scripts);
        // True needs a script that was both sent and run: it stays false when nothing was sent and
        // also when both scripts failed.
        EXPECT_EQ(monitor->orientationNotifiedToTheAdViewAtLeastOnce(), c.told);
    }
}

}  // namespace

// A resized creative over its banner: where it may go, how it is laid over the window and how it
// leaves.
#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "ErrorReports.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/mraid/GADMRAIDResizePresenter.h"
#include "ads/render/mraid/GADMRAIDResizeProperties.h"
#include "ads/render/views/GADView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/WindowCanvas.h"

namespace {

using namespace platform;

// The banner sits at the origin of the root view, so a requested offset reads directly as a place
// in the window. The tests drive time through the clock: they advance it, pump the run loop, then
// look at the views or at painted pixels.
class ResizePresenter : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        window_ = makeWindow(makeScene());
        banner_ = UIView::make();
        banner_->setFrame(CGRect{{0, 0}, {320, 50}});
        window_->rootViewController()->view()->addSubview(banner_);
    }
    void TearDown() override {
        // Tests here change the intermission check and the slide-in time in the shared settings;
        // the reset keeps those from reaching the next test.
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    // A full-screen presentation that belongs to no ad, announced as the presenter functions do.
    void beginFullScreenPresentation() {
        GADIntermission::sharedInstance();  // the listener of those announcements
        GADPostNotification(kGADAdPresentWillNotification, GADApplication::sharedInstance(), {},
                            {{kGADPresenterUserInfoKey, fullScreen_}});
    }
    // Posts "will" before "did", with the same object as sender that the opening announcement
    // named as presenter.
    void endFullScreenPresentation() {
        GADPostNotification(kGADPresenterDismissWillNotification, fullScreen_);
        GADPostNotification(kGADPresenterDismissDidNotification, fullScreen_);
    }

    // A complete request in the textual form a creative uses. With the banner at the origin it
    // covers x 10 to 310 and y 100 to 350.
    static GADMRAIDResizeProperties bottomCenterResize() {
        auto properties = GADMRAIDResizeProperties::fromDictionary(
            {{"width", "300"}, {"height", "250"}, {"offsetX", "10"}, {"offsetY", "100"},
             {"customClosePosition", "bottom-center"}, {"allowOffscreen", "false"}});
        EXPECT_TRUE(properties);
        return *properties;
    }

    // A red creative, to be drawn over the application's white.
    std::shared_ptr<UIView> redCreativeOverWhite() {
        // White and red both have a full red channel, so a fade shows only in green and blue: 0
        // while the creative is opaque, 255 once it is gone.
        window_->rootViewController()->view()->setBackgroundColor(UIColor::white());
        auto creative = UIView::make();
        creative->setBackgroundColor(UIColor{1, 0, 0, 1});
        return creative;
    }
    // The colour last painted at a point of the window, at twice its scale.
    std::vector<int> at(double x, double y) {
        // Reads the latest snapshot, so the window has to be painted first, and at scale 2 to
        // match the factor here: point (12, 102) is pixel (24, 204).
        const CGPixel seen = canvas_.snapshot()->pixel(size_t(x * 2), size_t(y * 2));
        return {seen.red, seen.green, seen.blue};
    }
    const std::vector<int> red{255, 0, 0}, white{255, 255, 255};

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> banner_;
    WindowCanvas canvas_;
    // Used only for its identity, as the presenter in the announcements that begin and end the
    // full-screen presentation.
    std::shared_ptr<Object> fullScreen_ = std::make_shared<Object>();
};

// Refusal needs both the setting and a collapsible request; the other rows switch off one of the
// two. The presentation stays active throughout, so the rows differ in nothing else.
TEST_F(ResizePresenter, ACollapsibleResizeIsRefusedDuringAFullScreenAdOnlyWhenTheSettingAsks) {
    struct Case {
        bool checkIntermission;
        bool collapsible;
        bool refused;
    };
    const Case cases[] = {
        {true, true, true},
        {true, false, false},
        {false, true, false},
    };
    beginFullScreenPresentation();
    ASSERT_TRUE(GADIntermission::sharedInstance()->active());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "check " << c.checkIntermission << ", collapsible " << c.collapsible);
        // Replaces the value left by the previous row, as the settings last for the whole loop.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"mraid_resize_check_intermission", Value(c.checkIntermission)}});
        auto properties = GADMRAIDResizeProperties::fromDictionary(
            {{"width", "300"}, {"height", "250"}, {"offsetX", "0"}, {"offsetY", "0"},
             {"customClosePosition", "top-right"}, {"allowOffscreen", "false"},
             {"collapsible", c.collapsible ? "true" : "false"}});
        ASSERT_TRUE(properties);
        // The presenter is only asked whether it could present. Nothing goes on screen, so the
        // same banner serves each row.
        auto presenter = GADMRAIDResizePresenter::make(UIView::make(), *properties, banner_, GADEventContext::rootContext());
        Error error;
        EXPECT_EQ(presenter->canPresentFromViewController(window_->rootViewController(), &error), !c.refused);
        if (c.refused) {
            EXPECT_EQ(error.code(), 17);
            EXPECT_EQ(error.localizedDescription(), "Active intermission in progress.");
        }
    }
    // The intermission object is shared by the process; left active, it would carry over into
    // later tests.
    endFullScreenPresentation();
    EXPECT_FALSE(GADIntermission::sharedInstance()->active());
}

TEST_F(ResizePresenter, APresentedResizeHoldsTheCreativeWithItsCloseRegionAndFadesOutOverAFifthOfASecond) {
    auto creative = UIView::make();
    auto presenter = GADMRAIDResizePresenter::make(creative, bottomCenterResize(), banner_, GADEventContext::rootContext());
    std::vector<Value> orientations;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.mt.presenter.orientation-change.did", presenter, nullptr,
                                 [&](const GADNotification& notification) {
                                     auto orientation = notification.userInfo.find("orientation");
                                     // An announcement without an orientation is recorded as a
                                     // null value, so the comparison below fails on it instead of
                                     // missing it.
                                     orientations.push_back(orientation == notification.userInfo.end() ? Value()
                                                                                                        : orientation->second);
                                 });
    bool presented = false;
    presenter->presentFromViewController(window_->rootViewController(), [&] { presented = true; });
    pump();
    ASSERT_TRUE(presented);
    EXPECT_EQ(creative->superview(), presenter->cropView());
    EXPECT_EQ(presenter->pivotView()->window(), window_);
    // The close region: centred on the bottom edge of the 300 x 250 creative.
    EXPECT_EQ(presenter->closeButton()->superview(), creative);
    // The region is 50 points square: (300 - 50) / 2 = 125 across and 250 - 50 = 200 down, in the
    // creative's coordinates.
    EXPECT_TRUE(CGRectEqualToRect(presenter->closeButton()->frame(), CGRect{{125, 200}, {50, 50}}));
    // Comparing the whole list also checks that the change was announced exactly once.
    EXPECT_EQ(orientations, std::vector<Value>{Value(static_cast<int64_t>(1))});
    // A resized banner never outlives a trip to the background.
    EXPECT_TRUE(presenter->shouldDismissOnApplicationEnteringForeground());

    bool dismissed = false;
    presenter->relinquishScreenWithCompletion([&] { dismissed = true; });
    // The fade takes 0.2 seconds. At 0.15 it is still running and the view has to stay in the
    // window; the next step brings the total to 0.25, past the end.
    clock_->advance(0.15);
    pump();
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(presenter->pivotView()->window(), window_);
    clock_->advance(0.1);
    pump();
    EXPECT_TRUE(dismissed);
    // Taken out of the window as well as faded, so no invisible view is left over the application.
    EXPECT_FALSE(presenter->pivotView()->window());
}

// As drawn: the creative at its requested place over the application, the application around it
// still seen; when it leaves it fades, half seen a tenth of a second in, and then is gone.
TEST_F(ResizePresenter, TheResizedCreativeIsDrawnAtItsPlaceAndFadesAsItLeaves) {
    auto creative = redCreativeOverWhite();
    auto presenter = GADMRAIDResizePresenter::make(creative, bottomCenterResize(), banner_, GADEventContext::rootContext());
    presenter->presentFromViewController(window_->rootViewController(), nullptr);
    pump();
    // With no target view the result is in window coordinates, the same ones that at() takes.
    const CGRect placed = creative->convertRectToView(creative->bounds(), nullptr);
    ASSERT_EQ(placed, (CGRect{{10, 100}, {300, 250}})) << "the offset from the banner's place";

    ASSERT_TRUE(canvas_.paint(*window_, 2));
    // The creative covers x 10 to 310 and y 100 to 350, and the samples lie two points either side
    // of its edges. The close region spans x 135 to 185 and y 300 to 350, so (100, 340) is level
    // with it but clear of it.
    EXPECT_EQ(at(12, 102), red) << "the creative's top left corner";
    EXPECT_EQ(at(100, 340), red) << "beside its close region";
    EXPECT_EQ(at(308, 348), red) << "its bottom right corner";
    EXPECT_EQ(at(8, 200), white) << "the application left of it";
    EXPECT_EQ(at(160, 352), white) << "the application under it";

    presenter->relinquishScreenWithCompletion(nullptr);
    // Half of the 0.2 second fade. Red at half strength over white gives a green of 255 / 2 =
    // 127.5, and the tolerance of 4 absorbs rounding.
    clock_->advance(0.1);
    pump();
    ASSERT_TRUE(canvas_.paint(*window_, 2));
    const std::vector<int> half = at(160, 150);
    EXPECT_EQ(half[0], 255);
    EXPECT_NEAR(half[1], 128, 4) << "half faded halfway";
    // Brings the total to 0.25 seconds, past the end of the fade.
    clock_->advance(0.15);
    pump();
    ASSERT_TRUE(canvas_.paint(*window_, 2));
    EXPECT_EQ(at(160, 150), white) << "gone";
}

// With a slide-in time set, the creative rises from below the usable area (763 points high on the
// phone: 844 less 47 above and 34 below) to its place, half way up at half the time, and the
// presentation completes only when it is there.
TEST_F(ResizePresenter, WithASlideInTimeTheCreativeRisesIntoPlaceAndCompletesWhenItArrives) {
    // Set before presenting. The tests that leave it alone find the creative in place after a
    // single pump.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"mraid_resize_animation_duration", Value(1.0)}});
    auto presenter = GADMRAIDResizePresenter::make(redCreativeOverWhite(), bottomCenterResize(), banner_,
                                                   GADEventContext::rootContext());
    bool presented = false;
    presenter->presentFromViewController(window_->rootViewController(), [&] { presented = true; });
    pump();

    // At time zero the top edge is at 100 + 763 = 863, below the phone's 844 points, so nothing of
    // the creative can be seen.
    ASSERT_TRUE(canvas_.paint(*window_, 2));
    EXPECT_EQ(at(160, 200), white) << "not risen yet";
    EXPECT_FALSE(presented);

    // Half the time: its top edge at 100 + 763 / 2 = 481.5.
    clock_->advance(0.5);
    pump();
    ASSERT_TRUE(canvas_.paint(*window_, 2));
    EXPECT_EQ(at(160, 200), white) << "its place still empty";
    // This sample and the next lie 3.5 points above and 4.5 points below the edge at 481.5, which
    // leaves room for rounding.
    EXPECT_EQ(at(160, 478), white) << "just above its top edge";
    EXPECT_EQ(at(160, 486), red) << "just below its top edge";
    EXPECT_FALSE(presented);

    // The full second has now passed. The completion must run here and not earlier, which the
    // checks at the start and at half time rule out.
    clock_->advance(0.5);
    pump();
    EXPECT_TRUE(presented);
    ASSERT_TRUE(canvas_.paint(*window_, 2));
    EXPECT_EQ(at(160, 102), red) << "at its place";
    EXPECT_EQ(at(160, 352), white) << "the application under it";
}

// A controller without a window cannot show anything, yet the caller still gets its completion,
// followed by a dismissal, so code waiting on either one is not left hanging.
TEST_F(ResizePresenter, PresentingFromAControllerWithoutAWindowCompletesThenDismisses) {
    adstest::ErrorReports reports;
    auto presenter = GADMRAIDResizePresenter::make(UIView::make(), bottomCenterResize(), banner_,
                                                   GADEventContext::rootContext());
    std::vector<std::string> steps;
    GADObserverCollection observers;
    observers.addObserverForName(kGADPresenterDismissWillNotification, presenter, nullptr,
                                 [&](const GADNotification&) { steps.push_back("dismiss"); });
    presenter->presentFromViewController(UIViewController::make(), [&] { steps.push_back("completion"); });
    // Neither step may happen inside the call itself; both come from the run loop, after
    // presentFromViewController has returned.
    EXPECT_TRUE(steps.empty());
    pump();
    // One shared list for both callbacks, so that their order is checked as well as their arrival.
    EXPECT_EQ(steps, (std::vector<std::string>{"completion", "dismiss"}));
    EXPECT_TRUE(reports.containsPrefix(
        "Cannot present resized view from a view controller with no window. View controller: "));
}

}  // namespace

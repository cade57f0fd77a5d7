// Whether a resized creative may take the screen while a full-screen ad is on it.
#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/mraid/GADMRAIDResizePresenter.h"
#include "ads/render/mraid/GADMRAIDResizeProperties.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using namespace platform;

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
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    // A full-screen presentation that belongs to no ad, announced as the presenter functions do.
    void beginFullScreenPresentation() {
        GADIntermission::sharedInstance();  // the listener of those announcements
        GADPostNotification(kGADAdPresentWillNotification, GADApplication::sharedInstance(), {},
                            {{kGADPresenterUserInfoKey, fullScreen_}});
    }
    void endFullScreenPresentation() {
        GADPostNotification(kGADPresenterDismissWillNotification, fullScreen_);
        GADPostNotification(kGADPresenterDismissDidNotification, fullScreen_);
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> banner_;
    std::shared_ptr<Object> fullScreen_ = std::make_shared<Object>();
};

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
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"mraid_resize_check_intermission", Value(c.checkIntermission)}});
        auto properties = GADMRAIDResizeProperties::fromDictionary(
            {{"width", "300"}, {"height", "250"}, {"offsetX", "0"}, {"offsetY", "0"},
             {"customClosePosition", "top-right"}, {"allowOffscreen", "false"},
             {"collapsible", c.collapsible ? "true" : "false"}});
        ASSERT_TRUE(properties);
        auto presenter = GADMRAIDResizePresenter::make(UIView::make(), *properties, banner_, GADEventContext::rootContext());
        Error error;
        EXPECT_EQ(presenter->canPresentFromViewController(window_->rootViewController(), &error), !c.refused);
        if (c.refused) {
            EXPECT_EQ(error.code(), 17);
            EXPECT_EQ(error.localizedDescription(), "Active intermission in progress.");
        }
    }
    endFullScreenPresentation();
    EXPECT_FALSE(GADIntermission::sharedInstance()->active());
}

}  // namespace

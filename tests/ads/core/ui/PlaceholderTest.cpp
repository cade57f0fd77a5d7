// The hidden placeholder host: a separate window by default, else a tiny view at the bottom of
// the main window that follows the key window. Each form is made once per process, so the view
// form runs in a fresh process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindowView.h"
#include "ads/core/ui/GADVisibleRect.h"

namespace {

using namespace platform;

constexpr const char* kViewCaseVariable = "ADS_UI_TESTS_PLACEHOLDER_VIEW";

class Placeholder : public adstest::AdsUITest {};

TEST_F(Placeholder, IsASeparateWindowThatTouchesNothingByDefault) {
    if (std::getenv(kViewCaseVariable)) GTEST_SKIP() << "the parent's case";
    auto window = makeWindow(makeScene());
    const size_t subviews = window->subviews().size();
    auto placeholder = GADInstallMainWindowView();
    auto placeholderWindow = std::dynamic_pointer_cast<UIWindow>(placeholder);
    ASSERT_NE(placeholderWindow, nullptr);
    EXPECT_TRUE(placeholderWindow->isHidden());
    EXPECT_FALSE(placeholderWindow->isKeyWindow());
    EXPECT_EQ(window->subviews().size(), subviews);
    EXPECT_EQ(GADInstallMainWindowView(), placeholder);
    EXPECT_EQ(GADInstalledMainWindowView(), placeholder);
}

TEST_F(Placeholder, ViewFormChild) {
    if (!std::getenv(kViewCaseVariable)) GTEST_SKIP() << "runs only as a fresh process";
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:hidden_placeholder_window:enabled", Value(false)}});
    auto first = makeWindow(makeScene());
    first->addSubview(UIView::make(CGRect{{0, 0}, {10, 10}}));
    EXPECT_EQ(GADInstalledMainWindowView(), nullptr);
    auto placeholder = GADInstallMainWindowView();
    ASSERT_NE(std::dynamic_pointer_cast<GADMainWindowView>(placeholder), nullptr);
    EXPECT_EQ(placeholder->window(), first);
    EXPECT_EQ(first->subviews().front(), placeholder) << "the bottom-most subview";
    const CGRect frame = placeholder->frame();
    EXPECT_EQ(frame.origin.x, -1);
    EXPECT_EQ(frame.origin.y, -1);
    EXPECT_EQ(frame.size.width, 1);
    EXPECT_EQ(frame.size.height, 1);
    EXPECT_DOUBLE_EQ(placeholder->alpha(), 0.01);
    EXPECT_TRUE(placeholder->clipsToBounds());
    EXPECT_EQ(placeholder->hitTest(CGPoint{-0.5, -0.5}, nullptr), nullptr);
    EXPECT_EQ(first->tap(CGPoint{0, 0}) == placeholder, false);

    // Never visible, even when what it hosts would be.
    auto hosted = UIView::make(CGRect{{10, 10}, {50, 50}});
    placeholder->setClipsToBounds(false);
    placeholder->addSubview(hosted);
    const CGRect visible = GADVisibleRectOfView(hosted, GADApplicationStateRule::Ignore);
    EXPECT_TRUE(CGRectEqualToRect(visible, CGRectZero));
    placeholder->setClipsToBounds(true);

    // It follows the key window, and comes back when taken out.
    auto second = makeWindow(makeScene());
    EXPECT_EQ(placeholder->window(), second);
    EXPECT_EQ(second->subviews().front(), placeholder);
    placeholder->removeFromSuperview();
    EXPECT_EQ(placeholder->window(), second);
    EXPECT_EQ(GADInstallMainWindowView(), placeholder);
    EXPECT_EQ(GADMainWindowView::initWithCoder(), nullptr);
}

TEST(PlaceholderForm, ViewFormFollowsTheMainWindow) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("Placeholder.ViewFormChild", kViewCaseVariable, "1", output)) << output;
}

}  // namespace

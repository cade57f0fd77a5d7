// Each ad's source of the controller to present from, across full-screen intermissions.
#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"

namespace {

using namespace platform;

// Follows a provider through intermissions, which start and end either by notifications from a
// registered source object or by setting the flag directly. The provider answers with the
// controller it was given, or else works one out from the ad view's window and finally from the
// main window. While an intermission runs its answer is frozen: a new controller waits, and a move
// of the view to another window is not seen until the end. The post() helper sends notifications
// through the shared center, so the source passed as sender is what tells one provider's
// intermission from another's.
class RootViewControllerProvider : public adstest::AdsUITest {
protected:
    void post(const char* name, const std::shared_ptr<Object>& source) {
        GADNotificationCenter::sharedInstance()->postNotificationName(name, source);
    }
};

TEST_F(RootViewControllerProvider, ControllerGivenDuringAnIntermissionWaitsForItsEndFromTheSource) {
    auto provider = GADRootViewControllerProvider::make();
    auto source = std::make_shared<Object>();
    auto stranger = std::make_shared<Object>();
    // Registration comes before any notification is posted; the provider reacts to begin and end
    // from this object and ignores the same names sent by `stranger`.
    provider->registerIntermissionMessageSource(source);
    auto window = makeWindow(makeScene());
    auto first = UIViewController::make();
    window->rootViewController()->view()->addSubview(first->view());
    auto second = UIViewController::make();
    window->rootViewController()->view()->addSubview(second->view());

    provider->updateViewController(first);
    EXPECT_EQ(provider->publisherProvidedViewControllerOrTopViewController(), first);

    post(kGADIntermissionBeginWillNotification, stranger);
    EXPECT_FALSE(provider->intermissionInProgress()) << "another object's intermission";
    post(kGADIntermissionBeginWillNotification, source);
    EXPECT_TRUE(provider->intermissionInProgress());
    provider->updateViewController(second);
    // `second` has been accepted but is held back, so whatever is being shown keeps the controller
    // it started with.
    EXPECT_EQ(provider->publisherProvidedViewControllerOrTopViewController(), first);
    post(kGADIntermissionEndDidNotification, stranger);
    // An end from another object must not release the waiting controller either.
    EXPECT_EQ(provider->publisherProvidedViewControllerOrTopViewController(), first);

    post(kGADIntermissionEndDidNotification, source);
    EXPECT_FALSE(provider->intermissionInProgress());
    EXPECT_EQ(provider->publisherProvidedViewControllerOrTopViewController(), second);

    // A controller given outside an intermission drops one still waiting from an earlier one.
    post(kGADIntermissionBeginWillNotification, source);
    provider->updateViewController(first);
    // Ends the intermission through the flag instead of the notification, and `second` is then
    // given outside any intermission.
    provider->updateIntermissionInProgress(false);
    provider->updateViewController(second);
    // A complete second intermission with no new controller. Had `first` still been waiting from
    // the earlier one, this end would bring it back in place of `second`.
    post(kGADIntermissionBeginWillNotification, source);
    post(kGADIntermissionEndDidNotification, source);
    EXPECT_EQ(provider->publisherProvidedViewControllerOrTopViewController(), second);
}

TEST_F(RootViewControllerProvider, LaterRegistrationReplacesTheSource) {
    auto provider = GADRootViewControllerProvider::make();
    auto oldSource = std::make_shared<Object>();
    auto newSource = std::make_shared<Object>();
    provider->registerIntermissionMessageSource(oldSource);
    provider->registerIntermissionMessageSource(newSource);
    post(kGADIntermissionBeginWillNotification, oldSource);
    EXPECT_FALSE(provider->intermissionInProgress());
    post(kGADIntermissionBeginWillNotification, newSource);
    // The flag was still false after the old source's begin, so this change comes from the new
    // source alone.
    EXPECT_TRUE(provider->intermissionInProgress());
}

TEST_F(RootViewControllerProvider, WithoutAControllerTheViewsWindowDecidesExceptDuringAnIntermission) {
    auto provider = GADRootViewControllerProvider::make();
    auto firstWindow = makeWindow(makeScene());
    auto secondWindow = makeWindow(makeScene());
    auto adView = UIView::make(CGRect{{0, 0}, {320, 50}});
    firstWindow->addSubview(adView);
    provider->updateView(adView);
    // secondWindow was made later and is the key window, so this result shows that the window
    // holding the ad view takes precedence over the main window.
    EXPECT_EQ(provider->topViewController(), firstWindow->rootViewController());

    provider->updateIntermissionInProgress(true);
    // Adding the view to another window takes it out of the first, so a fresh lookup would now
    // give secondWindow's controller.
    secondWindow->addSubview(adView);
    EXPECT_EQ(provider->topViewController(), firstWindow->rootViewController()) << "remembered during the intermission";
    provider->updateIntermissionInProgress(false);
    // With the intermission over, the lookup follows the view to its present window again.
    EXPECT_EQ(provider->topViewController(), secondWindow->rootViewController());

    provider->updateView(firstWindow);
    EXPECT_EQ(provider->topViewController(), firstWindow->rootViewController()) << "a window is its own window";

    // A view in no window: the main window (the key one).
    provider->updateView(UIView::make());
    EXPECT_EQ(provider->topViewController(), secondWindow->rootViewController());
}

TEST_F(RootViewControllerProvider, GoneControllerFallsBackToTheTopController) {
    auto provider = GADRootViewControllerProvider::make();
    auto window = makeWindow(makeScene());
    {
        // The inner scope holds the test's strong reference. When it ends the controller is gone,
        // which requires that the provider does not keep it alive.
        auto transient = UIViewController::make();
        provider->updateViewController(transient);
        EXPECT_EQ(provider->publisherProvidedViewControllerOrTopViewController(), transient);
    }
    // The provider must notice that its controller no longer exists and go on to the main window's
    // controller instead of returning null.
    EXPECT_EQ(provider->publisherProvidedViewControllerOrTopViewController(), window->rootViewController());
}

}  // namespace

// The interface orientation of a view's scene, live and from the signal cache.
#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "ads/core/ui/GADInterfaceOrientation.h"

namespace {

using namespace platform;

// Checks which scene decides the orientation reported for a view, asked live and through the
// signal cache. The one test begins with a scene without windows, then adds a key window and a
// second window whose scenes are turned differently, so each answer shows which scene it came
// from.
class InterfaceOrientation : public adstest::AdsUITest {};

TEST_F(InterfaceOrientation, ViewsSceneElseMainWindowsSceneElseStatusBar) {
    // No window at all: the status bar's, which is the first window scene's.
    auto windowless = makeScene();
    windowless->setInterfaceOrientation(UIInterfaceOrientation::LandscapeRight);
    EXPECT_EQ(GADInterfaceOrientationForView(nullptr), UIInterfaceOrientation::LandscapeRight);
    EXPECT_EQ(GADInterfaceOrientationFromSignalCache(nullptr), UIInterfaceOrientation::LandscapeRight);

    // From here on there is a key window, so the windowless scene's landscape must no longer be
    // reported.
    auto mainScene = makeScene();
    auto mainWindow = makeWindow(mainScene);
    mainScene->setInterfaceOrientation(UIInterfaceOrientation::Portrait);
    auto sideScene = makeScene();
    auto sideWindow = makeWindow(sideScene, false);
    sideScene->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft);
    pump();
    auto inSide = UIView::make();
    sideWindow->addSubview(inSide);

    EXPECT_EQ(GADInterfaceOrientationForView(inSide), UIInterfaceOrientation::LandscapeLeft);
    // A view outside any window falls back to the main window's scene, just as null does.
    EXPECT_EQ(GADInterfaceOrientationForView(UIView::make()), UIInterfaceOrientation::Portrait);
    EXPECT_EQ(GADInterfaceOrientationForView(nullptr), UIInterfaceOrientation::Portrait);
    EXPECT_EQ(GADInterfaceOrientationFromSignalCache(inSide), UIInterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(GADInterfaceOrientationFromSignalCache(UIView::make()), UIInterfaceOrientation::Portrait);

    // The cache follows a rotation.
    sideScene->setInterfaceOrientation(UIInterfaceOrientation::Portrait);
    // Lets the run loop deliver the change before the cache is read again.
    pump();
    EXPECT_EQ(GADInterfaceOrientationFromSignalCache(inSide), UIInterfaceOrientation::Portrait);
}

}  // namespace

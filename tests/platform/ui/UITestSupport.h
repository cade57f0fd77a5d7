#pragma once
// Shared fixture of the UI tests: a virtual clock, a phone in portrait, a fresh application,
// and helpers that pump the main run loop with a bound.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform::testing {

class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main();
        UIApplication::sharedApplication()->reset();
        UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiom::Phone);
        UIDevice::currentDevice().setOrientation(UIDeviceOrientation::Portrait);
        UIScreen::mainScreen()->resetToProfile();
    }
    void TearDown() override {
        pump();
        UIApplication::sharedApplication()->reset();
    }

    // Runs everything that is ready now on the main run loop.
    static void pump() {
        for (int i = 0; i < 100 && RunLoop::main().pump(); ++i) {
        }
    }
    // Moves virtual time forward and runs what became due.
    void advance(double seconds) {
        clock_->advance(seconds);
        pump();
    }

    // An active scene with a visible window whose root controller is `root` (a plain one when
    // null).
    std::shared_ptr<UIWindow> makeWindow(std::shared_ptr<UIViewController> root = nullptr) {
        scene_ = UIWindowScene::make();
        scene_->setActivationState(UISceneActivationState::ForegroundActive);
        auto window = UIWindow::makeWithWindowScene(scene_);
        window->setRootViewController(root ? root : UIViewController::make());
        window->makeKeyAndVisible();
        pump();
        return window;
    }

    VirtualClock::Scope clock_;
    std::shared_ptr<UIWindowScene> scene_;
};

inline void expectRectNear(const CGRect& actual, const CGRect& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

// A view with a fixed intrinsic size, as a label or an image would have.
class SizedView : public UIView {
public:
    explicit SizedView(CGSize size) : size_(size) {}
    CGSize intrinsicContentSize() const override { return size_; }
    void setSize(CGSize size) {
        size_ = size;
        invalidateIntrinsicContentSize();
    }

private:
    CGSize size_;
};

}  // namespace platform::testing

#pragma once
// Shared fixture of the SDK's UI helper tests: a phone (or a pad) in portrait, a fresh
// application, and windows in scenes of a chosen state.

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace adstest {

class AdsUITest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main();
        platform::UIApplication::sharedApplication()->reset();
        setIdiom(platform::UIUserInterfaceIdiom::Phone);
        platform::UIDevice::currentDevice().setOrientation(platform::UIDeviceOrientation::Portrait);
    }
    void TearDown() override {
        pump();
        platform::UIApplication::sharedApplication()->reset();
    }

    static void setIdiom(platform::UIUserInterfaceIdiom idiom) {
        platform::UIDevice::currentDevice().setUserInterfaceIdiom(idiom);
        platform::UIScreen::mainScreen()->resetToProfile();
    }
    static void pump() {
        for (int i = 0; i < 100 && platform::RunLoop::main().pump(); ++i) {
        }
    }

    // A scene in that state.
    static std::shared_ptr<platform::UIWindowScene> makeScene(
        platform::UISceneActivationState state = platform::UISceneActivationState::ForegroundActive) {
        auto scene = platform::UIWindowScene::make();
        scene->setActivationState(state);
        return scene;
    }
    // A visible window of the scene, full screen, with a plain root controller; key when asked.
    static std::shared_ptr<platform::UIWindow> makeWindow(const std::shared_ptr<platform::UIWindowScene>& scene,
                                                          bool key = true) {
        auto window = platform::UIWindow::makeWithWindowScene(scene);
        window->setRootViewController(platform::UIViewController::make());
        if (key) {
            window->makeKeyAndVisible();
        } else {
            window->setHidden(false);
        }
        pump();
        return window;
    }

    platform::VirtualClock::Scope clock_;
};

}  // namespace adstest

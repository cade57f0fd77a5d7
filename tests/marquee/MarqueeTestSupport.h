#pragma once
// Fixture of the scrolling-label tests: a virtual clock, an active scene with a visible window
// whose root controller's view hosts the labels, and helpers to read what is displayed.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "marquee/MarqueeLabel.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace marquee_testing {

using namespace platform;

// Records the engine's hooks and relayouts, with the media time of each pass start.
class RecordingLabel : public MarqueeLabel {
public:
    RecordingLabel(Token token, CGRect frame) : MarqueeLabel(token, frame) {}
    void scrollWillBegin() override { passStarts.push_back(CACurrentMediaTime()); }
    void scrollDidReturnHome(bool finished) override { returns.push_back(finished); }
    void layoutAndScroll(Hold hold) override {
        relayouts++;
        MarqueeLabel::layoutAndScroll(hold);
    }
    std::vector<double> passStarts;
    std::vector<bool> returns;
    int relayouts = 0;
};

// Monospaced 10-point text: every character is 6 points wide, a line 12 points tall.
inline UIFont testFont() { return UIFont::monospacedSystemFontOfSize(10); }
inline std::string textOfWidth(int points) { return std::string(static_cast<size_t>(points / 6), 'x'); }

class MarqueeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main();
        UIApplication::sharedApplication()->reset();
        UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiom::Phone);
        UIDevice::currentDevice().setOrientation(UIDeviceOrientation::Portrait);
        UIScreen::mainScreen()->resetToProfile();
        scene_ = UIWindowScene::make();
        scene_->setActivationState(UISceneActivationState::ForegroundActive);
        window_ = UIWindow::makeWithWindowScene(scene_);
        controller_ = UIViewController::make();
        window_->setRootViewController(controller_);
        window_->makeKeyAndVisible();
        pump();
    }
    void TearDown() override {
        pump();
        UIApplication::sharedApplication()->reset();
    }

    static void pump() {
        for (int i = 0; i < 100 && RunLoop::main().pump(); ++i) {
        }
    }
    void advance(double seconds) {
        clock_->advance(seconds);
        pump();
    }
    double now() const { return CACurrentMediaTime(); }

    // A label 200 x 20 (unless told otherwise) with `width` points of text, configured by
    // `configure` before it enters the window, then displayed.
    template <typename Configure>
    std::shared_ptr<RecordingLabel> showLabel(int width, Configure configure, CGRect frame = CGRectMake(0, 0, 200, 20)) {
        auto label = makeLabel(width, frame);
        configure(*label);
        display(label);
        return label;
    }
    std::shared_ptr<RecordingLabel> makeLabel(int width, CGRect frame = CGRectMake(0, 0, 200, 20)) {
        auto label = MarqueeLabel::create<RecordingLabel>(frame);
        label->setFont(testFont());
        label->setText(textOfWidth(width));
        return label;
    }
    void display(const std::shared_ptr<MarqueeLabel>& label) {
        controller_->view()->addSubview(label);
        CATransaction::flush();
        pump();
    }

    static double presentedX(const MarqueeLabel& label) {
        auto presentation = label.sublabel()->layer()->presentationLayer();
        return presentation ? presentation->position().x : NAN;
    }
    static bool scrolling(const MarqueeLabel& label) {
        return label.sublabel()->layer()->animationForKey("position") != nullptr;
    }
    static std::shared_ptr<CAGradientLayer> mask(const MarqueeLabel& label) {
        return std::dynamic_pointer_cast<CAGradientLayer>(label.layer()->mask());
    }

    VirtualClock::Scope clock_;
    std::shared_ptr<UIWindowScene> scene_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> controller_;
};

}  // namespace marquee_testing

// UI calls from a thread other than the main thread are reported once each, by name; the same
// calls on the main thread are not. This program is the one place where reports are expected.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Log.h"
#include "platform/ui/MainThreadChecker.h"
#include "platform/ui/animation/CALayer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIWindow.h"

namespace platform {
namespace {

// Runs UI calls on a second thread and again on the main thread, and compares what the checker
// logs each time. Worker calls are joined before the log is read, so the capture is complete and
// the two threads do not touch the views at once. Entries are filtered by category and written out
// as subsystem, level and message, so other log output does not count. The checker's switch and
// the application object outlive a test, so the tests put both back.
std::vector<std::string> reportsOf(const LogCapture& capture) {
    std::vector<std::string> out;
    for (const auto& e : capture.entries())
        if (e.category == "MainThreadChecker") out.push_back(e.subsystem + " " + toString(e.level) + ": " + e.message);
    return out;
}

void onWorkerThread(const std::function<void()>& call) { std::thread(call).join(); }

class MainThreadCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main();
        window_ = std::make_shared<UIWindow>(CGRectMake(0, 0, 390, 844));
        view_ = UIView::make(CGRectMake(0, 0, 100, 100));
        window_->addSubview(view_);
    }
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> view_;
};

TEST_F(MainThreadCheckerTest, CallsFromAWorkerThreadAreReportedOnceByName) {
    ASSERT_TRUE(MainThreadChecker::isEnabled());  // the test suite runs with it on
    auto other = UIView::make();
    std::shared_ptr<UITouch> touch;
    struct Case {
        const char* expected;
        std::function<void()> call;
    };
    // Order matters, since the calls share state: other is added before a view goes below it and
    // is removed afterwards, and a touch begins before it ends. An expected name can be that of an
    // inner call: setting a view's background colour is reported by its layer.
    const std::vector<Case> cases = {
        {"UIView.setFrame", [&] { view_->setFrame(CGRectMake(1, 2, 3, 4)); }},
        {"UIView.setCenter", [&] { view_->setCenter(CGPointMake(5, 6)); }},
        {"UIView.setAlpha", [&] { view_->setAlpha(0.5); }},
        {"UIView.setHidden", [&] { view_->setHidden(true); }},
        {"UIView.addSubview", [&] { view_->addSubview(other); }},
        {"UIView.insertSubviewBelow", [&] { view_->insertSubviewBelow(UIView::make(), other); }},
        {"UIView.removeFromSuperview", [&] { other->removeFromSuperview(); }},
        {"UIView.layoutIfNeeded", [&] { view_->layoutIfNeeded(); }},
        {"CALayer.setCornerRadius", [&] { view_->layer()->setCornerRadius(4); }},
        {"CALayer.setBackgroundColor", [&] { view_->setBackgroundColor(UIColor{1, 0, 0, 1}); }},
        {"UIWindow.makeKeyAndVisible", [&] { window_->makeKeyAndVisible(); }},
        {"UIWindow.beginTouch", [&] { touch = window_->beginTouch(CGPointMake(10, 10)); }},
        {"UIWindow.endTouch", [&] { window_->endTouch(touch); }},
        {"UIApplication.applicationState", [] { (void)UIApplication::sharedApplication()->applicationState(); }},
        {"UIApplication.keyWindow", [] { (void)UIApplication::sharedApplication()->keyWindow(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        LogCapture capture;
        onWorkerThread(c.call);
        // Comparing the whole list also catches a second report from a nested UI call.
        EXPECT_EQ(reportsOf(capture),
                  (std::vector<std::string>{std::string("platform fault: UI API called off the main thread: ") + c.expected}));
        // The same call on the main thread is fine.
        LogCapture onMain;
        c.call();
        EXPECT_TRUE(reportsOf(onMain).empty());
    }
    // The cases made this window key on the shared application, so it is reset for the tests that
    // follow.
    UIApplication::sharedApplication()->reset();
}

TEST_F(MainThreadCheckerTest, NothingIsReportedWhenTurnedOff) {
    MainThreadChecker::setEnabled(false);
    LogCapture capture;
    onWorkerThread([&] { view_->setFrame(CGRectMake(0, 0, 10, 10)); });
    // Turned on again before the checks; the same capture must then hold just the report of the
    // second call.
    MainThreadChecker::setEnabled(true);
    EXPECT_TRUE(reportsOf(capture).empty());
    onWorkerThread([&] { view_->setFrame(CGRectMake(0, 0, 20, 20)); });
    EXPECT_EQ(reportsOf(capture).size(), 1u);
}

}  // namespace
}  // namespace platform

#pragma once
// What the painter's tests share: a key window whose root view is white, views added to it, and
// its picture painted at a scale.

#include <optional>

#include "../UITestSupport.h"
#include "platform/ui/window/WindowCanvas.h"

namespace platform::testing {

class CanvasTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window_ = makeWindow();
        root_ = window_->rootViewController()->view();
        root_->setBackgroundColor(UIColor::colorWithWhite(1));
    }
    std::shared_ptr<UIView> addView(CGRect frame, std::optional<UIColor> colour = std::nullopt,
                                    std::shared_ptr<UIView> parent = nullptr) {
        auto view = UIView::make(frame);
        view->setBackgroundColor(colour);
        (parent ? parent : root_)->addSubview(view);
        return view;
    }
    std::shared_ptr<const CGImage> paint(double scale = 1) {
        pump();
        EXPECT_TRUE(canvas_.paint(*window_, scale));
        return canvas_.snapshot();
    }

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> root_;
    WindowCanvas canvas_;
};

}  // namespace platform::testing

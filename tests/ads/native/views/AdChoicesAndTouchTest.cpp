// The AdChoices container and the touch-timing recognizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "AdsUITest.h"
#include "ads/native/views/GADAdChoicesView.h"
#include "ads/native/views/GADTouchGestureRecognizer.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/window/WindowCanvas.h"

namespace {

using namespace platform;

class AdChoicesViewTest : public adstest::AdsUITest {};

// A view with a size of its own.
struct SizedView : UIView {
    using UIView::UIView;
    // Differs from the 16 x 10 frame used below, so the test can tell which of the two the
    // container passes on as its own intrinsic size.
    CGSize intrinsicContentSize() const override { return CGSizeMake(15, 15); }
};

TEST_F(AdChoicesViewTest, CentresItsContentAndLetsGoOfIt) {
    auto container = std::make_shared<GADAdChoicesView>(CGRectMake(0, 0, 40, 30));
    EXPECT_EQ(container->intrinsicContentSize(), CGSizeMake(0, 0));

    auto content = std::make_shared<SizedView>(CGRectMake(0, 0, 16, 10));
    container->setAdChoicesContentView(content);
    EXPECT_EQ(content->superview(), container);
    EXPECT_FALSE(content->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(container->intrinsicContentSize(), CGSizeMake(15, 15));
    container->layoutIfNeeded();
    // Centred at the content's frame size, not its intrinsic one: (40 - 16) / 2 = 12 and (30 - 10)
    // / 2 = 10.
    EXPECT_EQ(content->frame(), CGRectMake(12, 10, 16, 10));

    // A content view that has moved elsewhere stays where it is.
    auto elsewhere = UIView::make(CGRectMake(0, 0, 100, 100));
    auto second = UIView::make(CGRectMake(0, 0, 4, 4));
    container->setAdChoicesContentView(second);
    EXPECT_EQ(content->superview(), nullptr);
    // Adding the view here takes it out of the container. Clearing the content must then leave it
    // alone, or it would be torn out of its new place.
    elsewhere->addSubview(second);
    container->setAdChoicesContentView(nullptr);
    EXPECT_EQ(second->superview(), elsewhere);
    EXPECT_EQ(container->adChoicesContentView(), nullptr);
    EXPECT_EQ(container->intrinsicContentSize(), CGSizeMake(0, 0));
    EXPECT_TRUE(container->subviews().empty());
}

// As the window draws it: the content at its own size in the middle of the container, and
// again in the middle once the container grows.
TEST_F(AdChoicesViewTest, ThePersonSeesTheContentInTheMiddle) {
    auto window = makeWindow(makeScene());
    auto root = window->rootViewController()->view();
    root->setBackgroundColor(UIColor::white());
    auto container = std::make_shared<GADAdChoicesView>(CGRectMake(100, 200, 40, 30));
    root->addSubview(container);
    auto content = UIView::make(CGRectMake(0, 0, 16, 10));
    content->setBackgroundColor(UIColor::colorWithRGBA(1, 0, 0));
    container->setAdChoicesContentView(content);
    // The red rectangle the window shows.
    auto drawn = [&] {
        root->layoutIfNeeded();
        pump();
        WindowCanvas canvas;
        EXPECT_TRUE(canvas.paint(*window, 1));
        const auto picture = canvas.snapshot();
        // The bounds start inside out, so the first red pixel sets all four; if none is found the
        // width comes out negative and no expected rectangle matches.
        double left = 1e9, top = 1e9, right = -1, bottom = -1;
        // The scanned area covers both expected positions, and at scale 1 a pixel is a point.
        for (size_t y = 150; y < 300; ++y)
            for (size_t x = 50; x < 200; ++x)
                if (const CGPixel p = picture->pixel(x, y); p.red == 255 && p.green == 0 && p.blue == 0) {
                    left = std::min(left, double(x)), top = std::min(top, double(y));
                    // A pixel covers the span up to x + 1, so columns 112 to 127 give a right edge
                    // of 128 and a width of 16.
                    right = std::max(right, double(x + 1)), bottom = std::max(bottom, double(y + 1));
                }
        return CGRectMake(left, top, right - left, bottom - top);
    };
    EXPECT_EQ(drawn(), CGRectMake(112, 210, 16, 10));
    container->setFrame(CGRectMake(100, 200, 60, 50));
    // The larger container moves the centre: 100 + (60 - 16) / 2 = 122 and 200 + (50 - 10) / 2 =
    // 220.
    EXPECT_EQ(drawn(), CGRectMake(122, 220, 16, 10));
}

TEST_F(AdChoicesViewTest, TheTouchRecognizerRecordsTimesAndLeavesTheTapToOthers) {
    auto scene = makeScene();
    auto window = makeWindow(scene);
    auto view = UIView::make(CGRectMake(10, 100, 200, 100));
    window->addSubview(view);
    int taps = 0;
    auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { ++taps; });
    auto touch = std::make_shared<GADTouchGestureRecognizer>();
    view->addGestureRecognizer(touch);
    view->addGestureRecognizer(tap);
    EXPECT_FALSE(touch->lastTouchTimestamp());
    EXPECT_FALSE(touch->lastTouchBeginTimestamp());

    const double start = Clock::current().now();
    auto finger = window->beginTouch(CGPointMake(50, 150));
    ASSERT_TRUE(touch->lastTouchTimestamp());
    EXPECT_DOUBLE_EQ(*touch->lastTouchTimestamp() - start, 0) << "a touch-down is a touch";
    clock_->advance(0.25);
    // The finger moves so little that the tap recognizer still counts it as a tap, which the check
    // on taps below needs.
    window->moveTouch(finger, CGPointMake(52, 151));
    ASSERT_TRUE(touch->lastTouchTimestamp());
    EXPECT_DOUBLE_EQ(*touch->lastTouchTimestamp() - start, 0.25) << "a move is a touch";
    clock_->advance(0.25);
    window->endTouch(finger);

    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(touch->lastTouchBeginTimestamp());
    ASSERT_TRUE(touch->lastTouchTimestamp());
    EXPECT_DOUBLE_EQ(*touch->lastTouchBeginTimestamp() - start, 0);
    // Lifting the finger counts as a touch as well, so the last time moves on to 0.25 + 0.25 while
    // the begin time stays at the touch-down.
    EXPECT_DOUBLE_EQ(*touch->lastTouchTimestamp() - start, 0.5);
    EXPECT_EQ(touch->state(), UIGestureRecognizerState::Possible);  // failed, then reset after the touch

    // A second tap still reaches the tap recognizer.
    clock_->advance(1);
    window->tap(CGPointMake(60, 160));
    EXPECT_EQ(taps, 2);
    // 0.5 s of the first touch plus the 1 s pause: a new touch-down replaces the earlier begin
    // time.
    EXPECT_DOUBLE_EQ(*touch->lastTouchBeginTimestamp() - start, 1.5);
}

}  // namespace

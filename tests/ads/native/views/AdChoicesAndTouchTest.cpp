// The AdChoices container and the touch-timing recognizer.
#include <gtest/gtest.h>

#include <memory>

#include "AdsUITest.h"
#include "ads/native/views/GADAdChoicesView.h"
#include "ads/native/views/GADTouchGestureRecognizer.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UILabel.h"

namespace {

using namespace platform;

class AdChoicesViewTest : public adstest::AdsUITest {};

// A view with a size of its own.
struct SizedView : UIView {
    using UIView::UIView;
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
    EXPECT_EQ(content->frame(), CGRectMake(12, 10, 16, 10));

    // A content view that has moved elsewhere stays where it is.
    auto elsewhere = UIView::make(CGRectMake(0, 0, 100, 100));
    auto second = UIView::make(CGRectMake(0, 0, 4, 4));
    container->setAdChoicesContentView(second);
    EXPECT_EQ(content->superview(), nullptr);
    elsewhere->addSubview(second);
    container->setAdChoicesContentView(nullptr);
    EXPECT_EQ(second->superview(), elsewhere);
    EXPECT_EQ(container->adChoicesContentView(), nullptr);
    EXPECT_EQ(container->intrinsicContentSize(), CGSizeMake(0, 0));
    EXPECT_TRUE(container->subviews().empty());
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
    window->moveTouch(finger, CGPointMake(52, 151));
    ASSERT_TRUE(touch->lastTouchTimestamp());
    EXPECT_DOUBLE_EQ(*touch->lastTouchTimestamp() - start, 0.25) << "a move is a touch";
    clock_->advance(0.25);
    window->endTouch(finger);

    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(touch->lastTouchBeginTimestamp());
    ASSERT_TRUE(touch->lastTouchTimestamp());
    EXPECT_DOUBLE_EQ(*touch->lastTouchBeginTimestamp() - start, 0);
    EXPECT_DOUBLE_EQ(*touch->lastTouchTimestamp() - start, 0.5);
    EXPECT_EQ(touch->state(), UIGestureRecognizerState::Possible);  // failed, then reset after the touch

    // A second tap still reaches the tap recognizer.
    clock_->advance(1);
    window->tap(CGPointMake(60, 160));
    EXPECT_EQ(taps, 2);
    EXPECT_DOUBLE_EQ(*touch->lastTouchBeginTimestamp() - start, 1.5);
}

}  // namespace

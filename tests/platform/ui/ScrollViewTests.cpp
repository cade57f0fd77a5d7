/*
 * Checks how a scroll view works out its insets, keeps its content offset within limits, calls its
 * delegate and announces property changes. The fixture puts a 390 x 844 scroll view with 2000
 * points of content into a window with safe areas, so the vertical offset runs from -57 to 1190,
 * and the drag, rect and status bar tests count on one or both of those limits. Touches enter
 * through the window, and a recording delegate keeps callbacks as strings, so their order can be
 * compared. The last test needs neither window nor delegate and watches two properties through
 * key-value observation.
 */
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "platform/ui/kit/UIScrollView.h"

namespace platform::testing {
namespace {

// Turns callbacks into strings, so one vector comparison checks their kind, order and values. The
// question scrollViewShouldScrollToTop answers with allowTop and leaves no entry.
class RecordingDelegate : public UIScrollViewDelegate {
public:
    void scrollViewDidScroll(UIScrollView& s) override { events.push_back("scroll " + std::to_string(int(s.contentOffset().y))); }
    void scrollViewWillBeginDragging(UIScrollView&) override { events.push_back("begin drag"); }
    void scrollViewDidEndDragging(UIScrollView&, bool) override { events.push_back("end drag"); }
    bool scrollViewShouldScrollToTop(UIScrollView&) override { return allowTop; }
    void scrollViewDidScrollToTop(UIScrollView&) override { events.push_back("top"); }
    std::vector<std::string> events;
    bool allowTop = true;
};

class ScrollViewTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = makeWindow();
        window->setFrame({{0, 0}, {390, 844}});
        // The top safe area of 47 and the scroll view's own top inset of 10 add up, which makes
        // -57 the least offset.
        window->setSafeAreaInsets(UIEdgeInsets{47, 20, 34, 20});
        scroll = std::make_shared<UIScrollView>(CGRect{{0, 0}, {390, 844}});
        scroll->setContentSize({390, 2000});
        scroll->setContentInset({10, 0, 0, 0});
        window->addSubview(scroll);
        scroll->setDelegate(delegate);
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIScrollView> scroll;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

void expectInsets(UIEdgeInsets got, UIEdgeInsets expected, const char* name) {
    EXPECT_EQ(got.top, expected.top) << name;
    EXPECT_EQ(got.left, expected.left) << name;
    EXPECT_EQ(got.bottom, expected.bottom) << name;
    EXPECT_EQ(got.right, expected.right) << name;
}

TEST_F(ScrollViewTest, AdjustedInsetsFollowTheBehaviourAndTheScrollingAxes) {
    using B = UIScrollViewContentInsetAdjustmentBehavior;
    struct Case {
        const char* name;
        B behaviour;
        CGSize content;
        UIEdgeInsets expected;
    };
    // Content 390 wide equals the bounds, so only the vertical axis scrolls and the side insets of
    // 20 stay out unless the behaviour is Always. A height of 100 fits into 844, so Automatic then
    // leaves just the view's own top inset of 10.
    const Case cases[] = {
        {"always", B::Always, {390, 2000}, {57, 20, 34, 20}},
        {"never", B::Never, {390, 2000}, {10, 0, 0, 0}},
        {"automatic, vertical content", B::Automatic, {390, 2000}, {57, 0, 34, 0}},
        {"scrollable axes, both", B::ScrollableAxes, {800, 2000}, {57, 20, 34, 20}},
        {"automatic, content that fits", B::Automatic, {390, 100}, {10, 0, 0, 0}},
        {"always, content that fits", B::Always, {390, 100}, {57, 20, 34, 20}},
    };
    for (const auto& c : cases) {
        // One scroll view serves all the cases, so each case has to set both inputs again.
        scroll->setContentInsetAdjustmentBehavior(c.behaviour);
        scroll->setContentSize(c.content);
        expectInsets(scroll->adjustedContentInset(), c.expected, c.name);
    }
}

TEST_F(ScrollViewTest, DraggingMovesTheContentWithinItsLimits) {
    auto touch = window->beginTouch({200, 500});
    window->moveTouch(touch, {200, 300});
    EXPECT_EQ(scroll->contentOffset().y, 200);
    EXPECT_TRUE(scroll->isDragging());
    window->moveTouch(touch, {200, -5000});
    // 2000 of content + 34 of bottom inset - 844 of bounds.
    EXPECT_EQ(scroll->contentOffset().y, 1190);
    EXPECT_EQ(scroll->contentOffset().x, 0);
    window->endTouch(touch);
    EXPECT_FALSE(scroll->isDragging());
    // The second move asks for thousands of points but reports 1190, the offset reached after the
    // limit was applied.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"begin drag", "scroll 200", "scroll 1190", "end drag"}));

    // The subviews move with the offset: a view at y 1500 of the content is at 310 in the window.
    auto content = std::make_shared<UIView>(CGRect{{0, 1500}, {10, 10}});
    scroll->addSubview(content);
    EXPECT_EQ(content->convertPointToView({0, 0}, nullptr).y, 310);

    // A pull of 4900 points down from 1190 would end at -3710; the offset stops at the adjusted
    // top inset instead.
    touch = window->beginTouch({200, 100});
    window->moveTouch(touch, {200, 5000});
    window->endTouch(touch);
    EXPECT_EQ(scroll->contentOffset().y, -57);

    scroll->setScrollEnabled(false);
    touch = window->beginTouch({200, 500});
    window->moveTouch(touch, {200, 300});
    window->endTouch(touch);
    EXPECT_EQ(scroll->contentOffset().y, -57);
}

TEST_F(ScrollViewTest, RectsAreScrolledIntoViewByTheSmallestMove) {
    // The rect ends at 1100, so its bottom edge just comes into view at 1100 - 844 = 256. The
    // bottom inset of 34 is not added to that.
    scroll->scrollRectToVisible({{0, 1000}, {100, 100}}, false);
    EXPECT_EQ(scroll->contentOffset().y, 256);
    // 300 to 400 already lies inside the visible 256 to 1100, so nothing moves.
    scroll->scrollRectToVisible({{0, 300}, {100, 100}}, false);
    EXPECT_EQ(scroll->contentOffset().y, 256);
    // This rect starts above the visible part, so its top edge sets the offset.
    scroll->scrollRectToVisible({{0, 100}, {100, 100}}, false);
    EXPECT_EQ(scroll->contentOffset().y, 100);
    scroll->scrollRectToVisible({{0, 5000}, {100, 100}}, false);
    EXPECT_EQ(scroll->contentOffset().y, 1190);
}

TEST_F(ScrollViewTest, StatusBarTapScrollsTheOnlyScrollViewThatScrollsToTop) {
    scroll->setContentOffset({0, 700});
    auto other = std::make_shared<UIScrollView>(CGRect{{0, 0}, {100, 100}});
    other->setContentOffset({0, 40});
    window->addSubview(other);

    // Two candidates: neither moves.
    EXPECT_FALSE(UIScrollView::statusBarTappedInWindow(*window));
    EXPECT_EQ(scroll->contentOffset().y, 700);
    EXPECT_EQ(other->contentOffset().y, 40);

    // One candidate is left, so now the delegate's refusal alone keeps the offset at 700.
    other->setScrollsToTop(false);
    delegate->allowTop = false;
    EXPECT_FALSE(UIScrollView::statusBarTappedInWindow(*window));
    EXPECT_EQ(scroll->contentOffset().y, 700);

    delegate->allowTop = true;
    // Setting the offset to 700 may have been recorded as well; clearing leaves just the callbacks
    // of the tap.
    delegate->events.clear();
    EXPECT_TRUE(UIScrollView::statusBarTappedInWindow(*window));
    EXPECT_EQ(scroll->contentOffset().y, -57);
    EXPECT_EQ(other->contentOffset().y, 40);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"scroll -57", "top"}));
    // The move is animated from where it was.
    ASSERT_NE(scroll->layer()->animationForKey("bounds"), nullptr);
}

TEST(ScrollViewNoticesTest, ContentSizeAndOffsetAnnounceTheirChanges) {
    auto scrollView = std::make_shared<UIScrollView>();
    std::vector<std::string> changes;
    // Joins the key and the JSON text of the new value. The checks below look for a prefix and a
    // number, so they do not depend on the exact JSON form.
    auto record = [&](const KeyValueChange& change) { changes.push_back(change.key + " " + change.newValue->toJSON()); };
    auto sizes = scrollView->observe("contentSize", KeyValueObservingOptions::New, record);
    auto offsets = scrollView->observe("contentOffset", KeyValueObservingOptions::New, record);
    scrollView->setContentSize(CGSizeMake(320, 5000));
    scrollView->setContentSize(CGSizeMake(320, 5000));  // unchanged: no notice
    scrollView->setContentOffset(CGPointMake(0, 120));
    EXPECT_EQ(scrollView->contentSize(), CGSizeMake(320, 5000));
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(0, 120));
    ASSERT_EQ(changes.size(), 2u);
    // A search from the back limited to position 0 can match only at the start, so this tests the
    // prefix.
    EXPECT_EQ(changes[0].rfind("contentSize ", 0), 0u);
    EXPECT_NE(changes[0].find("5000"), std::string::npos);
    EXPECT_EQ(changes[1].rfind("contentOffset ", 0), 0u);
    EXPECT_NE(changes[1].find("120"), std::string::npos);
}

}  // namespace
}  // namespace platform::testing

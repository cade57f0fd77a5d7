/*
 * Checks how views place themselves and relate to each other: frames under transforms, coordinate
 * conversion, subview and layer order, hit testing, safe areas, layout passes, inherited tint and
 * observation of properties. Each test builds a small view tree, changes it and compares the
 * results with numbers worked out by hand. Tests that depend on a window get one from the
 * fixture's makeWindow, which also keeps its scene in scene_. Work that waits for the main run
 * loop, such as a marked layout, is seen only after pump() or a direct layoutIfNeeded(). SetUp
 * puts the shared device back to a portrait phone, so a rotation in one test does not reach the
 * next.
 */
#include <numbers>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "platform/ui/kit/NSValueGeometry.h"
#include "platform/ui/kit/UIView.h"

namespace platform::testing {
namespace {

using ViewGeometry = UITest;

// The centre is the frame's origin plus half its size: (10 + 50, 20 + 25) = (60, 45). Bounds and
// centre are compared exactly, while transformed frames get a tolerance because the sine and
// cosine of pi / 2 are not exact in floating point.
TEST_F(ViewGeometry, FrameBoundsAndCenterFollowTheTransform) {
    auto v = UIView::make(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(v->center(), CGPointMake(60, 45));
    EXPECT_EQ(v->bounds(), CGRectMake(0, 0, 100, 50));

    // The turned box is 50 wide and 100 high around (60, 45), so its origin is (60 - 25, 45 - 50)
    // = (35, -5).
    v->setTransform(CGAffineTransformMakeRotation(std::numbers::pi / 2));
    // A quarter turn about the centre swaps the frame's sides; bounds and centre stay.
    expectRectNear(v->frame(), CGRectMake(35, -5, 50, 100));
    EXPECT_EQ(v->bounds(), CGRectMake(0, 0, 100, 50));
    EXPECT_EQ(v->center(), CGPointMake(60, 45));

    // This replaces the rotation instead of adding to it. Doubled about (60, 45), the box is 200
    // by 100 and starts at (60 - 100, 45 - 50) = (-40, -5).
    v->setTransform(CGAffineTransformMakeScale(2, 2));
    expectRectNear(v->frame(), CGRectMake(-40, -5, 200, 100));

    // Under a transform, setting the frame moves the centre only.
    v->setFrame(CGRectMake(0, 0, 200, 100));
    // The new frame has the size the view already covers at scale 2, so bounds of 100 by 50 still
    // fit it. The centre becomes the middle of the new frame, (100, 50).
    EXPECT_EQ(v->center(), CGPointMake(100, 50));
    EXPECT_EQ(v->bounds().size, CGSizeMake(100, 50));
}

// A point in the child goes to root by adding the child's origin, subtracting the parent's bounds
// origin, applying the parent's transform about its centre and placing the result around that
// centre in root. The cases vary the two parent steps and check the way there and back.
TEST_F(ViewGeometry, ConvertsPointsAndRectsThroughTransformsAndBoundsOrigins) {
    auto root = UIView::make(CGRectMake(0, 0, 400, 400));
    auto parent = UIView::make(CGRectMake(100, 100, 200, 100));
    auto child = UIView::make(CGRectMake(10, 10, 20, 20));
    root->addSubview(parent);
    parent->addSubview(child);

    struct Case {
        const char* name;
        CGAffineTransform parentTransform;
        CGPoint boundsOrigin;
        CGRect expectedChildInRoot;
    };
    const double half = std::numbers::pi / 2;
    // Scrolled: x is 100 + 10 - 5 = 105 and y is 100 + 10 + 5 = 115, so a positive bounds origin
    // moves content towards the start. Scaled: the child's corner lies (-90, -40) from the
    // parent's centre, doubled to (-180, -80), which from (200, 150) gives (20, 70).
    const std::vector<Case> cases = {
        {"identity", CGAffineTransformIdentity, {0, 0}, CGRectMake(110, 110, 20, 20)},
        {"scrolled bounds", CGAffineTransformIdentity, {5, -5}, CGRectMake(105, 115, 20, 20)},
        {"scaled about the centre", CGAffineTransformMakeScale(2, 2), {0, 0}, CGRectMake(20, 70, 40, 40)},
        // The parent's centre is (200, 150); the child's rect (10..30, 10..30) is (-90..-70,
        // -40..-20) from it, which a quarter turn maps to (20..40, -90..-70).
        {"quarter turn", CGAffineTransformMakeRotation(half), {0, 0}, CGRectMake(220, 60, 20, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parent->setTransform(c.parentTransform);
        // Both transform and bounds origin are set for every case, as the parent is reused.
        // Keeping the bounds size matters: the frame's size would already include the transform.
        parent->setBounds(CGRect{c.boundsOrigin, parent->bounds().size});
        expectRectNear(child->convertRectToView(child->bounds(), root.get()), c.expectedChildInRoot, 1e-9);
        // And back: the root rect maps onto the child's bounds.
        expectRectNear(child->convertRectFromView(c.expectedChildInRoot, root.get()), child->bounds(), 1e-9);
        // (10, 10) is the middle of the 20 by 20 child, and these transforms keep a middle a
        // middle. In the scaled case it lands on (40, 90).
        const CGPoint mid = child->convertPointToView(CGPointMake(10, 10), root.get());
        EXPECT_NEAR(mid.x, CGRectGetMidX(c.expectedChildInRoot), 1e-9);
        EXPECT_NEAR(mid.y, CGRectGetMidY(c.expectedChildInRoot), 1e-9);
    }
}

TEST_F(ViewGeometry, ConversionWithNullTargetUsesTheWindow) {
    auto window = makeWindow();
    auto container = UIView::make(CGRectMake(20, 30, 100, 100));
    auto inner = UIView::make(CGRectMake(5, 5, 10, 10));
    window->rootViewController()->view()->addSubview(container);
    container->addSubview(inner);
    // Window coordinates are the sum of the origins, 20 + 5 and 30 + 5, which relies on the root
    // controller's view starting at the window's origin.
    EXPECT_EQ(inner->convertRectToView(inner->bounds(), nullptr), CGRectMake(25, 35, 10, 10));
    EXPECT_EQ(inner->convertPointFromView(CGPointMake(25, 35), nullptr), CGPointMake(0, 0));
}

// Writes each hook call as "name.hook" to a log shared by several views, so the order between
// views can be checked as well as the order within one. The log is not owned. A null argument adds
// "(nil)". For the subview hooks the name is that of the parent receiving the call, not of the
// child.
struct HookRecorder : UIView {
    explicit HookRecorder(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
    void willMoveToSuperview(UIView* s) override { log->push_back(name + ".willMoveToSuperview" + (s ? "" : "(nil)")); }
    void didMoveToSuperview() override { log->push_back(name + ".didMoveToSuperview"); }
    void willMoveToWindow(UIWindow* w) override { log->push_back(name + ".willMoveToWindow" + (w ? "" : "(nil)")); }
    // This hook gets no argument, so it asks window(), which must already show the new state when
    // the hook runs.
    void didMoveToWindow() override { log->push_back(name + ".didMoveToWindow" + (window() ? "" : "(nil)")); }
    void didAddSubview(UIView*) override { log->push_back(name + ".didAddSubview"); }
    void willRemoveSubview(UIView*) override { log->push_back(name + ".willRemoveSubview"); }
    std::string name;
    std::vector<std::string>* log;
};

TEST_F(ViewGeometry, MovingIntoAndOutOfAWindowCallsHooksInOrder) {
    std::vector<std::string> log;
    auto window = makeWindow();
    auto host = std::make_shared<HookRecorder>("host", &log);
    window->rootViewController()->view()->addSubview(host);
    auto a = std::make_shared<HookRecorder>("a", &log);
    auto b = std::make_shared<HookRecorder>("b", &log);
    a->addSubview(b);
    // Drops the entries from building the tree, so that only the moves of the finished pair are
    // compared.
    log.clear();

    // The whole subtree hears about the window, parent before child, with all "will" calls ahead
    // of the "did" calls. Only a gets superview hooks, because b stays inside a. The host is told
    // last.
    host->addSubview(a);
    EXPECT_EQ(log, (std::vector<std::string>{"a.willMoveToSuperview", "a.willMoveToWindow", "b.willMoveToWindow",
                                             "a.didMoveToWindow", "b.didMoveToWindow", "a.didMoveToSuperview",
                                             "host.didAddSubview"}));
    log.clear();
    a->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{"a.willMoveToSuperview(nil)", "a.willMoveToWindow(nil)",
                                             "b.willMoveToWindow(nil)", "host.willRemoveSubview",
                                             "a.didMoveToWindow(nil)", "b.didMoveToWindow(nil)",
                                             "a.didMoveToSuperview"}));
    // Moving between two views of the same window does not touch window hooks.
    host->addSubview(a);
    auto other = std::make_shared<HookRecorder>("other", &log);
    window->addSubview(other);
    log.clear();
    // A direct move reports one change of superview, without a step through nil, although the old
    // parent still hears of the removal.
    other->addSubview(a);
    EXPECT_EQ(log, (std::vector<std::string>{"a.willMoveToSuperview", "host.willRemoveSubview",
                                             "a.didMoveToSuperview", "other.didAddSubview"}));
}

TEST_F(ViewGeometry, SubviewOrderDrivesLayerOrder) {
    auto root = UIView::make(CGRectMake(0, 0, 100, 100));
    auto a = UIView::make(), b = UIView::make(), c = UIView::make();
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewBelow(c, a);
    // Reads the layer tree anew on each call, so every check compares the current layers by
    // identity with the subviews, back to front.
    auto layers = [&] {
        std::vector<CALayer*> out;
        for (auto& l : root->layer()->sublayers()) out.push_back(l.get());
        return out;
    };
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{c, a, b}));
    EXPECT_EQ(layers(), (std::vector<CALayer*>{c->layer().get(), a->layer().get(), b->layer().get()}));
    root->bringSubviewToFront(c);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{a, b, c}));
    EXPECT_EQ(layers(), (std::vector<CALayer*>{a->layer().get(), b->layer().get(), c->layer().get()}));
    root->sendSubviewToBack(b);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<UIView>>{b, a, c}));
    EXPECT_EQ(layers(), (std::vector<CALayer*>{b->layer().get(), a->layer().get(), c->layer().get()}));
    // A view cannot become its own ancestor.
    a->addSubview(root);
    // Root already contains a, so the call would close a loop; it leaves a without subviews.
    EXPECT_TRUE(a->subviews().empty());
}

// The point (150, 150) lies in front, back and overflow at once, so ruling out front reveals
// overflow, the deepest view behind it. The point (220, 220) is inside overflow's own rect but
// outside back, whose children are then not asked, and root answers. A point outside root gives
// null.
TEST_F(ViewGeometry, HitTestingPicksTheFrontmostEligibleView) {
    auto root = UIView::make(CGRectMake(0, 0, 300, 300));
    auto back = UIView::make(CGRectMake(0, 0, 200, 200));
    auto front = UIView::make(CGRectMake(100, 100, 100, 100));
    auto overflow = UIView::make(CGRectMake(150, 150, 100, 100));  // sticks out of `back`
    root->addSubview(back);
    root->addSubview(front);
    back->addSubview(overflow);

    struct Case {
        const char* name;
        std::function<void()> setup;
        CGPoint point;
        UIView* expected;
    };
    const std::vector<Case> cases = {
        {"front wins the overlap", [] {}, {150, 150}, front.get()},
        {"hidden front is skipped", [&] { front->setHidden(true); }, {150, 150}, overflow.get()},
        {"no interaction is skipped", [&] { front->setUserInteractionEnabled(false); }, {150, 150}, overflow.get()},
        {"transparent is skipped", [&] { front->setAlpha(0.005); }, {150, 150}, overflow.get()},
        {"outside the parent's bounds is not reached", [] {}, {220, 220}, root.get()},
        {"outside everything", [] {}, {400, 10}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The setups change the shared front view, so it is made eligible again before each case.
        front->setHidden(false);
        front->setUserInteractionEnabled(true);
        front->setAlpha(1);
        c.setup();
        EXPECT_EQ(root->hitTest(c.point, nullptr).get(), c.expected);
    }
}

TEST_F(ViewGeometry, ClippingParentsStillHitTestByBounds) {
    auto root = UIView::make(CGRectMake(0, 0, 300, 300));
    auto clip = UIView::make(CGRectMake(0, 0, 100, 100));
    clip->setClipsToBounds(true);
    auto inner = UIView::make(CGRectMake(50, 50, 100, 100));
    root->addSubview(clip);
    clip->addSubview(inner);
    // The inner view spans 50 to 150 and its parent ends at 100. So 75 hits the inner view, while
    // 120 is inside it but beyond the parent and falls to root.
    EXPECT_EQ(root->hitTest(CGPointMake(75, 75), nullptr), inner);
    EXPECT_EQ(root->hitTest(CGPointMake(120, 120), nullptr), root);
}

TEST_F(ViewGeometry, SafeAreaInsetsFollowTheDeviceAndOverlap) {
    auto window = makeWindow();
    EXPECT_EQ(window->safeAreaInsets(), UIEdgeInsetsMake(47, 0, 34, 0));
    auto top = UIView::make(CGRectMake(0, 0, 390, 100));
    auto middle = UIView::make(CGRectMake(0, 300, 390, 100));
    window->addSubview(top);
    window->addSubview(middle);
    // A view gets only the part of the window's insets that it overlaps: the top one reaches under
    // the upper 47 points but ends far above the lower 34, and the middle one touches neither.
    EXPECT_EQ(top->safeAreaInsets(), UIEdgeInsetsMake(47, 0, 0, 0));
    EXPECT_EQ(middle->safeAreaInsets(), UIEdgeInsetsZero);

    // Device and interface landscape are named from opposite sides, so left here gives right
    // there. The checks follow without a pump, so the scene and window must have changed by the
    // time the call returns.
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::LandscapeLeft);
    EXPECT_EQ(scene_->interfaceOrientation(), UIInterfaceOrientation::LandscapeRight);
    EXPECT_EQ(window->bounds().size, CGSizeMake(844, 390));
    EXPECT_EQ(window->safeAreaInsets(), UIEdgeInsetsMake(0, 47, 21, 47));
    EXPECT_TRUE(scene_->isStatusBarHidden());
}

struct CountingLayoutView : UIView {
    using UIView::UIView;
    // Counts only and does not call the base class, so passes is exactly the number of layout
    // calls.
    void layoutSubviews() override { passes++; }
    int passes = 0;
};

TEST_F(ViewGeometry, LayoutRunsOncePerPassForMarkedViews) {
    auto window = makeWindow();
    auto v = std::make_shared<CountingLayoutView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(v);
    pump();
    // Insertion may take more than one pass, so later checks count from this baseline. The two
    // marks that follow must merge into a single pass.
    const int afterInsert = v->passes;
    EXPECT_GE(afterInsert, 1);
    v->setNeedsLayout();
    v->setNeedsLayout();
    pump();
    EXPECT_EQ(v->passes, afterInsert + 1);
    // Moving without resizing does not lay out; resizing does.
    v->setCenter(CGPointMake(80, 80));
    pump();
    EXPECT_EQ(v->passes, afterInsert + 1);
    v->setFrame(CGRectMake(0, 0, 120, 100));
    // Runs the pending pass at once, without waiting for the run loop.
    v->layoutIfNeeded();
    EXPECT_EQ(v->passes, afterInsert + 2);
}

TEST_F(ViewGeometry, TintAndTagsAreFoundThroughTheTree) {
    auto root = UIView::make();
    auto child = UIView::make();
    auto grandchild = UIView::make();
    root->addSubview(child);
    child->addSubview(grandchild);
    grandchild->setTag(700);
    EXPECT_EQ(root->viewWithTag(700), grandchild);
    EXPECT_EQ(root->viewWithTag(5), nullptr);
    // No view has a tint of its own yet, so the default shows. Once root is given one, the
    // grandchild reports it through a child that has none.
    EXPECT_EQ(grandchild->tintColor(), UIColor::systemBlue());
    root->setTintColor(UIColor::red_());
    EXPECT_EQ(grandchild->tintColor(), UIColor::red_());
}

}  // namespace
}  // namespace platform::testing

namespace platform::testing {
namespace {

TEST_F(ViewGeometry, KeyValueObservationOfGeometryAndSafeArea) {
    auto window = makeWindow();
    // Both observers append here, so the comparison also proves their order and that each real
    // change is reported once.
    std::vector<std::string> seen;
    auto view = UIView::make(CGRectMake(0, 0, 10, 10));
    auto frameToken = view->observe("frame", KeyValueObservingOptions::Old | KeyValueObservingOptions::New,
                                    [&](const KeyValueChange& c) {
                                        auto before = CGRectFromValue(*c.oldValue);
                                        auto after = CGRectFromValue(*c.newValue);
                                        // A failed assertion leaves only this callback, which is
                                        // enough to keep the empty optionals from being read
                                        // below.
                                        ASSERT_TRUE(before && after);
                                        seen.push_back("frame " + std::to_string(before->size.width) + "->" +
                                                       std::to_string(after->size.width));
                                    });
    auto hiddenToken = view->observe("hidden", KeyValueObservingOptions::New, [&](const KeyValueChange& c) {
        seen.push_back(std::string("hidden ") + (c.newValue->boolValue() ? "yes" : "no"));
    });
    view->setFrame(CGRectMake(0, 0, 20, 10));
    view->setHidden(true);
    view->setHidden(true);  // no change, no notification
    EXPECT_EQ(seen, (std::vector<std::string>{"frame 10.000000->20.000000", "hidden yes"}));

    std::vector<UIEdgeInsets> insets;
    auto safeToken = window->observe("safeAreaInsets", KeyValueObservingOptions::New, [&](const KeyValueChange& c) {
        auto i = UIEdgeInsetsFromValue(*c.newValue);
        ASSERT_TRUE(i.has_value());
        insets.push_back(*i);
    });
    // Rotation changes the insets by itself and the explicit call changes them again, so exactly
    // two entries are expected, in that order.
    UIDevice::currentDevice().setOrientation(UIDeviceOrientation::LandscapeLeft);
    window->setSafeAreaInsets(UIEdgeInsetsMake(1, 2, 3, 4));
    EXPECT_EQ(insets, (std::vector<UIEdgeInsets>{UIEdgeInsetsMake(0, 47, 21, 47), UIEdgeInsetsMake(1, 2, 3, 4)}));
    // Boxes are checked on the way out.
    EXPECT_FALSE(UIEdgeInsetsFromValue(valueWithCGRect(CGRectMake(1, 2, 3, 4))).has_value());
    // Text that merely looks like a type encoding has no rect behind it, so the result is empty.
    EXPECT_FALSE(CGRectFromValue(Value("{CGRect={CGPoint=dd}{CGSize=dd}}")).has_value());
}

}  // namespace
}  // namespace platform::testing

// Constraint layouts inside the view's own layout pass, checked against frames worked out by
// hand on the phone (390 x 844, safe area 47 top and 34 bottom) and on a 320 x 480 window
// without safe area.
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/ui/kit/layout/NSLayoutConstraint.h"
#include "platform/ui/kit/layout/UILayoutGuide.h"
#include "UITestSupport.h"

namespace platform::testing {
namespace {

// Adds a view that is laid out by constraints, making a plain one if none is given. It joins the
// parent before it is returned because activation needs a common ancestor: a constraint to a view
// outside the tree is logged and stays inactive.
std::shared_ptr<UIView> constrained(const std::shared_ptr<UIView>& parent, std::shared_ptr<UIView> view = nullptr) {
    if (!view) view = UIView::make();
    // Left on, the view's own frame would be turned into constraints and compete with those the
    // test adds.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent->addSubview(view);
    return view;
}

std::shared_ptr<NSLayoutConstraint> at(std::shared_ptr<NSLayoutConstraint> c, float priority) {
    c->setPriority(priority);
    return c;
}

class AutoLayout : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window_ = makeWindow();
        root_ = window_->rootViewController()->view();
    }
    // Turns the phone window into one of 320 x 480 without insets and pumps, so a layout that is
    // already built is solved again at the new size. The `small` rects need both changes, since
    // they assume a safe area equal to the window.
    void useSmallWindow() {
        window_->setSafeAreaInsets(UIEdgeInsetsZero);
        window_->setFrame(CGRectMake(0, 0, 320, 480));
        pump();
    }
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> root_;
};

// One layout with its frames worked out for both windows. `phone` and `small` follow the order of
// the views that `build` returns and need one rect for each view, because the test walks all three
// by the same index.
struct LayoutCase {
    const char* name;
    // Builds the layout in the root view and returns the views to check, in order.
    std::function<std::vector<std::shared_ptr<UIView>>(const std::shared_ptr<UIView>& root)> build;
    std::vector<CGRect> phone;
    std::vector<CGRect> small;
};

std::vector<LayoutCase> layoutCases() {
    using A = NSLayoutConstraint;
    return {
        {"pins to the safe area",
         [](const std::shared_ptr<UIView>& root) {
             auto top = constrained(root), bottom = constrained(root);
             auto safe = root->safeAreaLayoutGuide();
             // Constants are added to the other anchor, so insets from the trailing and bottom
             // edges are negative. On the phone `top` starts at 47 + 10 = 57 and is 390 - 32 = 358
             // wide, and `bottom` starts at 844 - 34 - 8 - 44 = 758. Without a safe area these
             // become 10, 288 and 480 - 8 - 44 = 428.
             A::activateConstraints({
                 top->leadingAnchor().constraintEqualToAnchor(safe->leadingAnchor(), 16),
                 top->trailingAnchor().constraintEqualToAnchor(safe->trailingAnchor(), -16),
                 top->topAnchor().constraintEqualToAnchor(safe->topAnchor(), 10),
                 top->heightAnchor().constraintEqualToConstant(50),
                 bottom->leadingAnchor().constraintEqualToAnchor(safe->leadingAnchor()),
                 bottom->trailingAnchor().constraintEqualToAnchor(safe->trailingAnchor()),
                 bottom->bottomAnchor().constraintEqualToAnchor(safe->bottomAnchor(), -8),
                 bottom->heightAnchor().constraintEqualToConstant(44),
             });
             return std::vector{top, bottom};
         },
         {CGRectMake(16, 57, 358, 50), CGRectMake(0, 758, 390, 44)},
         {CGRectMake(16, 10, 288, 50), CGRectMake(0, 428, 320, 44)}},
        {"centring",
         [](const std::shared_ptr<UIView>& root) {
             auto v = constrained(root);
             // Centred on the root, not on the safe area: y is (844 - 40) / 2 = 402 on the phone,
             // where the centre of the safe area would give 408.5.
             A::activateConstraints({
                 v->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
                 v->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor()),
                 v->widthAnchor().constraintEqualToConstant(100),
                 v->heightAnchor().constraintEqualToConstant(40),
             });
             return std::vector{v};
         },
         {CGRectMake(145, 402, 100, 40)},
         {CGRectMake(110, 220, 100, 40)}},
        {"aspect ratio 16:9 under the safe-area top",
         [](const std::shared_ptr<UIView>& root) {
             auto v = constrained(root);
             // The height hangs on a width that is itself solved from two edges: 390 - 40 = 350,
             // times 9/16 is 196.875. On the small window 280 gives 157.5.
             A::activateConstraints({
                 v->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 20),
                 v->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -20),
                 v->topAnchor().constraintEqualToAnchor(root->safeAreaLayoutGuide()->topAnchor()),
                 v->heightAnchor().constraintEqualToAnchorMultiplier(v->widthAnchor(), 9.0 / 16.0),
             });
             return std::vector{v};
         },
         {CGRectMake(20, 47, 350, 196.875)},
         {CGRectMake(20, 0, 280, 157.5)}},
        {"priorities: a required bound beats 750, 750 beats 250",
         [](const std::shared_ptr<UIView>& root) {
             auto v = constrained(root);
             // A width of 500 can't be met under the required bound but still pulls, so the result
             // is the bound itself, 390 - 20 = 370 or 320 - 20 = 300, and nothing smaller. The two
             // heights exclude each other, so 200 at 750 wins over 100 at 250.
             A::activateConstraints({
                 v->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 10),
                 v->topAnchor().constraintEqualToAnchor(root->topAnchor()),
                 at(v->widthAnchor().constraintEqualToConstant(500), 750),
                 v->widthAnchor().constraintLessThanOrEqualToAnchor(root->widthAnchor(), -20),
                 at(v->heightAnchor().constraintEqualToConstant(100), 250),
                 at(v->heightAnchor().constraintEqualToConstant(200), 750),
             });
             return std::vector{v};
         },
         {CGRectMake(10, 0, 370, 200)},
         {CGRectMake(10, 0, 300, 200)}},
        {"inequalities: below the safe area and below a sibling, pulled up weakly",
         [](const std::shared_ptr<UIView>& root) {
             auto a = constrained(root), b = constrained(root);
             auto safe = root->safeAreaLayoutGuide();
             // Two lower bounds act on the top of `b`, and the larger one decides: 47 + 120 = 167
             // against 147 + 8 = 155 on the phone, 120 against 108 on the small window. The pull
             // to the root's top at 250 isn't met, but it makes `b` rest on that bound; the
             // inequalities alone would let it sit anywhere lower.
             A::activateConstraints({
                 a->topAnchor().constraintEqualToAnchor(safe->topAnchor()),
                 a->heightAnchor().constraintEqualToConstant(100),
                 a->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
                 a->widthAnchor().constraintEqualToConstant(100),
                 b->topAnchor().constraintGreaterThanOrEqualToAnchor(safe->topAnchor(), 120),
                 b->topAnchor().constraintGreaterThanOrEqualToAnchor(a->bottomAnchor(), 8),
                 at(b->topAnchor().constraintEqualToAnchor(root->topAnchor()), 250),
                 b->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
                 b->widthAnchor().constraintEqualToConstant(10),
                 b->heightAnchor().constraintEqualToConstant(10),
             });
             return std::vector{a, b};
         },
         {CGRectMake(0, 47, 100, 100), CGRectMake(0, 167, 10, 10)},
         {CGRectMake(0, 0, 100, 100), CGRectMake(0, 120, 10, 10)}},
        {"intrinsic sizes: the lower hugging stretches, the lower compression resistance shrinks",
         [](const std::shared_ptr<UIView>& root) {
             auto left = constrained(root, std::make_shared<SizedView>(CGSizeMake(200, 20)));
             auto right = constrained(root, std::make_shared<SizedView>(CGSizeMake(60, 30)));
             // 251 here and 749 below are one step off UIKit's usual 250 and 750, which is enough
             // to make `right` the first to stretch and the first to shrink. The gap of 8 comes
             // off as well: 290 - 200 - 8 = 82 and 220 - 200 - 8 = 12. Heights are not constrained
             // and stay at the intrinsic 20 and 30.
             left->setContentHuggingPriority(251, UILayoutConstraintAxis::Horizontal);
             right->setContentCompressionResistancePriority(749, UILayoutConstraintAxis::Horizontal);
             A::activateConstraints({
                 left->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
                 right->leadingAnchor().constraintEqualToAnchor(left->trailingAnchor(), 8),
                 right->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -100),
                 left->topAnchor().constraintEqualToAnchor(root->topAnchor()),
                 right->topAnchor().constraintEqualToAnchor(root->topAnchor()),
             });
             return std::vector{left, right};
         },
         // 390 - 100 leaves 290: left keeps 200 (hugs harder), right takes 82.
         {CGRectMake(0, 0, 200, 20), CGRectMake(208, 0, 82, 30)},
         // 320 - 100 leaves 220: right gives way first, down to 12.
         {CGRectMake(0, 0, 200, 20), CGRectMake(208, 0, 12, 30)}},
        {"a constrained view beside a frame-based one",
         [](const std::shared_ptr<UIView>& root) {
             auto framed = UIView::make(CGRectMake(10, 100, 50, 50));
             root->addSubview(framed);
             auto v = constrained(root);
             // `framed` is placed by its frame, and its edges still serve as anchors: trailing 60
             // + 10 = 70, and centre 125 less half of 20 is 115. Nothing here refers to the root's
             // size, so both windows expect the same frames.
             A::activateConstraints({
                 v->leadingAnchor().constraintEqualToAnchor(framed->trailingAnchor(), 10),
                 v->centerYAnchor().constraintEqualToAnchor(framed->centerYAnchor()),
                 v->widthAnchor().constraintEqualToAnchor(framed->widthAnchor()),
                 v->heightAnchor().constraintEqualToConstant(20),
             });
             return std::vector{framed, v};
         },
         {CGRectMake(10, 100, 50, 50), CGRectMake(70, 115, 50, 20)},
         {CGRectMake(10, 100, 50, 50), CGRectMake(70, 115, 50, 20)}},
        {"layout margins and a custom guide",
         [](const std::shared_ptr<UIView>& root) {
             root->setLayoutMargins(UIEdgeInsetsMake(0, 30, 0, 30));
             auto guide = UILayoutGuide::make();
             root->addLayoutGuide(guide);
             auto v = constrained(root);
             auto margins = root->layoutMarginsGuide();
             // The guide takes part in the solving without being a view. On the phone it runs from
             // 30 to 360, so its centre is 195 and `v` is 360 - 195 = 165 wide; on the small
             // window 30 to 290 gives 160 and 130. Its bottom, 200 + 10 = 210, is where `v`
             // starts.
             A::activateConstraints({
                 guide->leadingAnchor().constraintEqualToAnchor(margins->leadingAnchor()),
                 guide->trailingAnchor().constraintEqualToAnchor(margins->trailingAnchor()),
                 guide->topAnchor().constraintEqualToAnchor(root->topAnchor(), 200),
                 guide->heightAnchor().constraintEqualToConstant(10),
                 v->leadingAnchor().constraintEqualToAnchor(guide->centerXAnchor()),
                 v->trailingAnchor().constraintEqualToAnchor(margins->trailingAnchor()),
                 v->topAnchor().constraintEqualToAnchor(guide->bottomAnchor()),
                 v->heightAnchor().constraintEqualToConstant(5),
             });
             return std::vector{v};
         },
         {CGRectMake(195, 210, 165, 5)},
         {CGRectMake(160, 210, 130, 5)}},
    };
}

TEST_F(AutoLayout, LayoutsAtTwoScreenSizes) {
    for (const auto& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        // Replaces `window_` and `root_` for each case, because subviews, constraints and layout
        // margins put on one root would otherwise carry over into the next layout.
        SetUp();
        auto views = c.build(root_);
        pump();
        ASSERT_EQ(views.size(), c.phone.size());
        for (size_t i = 0; i < views.size(); ++i) expectRectNear(views[i]->frame(), c.phone[i], 1e-6);
        // The same views are solved again, not built anew, so this also checks that a resize
        // reaches constraints that are already active.
        useSmallWindow();
        for (size_t i = 0; i < views.size(); ++i) expectRectNear(views[i]->frame(), c.small[i], 1e-6);
        TearDown();
    }
}

TEST_F(AutoLayout, AnUnsatisfiableSetBreaksItsLowestPriorityAndTheLayoutCompletes) {
    LogCapture log;
    auto v = constrained(root_);
    auto required = v->widthAnchor().constraintEqualToConstant(120);
    // Both widths are required, so one has to be broken. It is this one, which comes after
    // `required` in the activated list, and the log names its 300.
    auto conflicting = v->widthAnchor().constraintEqualToConstant(300);
    auto strong = at(v->heightAnchor().constraintEqualToConstant(90), 999);
    NSLayoutConstraint::activateConstraints({
        v->leadingAnchor().constraintEqualToAnchor(root_->leadingAnchor()),
        v->topAnchor().constraintEqualToAnchor(root_->topAnchor()),
        required, strong, conflicting,
        // Required, against the 999 one: the 999 one gives way.
        v->heightAnchor().constraintLessThanOrEqualToConstant(40),
    });
    pump();
    EXPECT_TRUE(log.contains("Unable to satisfy every required constraint; breaking"));
    EXPECT_TRUE(log.contains(".width == 300"));
    // The heights conflict too, but one of them is only at 999. Giving way is normal for anything
    // below required, so nothing is logged.
    EXPECT_FALSE(log.contains(".height"));
    expectRectNear(v->frame(), CGRectMake(0, 0, 120, 40));
    // The broken one stays active as asked; taking the other away lets it hold.
    EXPECT_TRUE(conflicting->isActive());
    required->setActive(false);
    conflicting->setActive(false);
    conflicting->setActive(true);
    pump();
    EXPECT_DOUBLE_EQ(v->frame().size.width, 300);
}

TEST_F(AutoLayout, ActivationHoldsConstraintsAtTheNearestCommonAncestor) {
    auto container = constrained(root_);
    auto a = constrained(container), b = constrained(container);
    auto between = a->leadingAnchor().constraintEqualToAnchor(b->trailingAnchor());
    auto own = a->widthAnchor().constraintEqualToConstant(10);
    auto toRoot = container->topAnchor().constraintEqualToAnchor(root_->topAnchor());
    NSLayoutConstraint::activateConstraints({between, own, toRoot});
    // The holder is the lowest view that contains both items: two siblings give their container, a
    // constant on one view gives that view, and child to parent gives the parent.
    EXPECT_EQ(container->constraints(), NSLayoutConstraint::Array{between});
    EXPECT_EQ(a->constraints(), NSLayoutConstraint::Array{own});
    EXPECT_EQ(root_->constraints(), NSLayoutConstraint::Array{toRoot});

    // Without a common ancestor nothing is activated, and that is logged.
    LogCapture log;
    auto stranger = UIView::make();
    auto lonely = a->topAnchor().constraintEqualToAnchor(stranger->topAnchor());
    lonely->setActive(true);
    EXPECT_FALSE(lonely->isActive());
    EXPECT_TRUE(log.contains("no common ancestor"));

    // A view leaving the tree takes the constraints that reach it with it.
    b->removeFromSuperview();
    // `between` was held by `container`, not by `b`, so removing `b` has to clear it from an
    // ancestor's list. `own` touches only `a` and survives.
    EXPECT_TRUE(container->constraints().empty());
    EXPECT_FALSE(between->isActive());
    EXPECT_TRUE(own->isActive());
}

TEST_F(AutoLayout, ChangesRelayOutAtTheNextPass) {
    auto sized = std::make_shared<SizedView>(CGSizeMake(40, 10));
    auto v = constrained(root_, sized);
    auto left = v->leadingAnchor().constraintEqualToAnchor(root_->leadingAnchor(), 5);
    NSLayoutConstraint::activateConstraints({left, v->topAnchor().constraintEqualToAnchor(root_->topAnchor(), 5)});
    pump();
    expectRectNear(v->frame(), CGRectMake(5, 5, 40, 10));

    left->setConstant(25);
    sized->setSize(CGSizeMake(60, 12));
    // The changes have only marked the layout as stale. No `pump` follows, so `layoutIfNeeded` has
    // to do the work at once.
    EXPECT_TRUE(root_->needsLayout());
    root_->layoutIfNeeded();
    expectRectNear(v->frame(), CGRectMake(25, 5, 60, 12));

    // Back to frames: the view keeps the frame it is given.
    NSLayoutConstraint::deactivateConstraints(root_->constraints());
    EXPECT_TRUE(root_->constraints().empty());
    v->setTranslatesAutoresizingMaskIntoConstraints(true);
    v->setFrame(CGRectMake(1, 2, 3, 4));
    // Forces another pass, in which a constraint left behind would pull the view back to 25, 5.
    root_->setNeedsLayout();
    root_->layoutIfNeeded();
    expectRectNear(v->frame(), CGRectMake(1, 2, 3, 4));
}

TEST_F(AutoLayout, AChangeOfSafeAreaAloneMovesWhatIsPinnedToIt) {
    auto v = constrained(root_);
    auto safe = root_->safeAreaLayoutGuide();
    NSLayoutConstraint::activateConstraints({
        v->topAnchor().constraintEqualToAnchor(safe->topAnchor()),
        v->bottomAnchor().constraintEqualToAnchor(safe->bottomAnchor()),
        v->leadingAnchor().constraintEqualToAnchor(safe->leadingAnchor()),
        v->trailingAnchor().constraintEqualToAnchor(safe->trailingAnchor()),
    });
    pump();
    expectRectNear(v->frame(), CGRectMake(0, 47, 390, 763));
    // The window's frame stays as it is, so the new insets alone must bring about a layout. Width
    // becomes 390 - 10 - 30 = 350 and height 844 - 20 = 824, where it was 844 - 47 - 34 = 763.
    window_->setSafeAreaInsets(UIEdgeInsetsMake(20, 10, 0, 30));
    pump();
    expectRectNear(v->frame(), CGRectMake(10, 20, 350, 824));
    expectRectNear(safe->layoutFrame(), CGRectMake(10, 20, 350, 824));
}

TEST_F(AutoLayout, FrameBasedSubviewsFollowTheirAutoresizingMasks) {
    struct Case {
        UIViewAutoresizing mask;
        CGRect before, after;  // in a 200 x 100 superview resized to 300 x 200
    };
    // The superview grows by 100 each way, and the flexible parts of an axis share that in
    // proportion to their old sizes. With mask 45 the side margins of 50 and 50 gain 50 each, so x
    // becomes 100; the margins of 25 above and below also gain 50 each, so y becomes 75. In the
    // last case the right margin is not flexible and stays 10.
    const std::vector<Case> cases = {
        {UIViewAutoresizingNone, CGRectMake(20, 10, 160, 80), CGRectMake(20, 10, 160, 80)},
        {UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, CGRectMake(20, 10, 160, 80),
         CGRectMake(20, 10, 260, 180)},
        // 45: every margin flexible, so the view stays centred.
        {45, CGRectMake(50, 25, 100, 50), CGRectMake(100, 75, 100, 50)},
        // Pinned to the bottom right.
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin, CGRectMake(150, 50, 40, 40),
         CGRectMake(250, 150, 40, 40)},
        // Margin 30 and width 60 share 100 points as 1 : 2; the height is not flexible.
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth, CGRectMake(30, 0, 60, 100),
         CGRectMake(63.333333, 0, 126.666667, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        auto parent = UIView::make(CGRectMake(0, 0, 200, 100));
        auto child = UIView::make(c.before);
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Resizing moves the child straight away: no `pump` or layout pass comes between this and
        // the check.
        parent->setFrame(CGRectMake(0, 0, 300, 200));
        expectRectNear(child->frame(), c.after, 1e-6);
    }
    // Not when the superview asks for none.
    auto parent = UIView::make(CGRectMake(0, 0, 200, 100));
    parent->setAutoresizesSubviews(false);
    auto child = UIView::make(CGRectMake(0, 0, 200, 100));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addSubview(child);
    parent->setBounds(CGRectMake(0, 0, 300, 100));
    expectRectNear(child->frame(), CGRectMake(0, 0, 200, 100));
}

TEST_F(AutoLayout, ConstraintsReportWhatTheyRelate) {
    auto v = UIView::make();
    v->setAccessibilityIdentifier("badge");
    // Stands for width = 2 x height + 8, both on the same view. It is not activated at any point,
    // so attributes, priority and description must work without a layout.
    auto c = v->widthAnchor().constraintEqualToAnchorMultiplier(v->heightAnchor(), 2, 8);
    c->setPriority(750);
    EXPECT_EQ(c->firstAttribute(), NSLayoutAttribute::Width);
    EXPECT_EQ(c->secondAttribute(), NSLayoutAttribute::Height);
    EXPECT_EQ(c->firstItem().view(), v);
    EXPECT_DOUBLE_EQ(c->multiplier(), 2);
    EXPECT_DOUBLE_EQ(c->constant(), 8);
    EXPECT_FALSE(c->isActive());
    const std::string d = c->description();
    EXPECT_EQ(d.substr(0, 6), "badge:");
    EXPECT_NE(d.find(".width == 2 x badge:"), std::string::npos);
    EXPECT_NE(d.find(".height + 8 @750"), std::string::npos);
}

}  // namespace
}  // namespace platform::testing

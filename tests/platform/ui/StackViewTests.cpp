/*
 * Lays out stack views and compares the frames with figures worked out by hand. For the horizontal
 * cases threeViews builds a common stack, the test sets a distribution or alignment and forces a
 * pass with layoutIfNeeded, and expectFrames compares in arranged order. A vertical stack is laid
 * out again after a change of size and after a view is hidden. The last test covers the arranged
 * and subview lists without any layout.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/kit/UIStackView.h"

namespace platform {
namespace {

class Sized : public UIView {
public:
    explicit Sized(CGSize size) : size_(size) {}
    CGSize intrinsicContentSize() const override { return size_; }

private:
    CGSize size_;
};

struct Expected {
    CGFloat x, y, width, height;
};

void expectFrames(const UIStackView& stack, const std::vector<Expected>& expected, const char* name) {
    // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test goes
    // on with its next case.
    ASSERT_EQ(stack.arrangedSubviews().size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        const CGRect f = stack.arrangedSubviews()[i]->frame();
        EXPECT_DOUBLE_EQ(f.origin.x, expected[i].x) << name << " view " << i;
        EXPECT_DOUBLE_EQ(f.origin.y, expected[i].y) << name << " view " << i;
        EXPECT_DOUBLE_EQ(f.size.width, expected[i].width) << name << " view " << i;
        EXPECT_DOUBLE_EQ(f.size.height, expected[i].height) << name << " view " << i;
    }
}

// Three views of intrinsic widths 30, 60 and 60 (heights 20, 40, 30); the middle one hugs least
// and the last one resists compression least.
std::shared_ptr<UIStackView> threeViews(CGRect frame) {
    auto stack = std::make_shared<UIStackView>(frame);
    auto a = std::make_shared<Sized>(CGSize{30, 20});
    auto b = std::make_shared<Sized>(CGSize{60, 40});
    auto c = std::make_shared<Sized>(CGSize{60, 30});
    b->setContentHuggingPriority(200, UILayoutConstraintAxis::Horizontal);
    c->setContentCompressionResistancePriority(500, UILayoutConstraintAxis::Horizontal);
    for (auto& v : {a, b, c}) stack->addArrangedSubview(v);
    // With two gaps of 10 the natural width is 30 + 60 + 60 + 20 = 170: 150 to spare at a width of
    // 320, 40 short at 130.
    stack->setSpacing(10);
    return stack;
}

TEST(StackView, DistributionsAlongTheAxis) {
    struct Case {
        const char* name;
        UIStackViewDistribution distribution;
        CGFloat stackWidth;
        std::vector<Expected> frames;
    };
    // Fill gives the spare 150 to one view (60 + 150 = 210) or takes the missing 40 from one (60 -
    // 40 = 20). Proportional filling spreads 300 over 150 of natural width, a factor of 2. Equal
    // spacing makes each gap (320 - 150) / 2 = 85 instead of the set 10. Equal centering puts the
    // middle view's centre halfway between 15 and 290, at 152.5, so it starts at 122.5 and the two
    // gaps differ.
    const std::vector<Case> cases = {
        {"fill grows the least hugging view", UIStackViewDistribution::Fill, 320,
         {{0, 0, 30, 100}, {40, 0, 210, 100}, {260, 0, 60, 100}}},
        {"fill shrinks the least resisting view", UIStackViewDistribution::Fill, 130,
         {{0, 0, 30, 100}, {40, 0, 60, 100}, {110, 0, 20, 100}}},
        {"fill equally", UIStackViewDistribution::FillEqually, 320,
         {{0, 0, 100, 100}, {110, 0, 100, 100}, {220, 0, 100, 100}}},
        {"fill proportionally", UIStackViewDistribution::FillProportionally, 320,
         {{0, 0, 60, 100}, {70, 0, 120, 100}, {200, 0, 120, 100}}},
        {"equal spacing", UIStackViewDistribution::EqualSpacing, 320,
         {{0, 0, 30, 100}, {115, 0, 60, 100}, {260, 0, 60, 100}}},
        {"equal centering", UIStackViewDistribution::EqualCentering, 320,
         {{0, 0, 30, 100}, {122.5, 0, 60, 100}, {260, 0, 60, 100}}},
    };
    for (const auto& c : cases) {
        auto stack = threeViews({{0, 0}, {c.stackWidth, 100}});
        stack->setDistribution(c.distribution);
        stack->layoutIfNeeded();
        expectFrames(*stack, c.frames, c.name);
    }
}

TEST(StackView, AlignmentsAcrossTheAxis) {
    struct Case {
        const char* name;
        UIStackViewAlignment alignment;
        std::vector<Expected> frames;
    };
    // The first view is 20 high in a stack of 100: centred it starts at (100 - 20) / 2 = 40, at
    // the bottom at 100 - 20 = 80.
    const std::vector<Case> cases = {
        {"fill", UIStackViewAlignment::Fill, {{0, 0, 100, 100}, {110, 0, 100, 100}, {220, 0, 100, 100}}},
        {"top", UIStackViewAlignment::Top, {{0, 0, 100, 20}, {110, 0, 100, 40}, {220, 0, 100, 30}}},
        {"center", UIStackViewAlignment::Center, {{0, 40, 100, 20}, {110, 30, 100, 40}, {220, 35, 100, 30}}},
        {"bottom", UIStackViewAlignment::Bottom, {{0, 80, 100, 20}, {110, 60, 100, 40}, {220, 70, 100, 30}}},
    };
    for (const auto& c : cases) {
        auto stack = threeViews({{0, 0}, {320, 100}});
        // Keeps x and width the same in all cases, so that only y and height depend on the
        // alignment.
        stack->setDistribution(UIStackViewDistribution::FillEqually);
        stack->setAlignment(c.alignment);
        stack->layoutIfNeeded();
        expectFrames(*stack, c.frames, c.name);
    }
}

TEST(StackView, VerticalStackOfFixedAndFlexibleViewsKeepsSizesAcrossPasses) {
    // A header and a footer of fixed height around a view without an intrinsic size.
    auto header = std::make_shared<Sized>(CGSize{UIViewNoIntrinsicMetric, 44});
    auto body = std::make_shared<UIView>();
    auto footer = std::make_shared<Sized>(CGSize{UIViewNoIntrinsicMetric, 50});
    auto stack = UIStackView::makeWithArrangedSubviews({header, body, footer});
    stack->setAxis(UILayoutConstraintAxis::Vertical);
    stack->setFrame({{0, 0}, {200, 300}});
    stack->layoutIfNeeded();
    // The body gets what the fixed views leave, 300 - 44 - 50 = 206. The 306 of the second pass
    // shows that this height was not held on to.
    expectFrames(*stack, {{0, 0, 200, 44}, {0, 44, 200, 206}, {0, 250, 200, 50}}, "first pass");

    stack->setFrame({{0, 0}, {200, 400}});
    stack->layoutIfNeeded();
    expectFrames(*stack, {{0, 0, 200, 44}, {0, 44, 200, 306}, {0, 350, 200, 50}}, "taller");

    // A hidden view takes no space; the stack view's own size follows its views.
    footer->setHidden(true);
    stack->setNeedsLayout();
    stack->layoutIfNeeded();
    // Without the footer the body gets 400 - 44 = 356. It has no intrinsic height, so the stack's
    // own height counts the header alone.
    EXPECT_DOUBLE_EQ(body->frame().size.height, 356);
    EXPECT_DOUBLE_EQ(stack->intrinsicContentSize().height, 44);
}

TEST(StackView, ArrangedViewsFollowTheSubviewList) {
    auto stack = std::make_shared<UIStackView>();
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(), c = std::make_shared<UIView>();
    stack->addArrangedSubview(a);
    stack->addArrangedSubview(b);
    stack->insertArrangedSubview(c, 0);
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<UIView>>{c, a, b}));
    // The index orders the arranged list only; among the subviews c comes last, in the order of
    // adding.
    EXPECT_EQ(stack->subviews(), (std::vector<std::shared_ptr<UIView>>{a, b, c}));

    stack->removeArrangedSubview(a);
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<UIView>>{c, b}));
    // Leaving the arranged list keeps the view in the hierarchy. The reverse does not hold: taking
    // b out of its superview below also drops it from the arranged list.
    EXPECT_EQ(a->superview(), stack);

    b->removeFromSuperview();
    EXPECT_EQ(stack->arrangedSubviews(), (std::vector<std::shared_ptr<UIView>>{c}));
}

}  // namespace
}  // namespace platform

// Placing an SDK view in its container with constraints, at a phone's and a pad's window size.
#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "ads/core/ui/GADLayoutHelpers.h"
#include "platform/ui/kit/layout/NSLayoutConstraint.h"
#include "platform/ui/kit/layout/UILayoutGuide.h"

namespace {

using namespace platform;

// Places views with the layout helpers and compares the resulting frames and constraints with
// worked-out numbers. The tests put a 50 x 50 button into a window's root view, or a plain view
// into a container of known size, call a helper and read the frame back. The fixture's own helpers
// make the button and collect the container's constraints that name a given view. That collection
// shows whether a helper left too many constraints behind or removed those of another view.
class LayoutHelpers : public adstest::AdsUITest {
protected:
    // A 50 x 50 view (its own size constraints) in the root view of a full-screen window.
    std::shared_ptr<UIView> makeButton(const std::shared_ptr<UIView>& container) {
        auto button = UIView::make();
        container->addSubview(button);
        // The size comes from constraints of the button itself, so the placing helpers only have
        // to settle its position.
        NSLayoutConstraint::activateConstraints({button->widthAnchor().constraintEqualToConstant(50),
                                                 button->heightAnchor().constraintEqualToConstant(50)});
        return button;
    }
    static std::vector<std::shared_ptr<NSLayoutConstraint>> constraintsOn(const UIView& container,
                                                                          const std::shared_ptr<UIView>& view) {
        std::vector<std::shared_ptr<NSLayoutConstraint>> found;
        for (const auto& constraint : container.constraints()) {
            // The view may stand on either side of a constraint, so both items are compared.
            if (constraint->firstItem().view() == view || constraint->secondItem().view() == view) {
                found.push_back(constraint);
            }
        }
        return found;
    }
};

// The size is checked along with the origin: a placement that stretched the button would otherwise
// go unnoticed.
void expectOrigin(const CGRect& frame, CGPoint origin) {
    EXPECT_DOUBLE_EQ(frame.origin.x, origin.x);
    EXPECT_DOUBLE_EQ(frame.origin.y, origin.y);
    EXPECT_DOUBLE_EQ(frame.size.width, 50);
    EXPECT_DOUBLE_EQ(frame.size.height, 50);
}

TEST_F(LayoutHelpers, PositionsInTheSafeAreaAtTwoWindowSizes) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        // Numbers without a place of their own, such as 9 and -1, give the same corner as 0, the
        // top right.
        long position;
        CGPoint origin;
    };
    // Safe areas: the phone's 390 x 844 window loses 47 at the top and 34 at the bottom, the
    // pad's 820 x 1180 window 24 and 20.
    const Case cases[] = {
        {UIUserInterfaceIdiom::Phone, 0, {340, 47}},  {UIUserInterfaceIdiom::Phone, 1, {170, 47}},
        {UIUserInterfaceIdiom::Phone, 2, {0, 47}},    {UIUserInterfaceIdiom::Phone, 3, {170, 403.5}},
        {UIUserInterfaceIdiom::Phone, 4, {340, 760}}, {UIUserInterfaceIdiom::Phone, 5, {170, 760}},
        {UIUserInterfaceIdiom::Phone, 6, {0, 760}},   {UIUserInterfaceIdiom::Phone, 9, {340, 47}},
        {UIUserInterfaceIdiom::Phone, -1, {340, 47}},
        {UIUserInterfaceIdiom::Pad, 0, {770, 24}},    {UIUserInterfaceIdiom::Pad, 1, {385, 24}},
        {UIUserInterfaceIdiom::Pad, 2, {0, 24}},      {UIUserInterfaceIdiom::Pad, 3, {385, 567}},
        {UIUserInterfaceIdiom::Pad, 4, {770, 1110}},  {UIUserInterfaceIdiom::Pad, 5, {385, 1110}},
        {UIUserInterfaceIdiom::Pad, 6, {0, 1110}},    {UIUserInterfaceIdiom::Pad, 9, {770, 24}},
    };
    // On the phone the right edge is 390 - 50 = 340, the middle (390 - 50) / 2 = 170 and the
    // bottom 844 - 34 - 50 = 760. Position 3 is centred in the safe area, not in the window: 47 +
    // (844 - 47 - 34 - 50) / 2 = 403.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "idiom " << static_cast<int>(c.idiom) << " position " << c.position);
        // Drops the windows of the previous case before the device changes, so each window is made
        // at the new screen size.
        UIApplication::sharedApplication()->reset();
        setIdiom(c.idiom);
        auto window = makeWindow(makeScene());
        auto container = window->rootViewController()->view();
        auto button = makeButton(container);
        GADPositionCloseButtonWithoutInsets(button, container, c.position);
        EXPECT_FALSE(button->translatesAutoresizingMaskIntoConstraints());
        // One constraint for each axis; the button's size constraints are not among the
        // container's.
        EXPECT_EQ(constraintsOn(*container, button).size(), 2u);
        expectOrigin(button->frame(), c.origin);
    }
}

TEST_F(LayoutHelpers, InsetsAreAddedAsGiven) {
    auto window = makeWindow(makeScene());
    auto container = window->rootViewController()->view();
    auto button = makeButton(container);
    const UIEdgeInsets insets{5, 6, 7, 8};
    // Right and bottom insets push the view outwards: they are not negated.
    GADPositionViewInView(button, container, 4, insets);
    // Bottom right without insets is (340, 760); adding the right 8 and the bottom 7 gives (348,
    // 767).
    expectOrigin(button->frame(), CGPoint{348, 767});
    GADPositionViewInView(button, container, 2, insets);
    // Top left is (0, 47); adding the left 6 and the top 5 gives (6, 52). Nothing is left of the
    // first call's placement.
    expectOrigin(button->frame(), CGPoint{6, 52});
}

TEST_F(LayoutHelpers, PositioningAgainKeepsOnlyTheSecondCallsConstraints) {
    auto window = makeWindow(makeScene());
    auto container = window->rootViewController()->view();
    auto button = makeButton(container);
    auto unrelated = makeButton(container);
    // A neighbour in the same container: clearing the button's old constraints must not touch its
    // two.
    GADPositionCloseButtonWithoutInsets(unrelated, container, 3);
    GADPositionCloseButtonWithoutInsets(button, container, 0);
    GADPositionCloseButtonWithoutInsets(button, container, 6);
    auto constraints = constraintsOn(*container, button);
    ASSERT_EQ(constraints.size(), 2u);
    // The horizontal constraint comes before the vertical one, and both belong to position 6, the
    // bottom left.
    EXPECT_EQ(constraints[0]->firstAttribute(), NSLayoutAttribute::Left);
    EXPECT_EQ(constraints[1]->firstAttribute(), NSLayoutAttribute::Bottom);
    EXPECT_EQ(constraintsOn(*container, unrelated).size(), 2u);
    expectOrigin(button->frame(), CGPoint{0, 760});
    // Passes if the call with no view simply returns.
    GADPositionViewInView(nullptr, container, 0, UIEdgeInsets{});
}

TEST_F(LayoutHelpers, FillingAndPinningFollowTheSuperview) {
    auto window = makeWindow(makeScene());
    // A size unlike the window's, so that a view laid out against the window instead of its
    // superview would show.
    auto container = UIView::make(CGRect{{0, 0}, {300, 200}});
    window->addSubview(container);

    auto filler = UIView::make();
    container->addSubview(filler);
    GADFillSuperview(filler);
    // One constraint for each edge.
    EXPECT_EQ(constraintsOn(*container, filler).size(), 4u);
    container->layoutIfNeeded();
    const CGRect filled = filler->frame();
    EXPECT_DOUBLE_EQ(filled.origin.x, 0);
    EXPECT_DOUBLE_EQ(filled.origin.y, 0);
    EXPECT_DOUBLE_EQ(filled.size.width, 300);
    EXPECT_DOUBLE_EQ(filled.size.height, 200);

    auto pinned = UIView::make();
    container->addSubview(pinned);
    GADPinViewToSuperviewEdges(pinned, 10);
    // Ten points off each edge: 300 - 2 * 10 = 280 wide and 200 - 2 * 10 = 180 high.
    const CGRect inset = pinned->frame();
    EXPECT_DOUBLE_EQ(inset.origin.x, 10);
    EXPECT_DOUBLE_EQ(inset.origin.y, 10);
    EXPECT_DOUBLE_EQ(inset.size.width, 280);
    EXPECT_DOUBLE_EQ(inset.size.height, 180);

    // Without a superview only the autoresizing translation changes.
    auto loose = UIView::make();
    GADCenterViewInSuperview(loose);
    GADPinViewToSuperviewEdges(loose, 10);
    EXPECT_FALSE(loose->translatesAutoresizingMaskIntoConstraints());
    // With no superview to refer to, neither helper may leave a constraint on the view itself.
    EXPECT_TRUE(loose->constraints().empty());
}

}  // namespace

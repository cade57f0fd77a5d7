// What part of a view the user can see, at a phone's and a pad's window size.
#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "InfoPlistScope.h"
#include "ads/core/ui/GADVisibleRect.h"
#include "platform/ui/kit/UIScrollView.h"

namespace {

using namespace platform;

// Compares computed visible rectangles, field by field, with expected ones for an ad view placed
// in various view trees. place() builds the tree for a Tree value and returns the ad view; the
// table test runs it at two window sizes, and the later tests reuse the Plain tree while varying
// scene, application and window state. A view that cannot be seen is expected to give a rectangle
// of four zeros, so the origin matters as well as the size. The last test checks the frames of the
// scrolling ancestors.
void expectRect(const CGRect& actual, const CGRect& expected) {
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x);
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y);
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width);
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height);
}

class VisibleRect : public adstest::AdsUITest {};

// One ad view of 320 x 100 points placed in different trees of a full-screen window.
enum class Tree {
    Plain,            // directly in the window at (20, 40)
    PastRightEdge,    // at the right edge, 120 points of it past the window's edge
    ClippingScroll,   // in a clipping scroll view at y 100 (200 high) scrolled by 50: top half out
    NonClipping,      // the same, but the container does not clip
    ScrolledOut,      // in the clipping scroll view scrolled by 300: wholly out of it
    HiddenAncestor,   // in a hidden container
    HiddenItself,     // hidden view in the window
    NoWindow,         // in a container that is in no window
};

std::shared_ptr<UIView> place(Tree tree, const std::shared_ptr<UIWindow>& window) {
    const double width = window->bounds().size.width;
    auto ad = UIView::make(CGRect{{20, 40}, {320, 100}});
    switch (tree) {
        case Tree::Plain: window->addSubview(ad); break;
        case Tree::PastRightEdge:
            // The left edge is set from the window's width so that 200 points stay inside at
            // either size: x is 190 in a phone's 390 and 620 in a pad's 820.
            ad->setFrame(CGRect{{width - 200, 40}, {320, 100}});
            window->addSubview(ad);
            break;
        case Tree::ClippingScroll:
        case Tree::NonClipping:
        case Tree::ScrolledOut: {
            auto scroll = UIView::make<UIScrollView>(CGRect{{0, 100}, {width, 200}});
            scroll->setContentSize(CGSize{width, 1000});
            // Clipping is the one difference between NonClipping and ClippingScroll, so their
            // differing results come from it alone.
            scroll->setClipsToBounds(tree != Tree::NonClipping);
            // With the scroll view at y 100, an offset of 50 puts the ad at 50 to 150 in the
            // window, and clipping to 100 to 300 leaves 100 to 150. An offset of 300 puts it at
            // -200 to -100, outside both the scroll view and the window.
            scroll->setContentOffset(CGPoint{0, tree == Tree::ScrolledOut ? 300.0 : 50.0});
            ad->setFrame(CGRect{{20, 0}, {320, 100}});
            scroll->addSubview(ad);
            window->addSubview(scroll);
            break;
        }
        case Tree::HiddenAncestor: {
            auto container = UIView::make(window->bounds());
            // The hidden flag is on the container while the ad's own stays false, so the ancestors
            // have to be examined too.
            container->setHidden(true);
            container->addSubview(ad);
            window->addSubview(container);
            break;
        }
        case Tree::HiddenItself:
            ad->setHidden(true);
            window->addSubview(ad);
            break;
        case Tree::NoWindow: UIView::make(CGRect{{0, 0}, {400, 400}})->addSubview(ad); break;
    }
    return ad;
}

TEST_F(VisibleRect, TreesAtTwoWindowSizes) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        Tree tree;
        CGRect visible;       // window coordinates
        // For the clipped phone row, window y 100 to 150 is the ad's lower half, so the same area
        // is y 50 to 100 here.
        CGRect visibleInView; // the view's own coordinates
    };
    const Case cases[] = {
        // A phone: 390 x 844.
        {UIUserInterfaceIdiom::Phone, Tree::Plain, {{20, 40}, {320, 100}}, {{0, 0}, {320, 100}}},
        {UIUserInterfaceIdiom::Phone, Tree::PastRightEdge, {{190, 40}, {200, 100}}, {{0, 0}, {200, 100}}},
        {UIUserInterfaceIdiom::Phone, Tree::ClippingScroll, {{20, 100}, {320, 50}}, {{0, 50}, {320, 50}}},
        {UIUserInterfaceIdiom::Phone, Tree::NonClipping, {{20, 50}, {320, 100}}, {{0, 0}, {320, 100}}},
        {UIUserInterfaceIdiom::Phone, Tree::ScrolledOut, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        {UIUserInterfaceIdiom::Phone, Tree::HiddenAncestor, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        {UIUserInterfaceIdiom::Phone, Tree::HiddenItself, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        {UIUserInterfaceIdiom::Phone, Tree::NoWindow, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        // A pad: 820 x 1180.
        {UIUserInterfaceIdiom::Pad, Tree::Plain, {{20, 40}, {320, 100}}, {{0, 0}, {320, 100}}},
        {UIUserInterfaceIdiom::Pad, Tree::PastRightEdge, {{620, 40}, {200, 100}}, {{0, 0}, {200, 100}}},
        {UIUserInterfaceIdiom::Pad, Tree::ClippingScroll, {{20, 100}, {320, 50}}, {{0, 50}, {320, 50}}},
        {UIUserInterfaceIdiom::Pad, Tree::NonClipping, {{20, 50}, {320, 100}}, {{0, 0}, {320, 100}}},
        {UIUserInterfaceIdiom::Pad, Tree::HiddenAncestor, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        {UIUserInterfaceIdiom::Pad, Tree::HiddenItself, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
        {UIUserInterfaceIdiom::Pad, Tree::NoWindow, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "idiom " << static_cast<int>(c.idiom) << " tree " << static_cast<int>(c.tree));
        // Clears what the previous row left in the shared application. The idiom must be set after
        // this and before the window is made, as the expected window size depends on it.
        UIApplication::sharedApplication()->reset();
        setIdiom(c.idiom);
        auto window = makeWindow(makeScene());
        auto ad = place(c.tree, window);
        expectRect(GADVisibleRectOfView(ad, GADApplicationStateRule::Respect), c.visible);
        // Despite its name, this function answers in the view's own coordinates: the ad past the
        // right edge gives x 0 and width 200, not x 190.
        expectRect(GADVisibleRectInWindow(ad), c.visibleInView);
    }
}

TEST_F(VisibleRect, InactiveApplicationShowsNothingUnlessItsStateIsIgnored) {
    auto scene = makeScene();
    auto window = makeWindow(scene);
    auto ad = place(Tree::Plain, window);
    scene->setActivationState(UISceneActivationState::ForegroundInactive);
    // The application's state is derived from its scenes. The assertion stops the test if the
    // change of scene did not reach it, since the zero results below would then prove nothing.
    ASSERT_NE(UIApplication::sharedApplication()->applicationState(), UIApplicationState::Active);
    expectRect(GADVisibleRectOfView(ad, GADApplicationStateRule::Respect), CGRectZero);
    // This form takes no rule and behaves as with Respect.
    expectRect(GADVisibleRectInWindow(ad), CGRectZero);
    // Geometry is untouched by the inactive state: ignoring it gives the full rectangle of the
    // Plain tree.
    expectRect(GADVisibleRectOfView(ad, GADApplicationStateRule::Ignore), CGRect{{20, 40}, {320, 100}});
}

TEST_F(VisibleRect, BackgroundSceneCountsOnlyWithoutMultipleSceneSupport) {
    auto scene = makeScene(UISceneActivationState::Background);
    auto window = makeWindow(scene);
    auto ad = place(Tree::Plain, window);
    // Without support for multiple scenes the scene's own state is not considered, so a background
    // scene still counts when the application's state is ignored.
    expectRect(GADVisibleRectOfView(ad, GADApplicationStateRule::Ignore), CGRect{{20, 40}, {320, 100}});
    // The manifest entry applies while this object lives, so the checks that depend on it stay
    // inside its scope.
    platform::testing::InfoPlistScope info(
        R"({"UIApplicationSceneManifest": {"UIApplicationSupportsMultipleScenes": true}})");
    ASSERT_TRUE(UIApplication::sharedApplication()->supportsMultipleScenes());
    expectRect(GADVisibleRectOfView(ad, GADApplicationStateRule::Ignore), CGRectZero);
    // The scene does not have to be active; being in the foreground is enough for its views to
    // count again.
    scene->setActivationState(UISceneActivationState::ForegroundInactive);
    expectRect(GADVisibleRectOfView(ad, GADApplicationStateRule::Ignore), CGRect{{20, 40}, {320, 100}});
}

TEST_F(VisibleRect, WindowMustBeShownAndInAScene) {
    auto window = makeWindow(makeScene());
    auto ad = place(Tree::Plain, window);
    window->setHidden(true);
    expectRect(GADVisibleRectOfView(ad, GADApplicationStateRule::Respect), CGRectZero);

    auto sceneless = std::make_shared<UIWindow>(CGRect{{0, 0}, {390, 844}});
    // Shown explicitly and given a phone's size, so that the missing scene is the one reason left
    // for an empty result.
    sceneless->setHidden(false);
    auto other = place(Tree::Plain, sceneless);
    expectRect(GADVisibleRectOfView(other, GADApplicationStateRule::Respect), CGRectZero);
}

TEST_F(VisibleRect, ScrollingAncestorsNearestFirstInWindowCoordinates) {
    auto window = makeWindow(makeScene());
    auto outer = UIView::make<UIScrollView>(CGRect{{0, 100}, {390, 600}});
    outer->setContentSize(CGSize{390, 2000});
    outer->setContentOffset(CGPoint{0, 30});
    // A plain view between the two scroll views: it shifts the inner one but must not get an entry
    // of its own.
    auto plain = UIView::make(CGRect{{10, 200}, {370, 300}});
    auto inner = UIView::make<UIScrollView>(CGRect{{5, 10}, {300, 200}});
    auto ad = UIView::make(CGRect{{0, 0}, {320, 50}});
    window->addSubview(outer);
    outer->addSubview(plain);
    plain->addSubview(inner);
    inner->addSubview(ad);
    const auto frames = GADSuperviewFrames(ad);
    // An assertion and not an expectation, because the elements are indexed right after it.
    ASSERT_EQ(frames.size(), 2u);
    // inner: 100 - 30 + 200 + 10 = 280 down, 10 + 5 = 15 across.
    expectRect(frames[0], CGRect{{15, 280}, {300, 200}});
    // A scroll view's offset moves its content and not itself, so the outer frame keeps y 100
    // although it is scrolled by 30.
    expectRect(frames[1], CGRect{{0, 100}, {390, 600}});
    EXPECT_TRUE(GADSuperviewFrames(plain).size() == 1u);
}

}  // namespace

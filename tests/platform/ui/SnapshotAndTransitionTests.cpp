/*
 * Renders layer trees into bitmaps and compares single pixels, then checks view snapshots and the
 * cross-dissolve transition. The rendering tests build bare layers with layerWith and call the
 * renderer at a chosen scale. The snapshot test reads a bitmap back from the contents of the
 * snapshot's layer, and the transition test looks at the animation left on the layer before moving
 * the clock past its end.
 */
#include <vector>

#include "UITestSupport.h"
#include "platform/ui/animation/CALayerRenderer.h"

namespace platform::testing {
namespace {

// With nullopt the layer has no fill, so pixels that nothing else covers come out clear.
std::shared_ptr<CALayer> layerWith(CGRect frame, std::optional<CGColor> background) {
    auto layer = CALayer::layer();
    layer->setFrame(frame);
    layer->setBackgroundColor(background);
    return layer;
}

constexpr CGPixel kClear{0, 0, 0, 0}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kBlack{0, 0, 0, 255}, kYellow{255, 255, 0, 255};

TEST(LayerRendering, BackgroundsBlendByOpacityBackToFront) {
    auto root = layerWith({{0, 0}, {4, 4}}, CGColor{1, 0, 0, 1});
    // The child covers pixels 1 and 2 in both directions. Blue at half opacity over red gives 255
    // x 0.5 = 127.5 in both channels, rounded to 128, while the opaque root keeps alpha at 255.
    auto child = layerWith({{1, 1}, {2, 2}}, CGColor{0, 0, 1, 1});
    child->setOpacity(0.5);
    root->addSublayer(child);
    // Lies over pixel (0, 0), which would turn green if hidden layers were drawn.
    auto hidden = layerWith({{0, 0}, {1, 1}}, CGColor{0, 1, 0, 1});
    hidden->setHidden(true);
    root->addSublayer(hidden);

    auto image = CALayerRenderInImage(*root, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 4u);
    EXPECT_EQ(image->pixel(0, 0), kRed);
    EXPECT_EQ(image->pixel(1, 1), (CGPixel{128, 0, 128, 255}));
    EXPECT_EQ(image->pixel(2, 2), (CGPixel{128, 0, 128, 255}));
    EXPECT_EQ(image->pixel(3, 3), kRed);

    // At two pixels to a point the child starts at pixel 2, so (1, 1) now belongs to the root.
    auto doubled = CALayerRenderInImage(*root, 2);
    ASSERT_NE(doubled, nullptr);
    EXPECT_EQ(doubled->width(), 8u);
    EXPECT_EQ(doubled->pixel(1, 1), kRed);
    EXPECT_EQ(doubled->pixel(2, 2), (CGPixel{128, 0, 128, 255}));

    // A width of zero and a bitmap of 25 million pixels both give null, so callers have to check
    // the result.
    EXPECT_EQ(CALayerRenderInImage(*layerWith({{0, 0}, {0, 5}}, CGColor{1, 0, 0, 1}), 1), nullptr);
    EXPECT_EQ(CALayerRenderInImage(*layerWith({{0, 0}, {5000, 5000}}, CGColor{1, 0, 0, 1}), 1), nullptr);
}

TEST(LayerRendering, BordersCornersContentsAndClipping) {
    auto bordered = layerWith({{0, 0}, {6, 6}}, CGColor::white());
    // No border colour is set, so the black pixels below also check the default. The border lies
    // inside the bounds: pixel 0 is border and pixel 1 is background.
    bordered->setBorderWidth(1);
    auto image = CALayerRenderInImage(*bordered, 1);
    EXPECT_EQ(image->pixel(0, 0), kBlack);
    EXPECT_EQ(image->pixel(5, 3), kBlack);
    EXPECT_EQ(image->pixel(1, 1), kWhite);

    auto rounded = layerWith({{0, 0}, {10, 10}}, CGColor{0, 0, 1, 1});
    // A radius of half the side makes a circle. The centre of pixel (0, 0) lies about 6.4 from the
    // middle, outside the radius of 5; that of (5, 0) lies about 4.5 away, inside it.
    rounded->setCornerRadius(5);
    image = CALayerRenderInImage(*rounded, 1);
    EXPECT_EQ(image->pixel(0, 0), kClear);
    EXPECT_EQ(image->pixel(9, 9), kClear);
    EXPECT_EQ(image->pixel(5, 5), kBlue);
    EXPECT_EQ(image->pixel(5, 0), kBlue);

    // Contents stretch over the bounds: a 2 x 1 bitmap over 4 x 2 points.
    auto pictured = layerWith({{0, 0}, {4, 2}}, std::nullopt);
    pictured->setContents(CGImage::make(2, 1, {255, 0, 0, 255, 0, 0, 255, 255}));
    image = CALayerRenderInImage(*pictured, 1);
    EXPECT_EQ(image->pixel(0, 0), kRed);
    EXPECT_EQ(image->pixel(1, 1), kRed);
    EXPECT_EQ(image->pixel(2, 0), kBlue);
    EXPECT_EQ(image->pixel(3, 1), kBlue);

    auto root = layerWith({{0, 0}, {4, 4}}, std::nullopt);
    auto clipper = layerWith({{0, 0}, {2, 2}}, std::nullopt);
    // Reaches from 1 to 5, past the 2 x 2 clipper, so pixel (3, 3) shows it until masking is
    // turned on.
    clipper->addSublayer(layerWith({{1, 1}, {4, 4}}, CGColor{1, 1, 0, 1}));
    root->addSublayer(clipper);
    image = CALayerRenderInImage(*root, 1);
    EXPECT_EQ(image->pixel(3, 3), kYellow);
    clipper->setMasksToBounds(true);
    image = CALayerRenderInImage(*root, 1);
    EXPECT_EQ(image->pixel(1, 1), kYellow);
    EXPECT_EQ(image->pixel(3, 3), kClear);
}

using ViewSnapshotTest = UITest;

TEST_F(ViewSnapshotTest, SnapshotViewShowsTheViewAtTheScreenScale) {
    UIScreen::mainScreen()->setScale(2);
    auto view = std::make_shared<UIView>(CGRect{{50, 60}, {3, 2}});
    view->setBackgroundColor(UIColor::white());
    // Takes the last of three points of width, which is pixel columns 4 and 5 at scale 2.
    view->addSubview(std::make_shared<UIView>(CGRect{{2, 0}, {1, 2}}));
    view->subviews()[0]->setBackgroundColor(UIColor::colorWithRGBA(1, 0, 0));

    auto snapshot = view->snapshotViewAfterScreenUpdates(false);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->frame().origin.x, 0);
    EXPECT_EQ(snapshot->frame().size.width, 3);
    EXPECT_EQ(snapshot->frame().size.height, 2);
    EXPECT_EQ(snapshot->layer()->contentsScale(), 2);
    const auto& pixels = snapshot->layer()->contents();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width(), 6u);
    EXPECT_EQ(pixels->height(), 4u);
    EXPECT_EQ(pixels->pixel(0, 0), kWhite);
    EXPECT_EQ(pixels->pixel(5, 3), kRed);

    // Later changes to the view do not reach the snapshot.
    view->setBackgroundColor(UIColor::black());
    EXPECT_EQ(snapshot->layer()->contents()->pixel(0, 0), kWhite);

    EXPECT_EQ(UIView::make()->snapshotViewAfterScreenUpdates(false), nullptr);
}

TEST_F(ViewSnapshotTest, TransitionShowsTheChangeOverItsDurationThenCompletes) {
    auto window = makeWindow();
    auto button = std::make_shared<UIView>(CGRect{{0, 0}, {30, 30}});
    button->setAlpha(0);
    window->addSubview(button);
    pump();

    bool finished = false;
    UIView::transitionWithView(button, 0.5, UIViewAnimationOptionTransitionCrossDissolve,
                               [&] { button->setAlpha(1); }, [&](bool done) { finished = done; });
    // The new alpha holds at once. The fade exists only as the animation under "transition", and
    // the change made in the block adds no "opacity" animation of its own.
    EXPECT_EQ(button->alpha(), 1);
    EXPECT_EQ(button->layer()->animationForKey("opacity"), nullptr);
    auto fade = std::dynamic_pointer_cast<CABasicAnimation>(button->layer()->animationForKey("transition"));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->keyPath(), "opacity");
    EXPECT_EQ(std::get<double>(fade->fromValue()), 0);
    EXPECT_EQ(std::get<double>(fade->toValue()), 1);
    EXPECT_EQ(fade->duration(), 0.5);

    // 0.4 s is short of the 0.5 s duration; the next step brings the total to 0.6 s, past it.
    advance(0.4);
    EXPECT_FALSE(finished);
    advance(0.2);
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace platform::testing

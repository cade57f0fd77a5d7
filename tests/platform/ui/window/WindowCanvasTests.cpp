// The window's picture as pixels: what each kind of layer and view paints, at known points.
#include <cmath>
#include <functional>
#include <optional>

#include "CanvasTestSupport.h"
#include "platform/ui/animation/CAGradientLayer.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIPatternView.h"
#include "platform/ui/window/WindowCanvas.h"

namespace platform::testing {
namespace {

// The point to look at is in image pixels, not window points, so at scale 2 a case has to double
// its coordinates.
struct Expected {
    const char* what;
    int x, y;
    CGPixel pixel;
};

class WindowCanvasTest : public CanvasTest {
protected:
    // Each colour channel may be off by the tolerance, which leaves room for rounding in blends,
    // but alpha has to be exactly 255: the finished picture is opaque wherever it is checked.
    // Points must lie inside the image, as the casts to size_t would turn a negative one into a
    // huge index.
    static void expectPixels(const CGImage& image, const std::vector<Expected>& cases, int tolerance = 2) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const CGPixel p = image.pixel(size_t(c.x), size_t(c.y));
            EXPECT_NEAR(p.red, c.pixel.red, tolerance);
            EXPECT_NEAR(p.green, c.pixel.green, tolerance);
            EXPECT_NEAR(p.blue, c.pixel.blue, tolerance);
            EXPECT_EQ(p.alpha, 255);
        }
    }
    // Pixels darker than mid-grey inside [x0, x1) x [y0, y1).
    static int darkPixels(const CGImage& image, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const CGPixel p = image.pixel(size_t(x), size_t(y));
                // The sum 384 is three times 128. Pure red adds up to 255 and so counts as dark
                // too, which is why this count suits black text on white and coloured text needs a
                // count of its own.
                if (p.red + p.green + p.blue < 384) ++n;
            }
        return n;
    }

};

const CGPixel kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

TEST_F(WindowCanvasTest, LayersPaintBackgroundsCornersBordersOpacityClippingAndTransforms) {
    // The corner's arc is centred on (30, 30) with radius 20. The point (12, 12) is about 25 away
    // from it, so it lies outside the arc and stays white, though it is inside the frame. The
    // border fills the outer 4 points, y 10 to 14 at the top.
    auto rounded = addView({{10, 10}, {100, 100}}, UIColor::colorWithRGBA(1, 0, 0));
    rounded->layer()->setCornerRadius(20);
    rounded->layer()->setBorderWidth(4);
    rounded->layer()->setBorderColor({0, 0, 1, 1});
    // Half of green over white leaves red and blue at half of 255, rounded to 128, while green
    // stays full.
    addView({{200, 10}, {100, 100}}, UIColor::colorWithRGBA(0, 1, 0))->setAlpha(0.5);
    addView({{10, 200}, {50, 50}}, UIColor::colorWithWhite(0))->setHidden(true);
    // The child reaches from 200 to 300 but its parent ends at 250, so (225, 225) is black and
    // (275, 275) is cut away.
    auto clipping = addView({{200, 200}, {50, 50}}, std::nullopt);
    clipping->setClipsToBounds(true);
    addView({{0, 0}, {100, 100}}, UIColor::colorWithWhite(0), clipping);
    // The same arrangement without clipping: the parent ends at x 60 and y 350, and the child
    // still paints at (85, 375).
    auto open = addView({{10, 300}, {50, 50}}, std::nullopt);
    addView({{0, 0}, {100, 100}}, UIColor::colorWithWhite(0), open);
    // A 100 x 20 bar centred at (150, 510), turned upright: 20 x 100.
    auto turned = addView({{100, 500}, {100, 20}}, UIColor::colorWithWhite(0));
    // A quarter turn about the view's centre. The bar then covers x 140 to 160 and y 460 to 560,
    // so (150, 470) becomes black and (110, 510), once inside it, turns white.
    turned->setTransform({0, 1, -1, 0, 0, 0});

    const auto image = paint();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 390u);
    EXPECT_EQ(image->height(), 844u);
    expectPixels(*image, {
                             {"inside the rounded view", 60, 60, kRed},
                             {"its cut corner", 12, 12, kWhite},
                             {"its border", 60, 12, kBlue},
                             {"half-transparent green over white", 250, 60, {128, 255, 128, 255}},
                             {"a hidden view", 35, 225, kWhite},
                             {"a subview inside its clipping parent", 225, 225, kBlack},
                             {"a subview past its clipping parent", 275, 275, kWhite},
                             {"a subview past a parent that does not clip", 85, 375, kBlack},
                             {"the turned bar, above its old top", 150, 470, kBlack},
                             {"the turned bar's old left end", 110, 510, kWhite},
                         });
}

TEST_F(WindowCanvasTest, PaintsAtTheScaleAsked) {
    addView({{10, 10}, {10, 10}}, UIColor::colorWithRGBA(1, 0, 0));
    const auto image = paint(2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 780u);
    EXPECT_EQ(image->height(), 1688u);
    // The view covers points 10 to 20, which are pixels 20 to 39 at scale 2.
    expectPixels(*image, {{"the view's last pixel", 39, 39, kRed}, {"just past it", 41, 41, kWhite}});
}

TEST_F(WindowCanvasTest, ImagesFollowTheirContentMode) {
    // 20 x 10 pixels: red on the left half, blue on the right.
    std::vector<uint8_t> rgba;
    // Rows are written top to bottom with four bytes a pixel in the order red, green, blue, alpha.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            rgba.insert(rgba.end(), {uint8_t(x < 10 ? 255 : 0), 0, uint8_t(x < 10 ? 0 : 255), 255});
    const auto pixels = CGImage::make(20, 10, rgba);
    struct Case {
        UIViewContentMode mode;
        std::vector<Expected> expected;
    };
    // Aspect fit enlarges the picture 5 times to 100 x 50, leaving white above y 25 and below y
    // 75. Aspect fill enlarges it 10 times to 200 x 100, centred, so the colours still meet at x
    // 50. Center keeps 20 x 10, covering x 40 to 60 and y 45 to 55.
    const Case cases[] = {
        {UIViewContentMode::ScaleToFill, {{"left top", 25, 5, kRed}, {"right bottom", 75, 95, kBlue}}},
        {UIViewContentMode::ScaleAspectFit,
         {{"above the picture", 50, 10, kWhite}, {"left middle", 25, 50, kRed}, {"right middle", 75, 50, kBlue}}},
        {UIViewContentMode::ScaleAspectFill, {{"left top", 5, 5, kRed}, {"right bottom", 95, 95, kBlue}}},
        {UIViewContentMode::Center,
         {{"left of the middle", 43, 50, kRed}, {"right of it", 56, 50, kBlue}, {"beside the picture", 35, 50, kWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto view = std::make_shared<UIImageView>(UIImage::imageWithCGImage(pixels));
        view->setFrame({{0, 0}, {100, 100}});
        // Under aspect fill the picture is 200 wide in a frame of 100, so it would run 50 past
        // each side without clipping.
        view->setClipsToBounds(true);
        view->setContentMode(c.mode);
        root_->addSubview(view);
        const auto image = paint();
        ASSERT_TRUE(image);
        expectPixels(*image, c.expected);
        view->removeFromSuperview();
    }
}

TEST_F(WindowCanvasTest, TemplateImagesShowTheirShapeInTheTintColour) {
    // 20 x 10 pixels: opaque red on the left half, transparent on the right.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) rgba.insert(rgba.end(), {255, 0, 0, uint8_t(x < 10 ? 255 : 0)});
    const auto picture = UIImage::imageWithCGImage(CGImage::make(20, 10, rgba));
    // As a template the picture gives only its alpha: the opaque half takes the tint and its own
    // red must not appear. The mode belongs to the image made here, and the original picture is
    // used again below as a plain one.
    auto view = std::make_shared<UIImageView>(picture->imageWithRenderingMode(UIImageRenderingMode::AlwaysTemplate));
    view->setFrame({{0, 0}, {100, 100}});
    view->setTintColor(UIColor::colorWithRGBA(0, 0, 1));
    root_->addSubview(view);
    auto image = paint();
    ASSERT_TRUE(image);
    expectPixels(*image, {{"the shape", 25, 50, kBlue}, {"beside it", 75, 50, kWhite}});

    // A new tint repaints the shape.
    view->setTintColor(UIColor::colorWithWhite(0));
    // Only the tint has changed since the last paint, so a shape coloured for the earlier tint
    // must not be shown again.
    image = paint();
    ASSERT_TRUE(image);
    expectPixels(*image, {{"the shape", 25, 50, kBlack}, {"beside it", 75, 50, kWhite}});

    // The picture itself shows its own colours.
    view->setImage(picture);
    // The view's tint is still black at this point, so red shows that the tint is left out for an
    // image that is not a template.
    image = paint();
    ASSERT_TRUE(image);
    expectPixels(*image, {{"the picture", 25, 50, kRed}, {"beside it", 75, 50, kWhite}});
}

TEST_F(WindowCanvasTest, AButtonShowsItsPictureInItsMiddle) {
    // 20 x 10 pixels at scale 2 (10 x 5 points): red on the left half, blue on the right.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            rgba.insert(rgba.end(), {uint8_t(x < 10 ? 255 : 0), 0, uint8_t(x < 10 ? 0 : 255), 255});
    const auto picture = UIImage::imageWithCGImage(CGImage::make(20, 10, rgba), 2);
    struct Case {
        const char* what;
        CGRect frame;
        std::vector<Expected> expected;
    };
    // At its size the picture is centred in 50 x 50, covering x 20 to 30 and y 22.5 to 27.5; it is
    // not enlarged to fill the button. A button 6 wide shrinks it by 0.6 to 6 x 3, covering y 23.5
    // to 26.5, so the proportions are kept.
    const Case cases[] = {
        {"at its size",
         {{0, 0}, {50, 50}},
         {{"left of the middle", 22, 25, kRed}, {"right of it", 27, 25, kBlue}, {"beside the picture", 18, 25, kWhite},
          {"above it", 25, 21, kWhite}}},
        {"made smaller to fit", {{0, 0}, {6, 50}}, {{"left", 1, 25, kRed}, {"right", 4, 25, kBlue}, {"above", 3, 22, kWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto button = UIView::make<UIButton>(UIButtonType::Custom, c.frame);
        button->setImage(picture, UIControlStateNormal);
        root_->addSubview(button);
        const auto image = paint();
        ASSERT_TRUE(image);
        expectPixels(*image, c.expected);
        button->removeFromSuperview();
    }
}

TEST_F(WindowCanvasTest, APatternViewRepeatsItsImageAtItsOwnSize) {
    // 20 x 10 pixels at scale 2, so 10 x 5 points: red on the left half, blue on the right.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            rgba.insert(rgba.end(), {uint8_t(x < 10 ? 255 : 0), 0, uint8_t(x < 10 ? 0 : 255), 255});
    auto view = std::make_shared<UIPatternView>(UIImage::imageWithCGImage(CGImage::make(20, 10, rgba), 2));
    // The copies start at the view's own corner, not the window's, and ten fit each way. The point
    // (27, 17) is 17 along and 7 down from that corner: 7 into the second copy, its blue half, in
    // the second row. The point (103, 57) is 93 along, 3 into the last copy, so it is red.
    view->setFrame({{10, 10}, {100, 50}});
    root_->addSubview(view);
    const auto image = paint();
    ASSERT_TRUE(image);
    expectPixels(*image, {{"first copy, left", 12, 12, kRed},
                          {"first copy, right", 17, 12, kBlue},
                          {"second copy along", 22, 12, kRed},
                          {"second row", 27, 17, kBlue},
                          {"last copy", 103, 57, kRed},
                          {"right of the view", 112, 12, kWhite},
                          {"below the view", 12, 62, kWhite}});
}

TEST_F(WindowCanvasTest, FadedImagesShowWhatLiesUnderThem) {
    // 20 x 10 red pixels.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 20 * 10; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
    const auto red = UIImage::imageWithCGImage(CGImage::make(20, 10, rgba));
    struct Case {
        const char* what;
        std::function<std::shared_ptr<UIView>()> make;  // a 100 x 100 view at 0.6
        std::optional<UIColor> under;
        std::vector<Expected> expected;
    };
    // At 0.6 a full channel over black gives 153, and an empty one over white gives 0.4 of 255, or
    // 102. In the last case the image and the blue behind it have to be joined first and faded
    // once as a whole. Fading each by itself would let blue show through the red and give about
    // (194, 41, 102) instead of (255, 102, 102).
    const Case cases[] = {
        {"an image view over black",
         [&] { return std::make_shared<UIImageView>(red); },
         UIColor::colorWithWhite(0),
         {{"the image", 50, 50, {153, 0, 0, 255}}}},
        {"a layer's contents over white",
         [&] {
             auto view = UIView::make(CGRect{{0, 0}, {100, 100}});
             view->layer()->setContents(red->cgImage());
             return view;
         },
         std::nullopt,
         {{"the image", 50, 50, {255, 102, 102, 255}}}},
        {"an image fitted over its view's own blue, over white",
         [&] {
             auto view = std::make_shared<UIImageView>(red);
             view->setContentMode(UIViewContentMode::ScaleAspectFit);
             view->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 1));
             return view;
         },
         std::nullopt,
         {{"the image", 50, 50, {255, 102, 102, 255}}, {"the blue above it", 50, 10, {102, 102, 255, 255}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a colour this view paints nothing, and the window's white is what lies under the
        // image.
        auto under = addView({{0, 0}, {100, 100}}, c.under);
        auto view = c.make();
        // The frame and the alpha are set here for each case, so the make functions need only
        // supply the content.
        view->setFrame({{0, 0}, {100, 100}});
        view->setAlpha(0.6);
        under->addSubview(view);
        const auto image = paint();
        ASSERT_TRUE(image);
        expectPixels(*image, c.expected);
        // This takes the faded view away as well, since it is a subview of the one removed.
        under->removeFromSuperview();
    }
}

TEST_F(WindowCanvasTest, AScaledImagePaintedAgainShowsTheSamePixels) {
    // 20 x 10 pixels: red on the left half, blue on the right; shown 100 x 100 at 1 and 2 pixels
    // a point, wholly and faded. Its part under a cover is painted again as the cover goes.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            rgba.insert(rgba.end(), {uint8_t(x < 10 ? 255 : 0), 0, uint8_t(x < 10 ? 0 : 255), 255});
    const auto pixels = UIImage::imageWithCGImage(CGImage::make(20, 10, rgba));
    struct Case {
        double alpha, scale;
        CGPixel left, right;
    };
    const Case cases[] = {
        {1, 1, kRed, kBlue},
        {0.6, 1, {255, 102, 102, 255}, {102, 102, 255, 255}},
        {1, 2, kRed, kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha << ", scale " << c.scale);
        auto view = std::make_shared<UIImageView>(pixels);
        view->setFrame({{10, 10}, {100, 100}});
        view->setAlpha(c.alpha);
        root_->addSubview(view);
        // The cover spans 40 to 80 both ways and the picture's colours meet at x 60, so the points
        // at 45 and 75 test one colour each in the uncovered part.
        auto cover = addView({{40, 40}, {40, 40}}, UIColor::colorWithWhite(0));
        // Repeating the round brings out errors that add up. If the faded image were blended over
        // its own earlier pixels and not over fresh white, its green and blue would fall from 102
        // to about 41 the next time.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            cover->setHidden(false);
            // The picture from this paint is not looked at; it is made so that the cover is really
            // drawn and the next paint has to restore what was beneath it.
            paint(c.scale);
            cover->setHidden(true);
            const auto image = paint(c.scale);
            ASSERT_TRUE(image);
            // Turns points into pixels for the checks below, which works because the scales used
            // are whole numbers.
            const int at = int(c.scale);
            // The cover's first pixel is checked as well because it lies on the edge of the
            // repainted part, where the image is scaled from a start inside it and not from its
            // own corner.
            expectPixels(*image, {{"left under the cover", 45 * at, 60 * at, c.left},
                                  {"right under the cover", 75 * at, 60 * at, c.right},
                                  {"the cover's first pixel", 40 * at, 40 * at, c.left}});
        }
        view->removeFromSuperview();
        cover->removeFromSuperview();
    }
}

TEST_F(WindowCanvasTest, FilledCircleSymbolsAreDiscsWithTheirMarkCutOut) {
    struct Case {
        const char* symbol;
        // White at the mark means the symbol leaves no ink there and the window's own white is
        // seen.
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"play.circle.fill",
         {{"disc left of the mark", 10, 40, kRed}, {"inside the triangle", 40, 40, kWhite}, {"outside the disc", 3, 3, kWhite}}},
        {"pause.circle.fill",
         {{"between the bars", 40, 40, kRed}, {"inside the left bar", 32, 40, kWhite}, {"inside the right bar", 48, 40, kWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        auto view = std::make_shared<UIImageView>(UIImage::systemImageNamed(c.symbol));
        view->setFrame({{0, 0}, {80, 80}});
        // No rendering mode is asked for, yet red is expected: a system symbol takes the view's
        // tint without being made a template first.
        view->setTintColor(UIColor::colorWithRGBA(1, 0, 0));
        root_->addSubview(view);
        const auto image = paint();
        ASSERT_TRUE(image);
        expectPixels(*image, c.expected);
        view->removeFromSuperview();
    }
}

TEST_F(WindowCanvasTest, LabelTextIsDrawnInsideItsFrameAsAligned) {
    struct Case {
        NSTextAlignment alignment;
        bool inLeftHalf, inRightHalf;
    };
    // The frame runs from x 20 to 320, so its halves meet at 170. The short word has to sit in one
    // half and leave the other nearly empty.
    const Case cases[] = {{NSTextAlignment::Left, true, false}, {NSTextAlignment::Right, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.alignment));
        auto label = std::make_shared<UILabel>(CGRect{{20, 100}, {300, 40}});
        label->setText("Hello");
        label->setFont(UIFont::systemFontOfSize(20));
        label->setTextAlignment(c.alignment);
        root_->addSubview(label);
        const auto image = paint();
        ASSERT_TRUE(image);
        // Compares two yes-or-no answers, so the same line requires more than 20 dark pixels in
        // the half that holds the text and at most 20 in the other.
        EXPECT_EQ(darkPixels(*image, 20, 100, 170, 140) > 20, c.inLeftHalf);
        EXPECT_EQ(darkPixels(*image, 170, 100, 320, 140) > 20, c.inRightHalf);
        // The strips of 40 pixels above and below have to be wholly free of ink, so text that
        // spills out of the frame fails.
        EXPECT_EQ(darkPixels(*image, 0, 60, 390, 100), 0) << "above the frame";
        EXPECT_EQ(darkPixels(*image, 0, 140, 390, 180), 0) << "below the frame";
        label->removeFromSuperview();
    }
}

TEST_F(WindowCanvasTest, LabelsShowTheLinesTheirLimitHolds) {
    // Two lines of 20-point text (24 points each) in the middle of a 200-point-tall frame.
    auto label = std::make_shared<UILabel>(CGRect{{20, 100}, {150, 200}});
    label->setText("one two three four five six seven eight nine ten eleven twelve");
    label->setFont(UIFont::systemFontOfSize(20));
    label->setNumberOfLines(2);
    root_->addSubview(label);
    const auto image = paint();
    ASSERT_TRUE(image);
    // Two lines make 48 points, and centred between 100 and 300 they cover 176 to 224, meeting at
    // 200. The checks for empty space stop at 170 and start again at 230, which leaves 6 pixels of
    // leeway on each side.
    EXPECT_EQ(darkPixels(*image, 0, 100, 390, 170), 0) << "above the two lines";
    EXPECT_GT(darkPixels(*image, 20, 176, 170, 200), 20) << "the first line";
    EXPECT_GT(darkPixels(*image, 20, 200, 170, 224), 20) << "the second line";
    EXPECT_EQ(darkPixels(*image, 0, 230, 390, 300), 0) << "below them";
    EXPECT_EQ(darkPixels(*image, 170, 100, 390, 300), 0) << "right of the frame";
}

TEST_F(WindowCanvasTest, ALabelSizedToFitItsTextShowsItOnOneLine) {
    auto label = std::make_shared<UILabel>();
    label->setText("Sonvale Test Radio");
    label->setFont(UIFont::boldSystemFontOfSize(24));
    // Zero means no limit on lines, so the label is free to wrap, and a single line can come only
    // from a measured width that holds the whole text.
    label->setNumberOfLines(0);
    const CGSize fit = label->sizeThatFits({390, 844});
    // The measured size is used as it is, fractions included. Drawing has to agree with measuring:
    // if it needed even slightly more width, the last word would move to a second line.
    label->setFrame({{20, 100}, fit});
    root_->addSubview(label);
    const auto image = paint();
    ASSERT_TRUE(image);
    // Rounding up counts a partly covered last row as part of the frame, so the check below it
    // starts at the first row wholly outside.
    const int bottom = int(std::ceil(100 + fit.height));
    EXPECT_GT(darkPixels(*image, 20, 100, 20 + int(fit.width), bottom), 100);
    EXPECT_EQ(darkPixels(*image, 0, 60, 390, 100), 0) << "above the frame";
    EXPECT_EQ(darkPixels(*image, 0, bottom, 390, bottom + 40), 0) << "below the frame";
    // The cast drops the fraction of the width, and starting at 21 in place of 20 skips the column
    // the frame may cover in part.
    EXPECT_EQ(darkPixels(*image, 21 + int(fit.width), 100, 390, bottom), 0) << "right of the frame";
}

// A named face is drawn in its own family at the weight its name says: the demibold face of a
// family inks more than its book face, and a serif face differs from the system's sans face.
TEST_F(WindowCanvasTest, NamedFacesAreDrawnInTheirFamilyAtTheirWeight) {
    // Draws the same words in the given font and counts the dark pixels. The label is removed
    // before returning, so each font is measured without the last one's text, and a paint that
    // fails gives -1, which no real count can be.
    const auto inked = [&](const UIFont& font) {
        auto label = std::make_shared<UILabel>(CGRect{{20, 100}, {350, 60}});
        label->setText("Sonvale Radio");
        label->setFont(font);
        root_->addSubview(label);
        const auto image = paint();
        label->removeFromSuperview();
        return image ? darkPixels(*image, 20, 100, 370, 160) : -1;
    };
    const auto book = UIFont::fontWithName("URW Gothic Book", 30);
    const auto demi = UIFont::fontWithName("URW Gothic Demi", 30);
    const auto serif = UIFont::fontWithName("DejaVu Serif", 30);
    // The three faces have to be found before they are used through the pointers, so the test
    // stops here if one is not available.
    ASSERT_TRUE(book && demi && serif);
    // The heavier face has to ink over a tenth more, in whole numbers: against 1000 dark pixels it
    // needs more than 1100. A small difference in shape alone is not enough.
    EXPECT_GT(inked(*demi), inked(*book) * 11 / 10);
    EXPECT_NE(inked(*serif), inked(UIFont::systemFontOfSize(30)));
}

TEST_F(WindowCanvasTest, LabelsUseTheirColour) {
    auto label = std::make_shared<UILabel>(CGRect{{20, 100}, {300, 60}});
    label->setText("WWWW");
    // Large bold letters have strokes wide enough to hold many pixels of full colour.
    label->setFont(UIFont::boldSystemFontOfSize(40));
    label->setTextColor(UIColor::colorWithRGBA(1, 0, 0));
    root_->addSubview(label);
    const auto image = paint();
    ASSERT_TRUE(image);
    int red = 0;
    for (int y = 100; y < 160; ++y)
        for (int x = 20; x < 320; ++x) {
            const CGPixel p = image->pixel(size_t(x), size_t(y));
            // Counts only nearly pure red. Pixels at the edges of letters are mixed with the white
            // behind them and fall outside these limits.
            if (p.red > 240 && p.green < 20 && p.blue < 20) ++red;
        }
    EXPECT_GT(red, 100);
}

TEST_F(WindowCanvasTest, GradientsAndMasks) {
    auto gradientView = addView({{0, 0}, {200, 50}}, std::nullopt);
    auto gradient = CAGradientLayer::layer();
    gradient->setFrame({{0, 0}, {200, 50}});
    gradient->setColors({{0, 0, 0, 1}, {1, 1, 1, 1}});
    // Start and end are fractions of the layer's size, so these two points run the gradient across
    // the middle from the left edge to the right.
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    gradientView->layer()->addSublayer(gradient);

    // Black, faded out from left to right by its mask: the white below shows through.
    auto faded = addView({{0, 100}, {200, 50}}, UIColor::colorWithWhite(0));
    auto mask = CAGradientLayer::layer();
    mask->setFrame({{0, 0}, {200, 50}});
    // Both colours are black and differ only in alpha, because a mask works through its alpha:
    // full on the left, none on the right. Halfway, black at 0.5 over white gives 128.
    mask->setColors({{0, 0, 0, 1}, {0, 0, 0, 0}});
    mask->setStartPoint({0, 0.5});
    mask->setEndPoint({1, 0.5});
    faded->layer()->setMask(mask);

    const auto image = paint();
    ASSERT_TRUE(image);
    // The tolerance is wider because a pixel is coloured for a place inside it, not for the
    // gradient's very end, so the first and last pixels may be slightly off pure black and white.
    expectPixels(*image,
                 {
                     {"the gradient's start", 0, 25, kBlack},
                     {"its middle", 100, 25, {128, 128, 128, 255}},
                     {"its end", 199, 25, kWhite},
                     {"the masked view's opaque end", 0, 125, kBlack},
                     {"its half-faded middle", 100, 125, {128, 128, 128, 255}},
                     {"its faded end", 199, 125, kWhite},
                 },
                 4);
}

TEST_F(WindowCanvasTest, NothingToPaintForAnEmptyWindow) {
    // With no width or height there are no pixels to hold, so paint has to report false and
    // snapshot has to be empty rather than give an image of size zero.
    window_->setFrame({{0, 0}, {0, 0}});
    pump();
    EXPECT_FALSE(canvas_.paint(*window_, 1));
    EXPECT_FALSE(canvas_.snapshot());
}

}  // namespace
}  // namespace platform::testing

// Replicated layers, blurred shadows and blurred trees in the window's picture, at known points.
#include <functional>
#include <string>
#include <vector>

#include "CanvasTestSupport.h"
#include "platform/ui/animation/CAReplicatorLayer.h"
#include "platform/ui/kit/UIImageView.h"

namespace platform::testing {
namespace {

class WindowCanvasEffectsTest : public CanvasTest {
protected:
    // The darkness of a grey pixel: 0 white, 255 black.
    static int darkness(const CGImage& image, size_t x, size_t y) { return 255 - image.pixel(x, y).red; }

    struct Falloff {
        const char* what;
        double radius;
        // Darkness of the pixels left of the box's edge whose centres are 0.5, 3.5 and 19.5
        // points from it: 255 times the normal tail beyond d / sigma, for the Gaussian's sigma.
        int min1, max1, min4, max4, max20;
    };
    // For each case, at scales 1 and 2: `make` places a view at (100, 300) whose drawing is a
    // black 100 x 100 box softened by `radius`; its picture falls off as the case says.
    void expectFalloff(const std::vector<Falloff>& cases, const std::function<std::shared_ptr<UIView>(double)>& make) {
        for (double scale : {1.0, 2.0}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(scale));
                auto view = make(c.radius);
                const auto image = paint(scale);
                ASSERT_TRUE(image);
                auto at = [&](double x) { return darkness(*image, size_t(x * scale), size_t(350 * scale)); };
                EXPECT_GE(at(99), c.min1);
                EXPECT_LE(at(99), c.max1);
                EXPECT_GE(at(96), c.min4);
                EXPECT_LE(at(96), c.max4);
                EXPECT_LE(at(80), c.max20);
                EXPECT_GE(at(150), 250) << "the middle of the box is dark through and through";
                view->removeFromSuperview();
            }
        }
    }
};

TEST_F(WindowCanvasEffectsTest, AReplicatorDrawsItsSublayersOncePerInstance) {
    auto replicator = CAReplicatorLayer::layer();
    replicator->setFrame({{20, 100}, {300, 40}});
    replicator->setInstanceCount(3);
    replicator->setInstanceTransform(CATransform3DMakeTranslation(50, 10, 0));
    auto square = CALayer::layer();
    square->setFrame({{0, 0}, {20, 20}});
    square->setBackgroundColor(CGColor{1, 0, 0, 1});
    replicator->addSublayer(square);
    root_->layer()->addSublayer(replicator);

    struct Probe {
        const char* what;
        size_t x, y;
        bool red;
    };
    const Probe probes[] = {
        {"the square itself", 30, 110, true},
        {"the second copy, 50 across and 10 down", 80, 120, true},
        {"the third copy, 100 across and 20 down", 130, 130, true},
        {"no fourth copy", 180, 140, false},
        {"between the first two", 55, 110, false},
        {"where the second copy would be unmoved down", 80, 105, false},
    };
    for (double scale : {1.0, 2.0}) {
        const auto image = paint(scale);
        ASSERT_TRUE(image);
        for (const auto& p : probes) {
            SCOPED_TRACE(std::string(p.what) + " at scale " + std::to_string(scale));
            const CGPixel pixel = image->pixel(size_t(p.x * scale), size_t(p.y * scale));
            EXPECT_EQ(pixel == (CGPixel{255, 0, 0, 255}), p.red);
        }
    }
    replicator->setInstanceCount(1);
    const auto single = paint();
    EXPECT_EQ(single->pixel(80, 120), (CGPixel{255, 255, 255, 255}));
}

TEST_F(WindowCanvasEffectsTest, ShadowsAreBlurredByTheirRadius) {
    // The shadow of radius r is a Gaussian of r / 2 points: for r = 8, 115, 49 and 0; for
    // r = 20, 122, 93 and 7.
    expectFalloff(
        {
            {"sharp", 0, 0, 0, 0, 0, 0},
            {"radius 8", 8, 100, 130, 35, 65, 2},
            {"radius 20", 20, 107, 137, 78, 108, 14},
        },
        [&](double radius) {
            auto view = addView(CGRect{{100, 300}, {100, 100}});
            view->layer()->setShadowColor(CGColor{0, 0, 0, 1});
            view->layer()->setShadowOpacity(1);
            view->layer()->setShadowOffset({0, 0});
            view->layer()->setShadowRadius(radius);
            return view;
        });
}

TEST_F(WindowCanvasEffectsTest, ABlurredLayerSpreadsItsWholeTreeByItsRadius) {
    // The blur of radius r is a Gaussian of r points: for r = 4, 115, 49 and 0; for r = 10, 122,
    // 93 and 7.
    expectFalloff(
        {
            {"sharp", 0, 0, 0, 0, 0, 0},
            {"radius 4", 4, 100, 130, 35, 65, 2},
            {"radius 10", 10, 107, 137, 78, 108, 14},
        },
        [&](double radius) {
            auto holder = addView(CGRect{{100, 300}, {100, 100}});
            addView(CGRect{{0, 0}, {100, 100}}, UIColor::colorWithWhite(0), holder);
            holder->layer()->setBlurRadius(radius);
            return holder;
        });
}

TEST_F(WindowCanvasEffectsTest, ABlurredLayerAtAnOpacityBlursItsWholeFadedTree) {
    auto holder = addView(CGRect{{100, 300}, {100, 100}});
    addView(CGRect{{0, 0}, {100, 100}}, UIColor::colorWithWhite(0), holder);
    holder->setAlpha(0.5);
    holder->layer()->setBlurRadius(4);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE("at scale " + std::to_string(scale));
        const auto image = paint(scale);
        ASSERT_TRUE(image);
        auto at = [&](double x) { return darkness(*image, size_t(x * scale), size_t(350 * scale)); };
        // Half the darkness of the opaque square's blur: 57 and 24 left of its edge.
        EXPECT_NEAR(at(150), 128, 3);
        EXPECT_NEAR(at(99), 57, 10);
        EXPECT_NEAR(at(96), 24, 10);
        EXPECT_NEAR(at(201), 57, 10) << "the right edge as the left";
    }
}

TEST_F(WindowCanvasEffectsTest, ABlurredPictureAsWideAsTheWindowIsDrawnWholeEveryTime) {
    const double width = window_->bounds().size.width;
    auto holder = addView(CGRect{{0, 300}, {width, 100}});
    std::vector<uint8_t> black;
    for (int i = 0; i < 20 * 10; ++i) black.insert(black.end(), {0, 0, 0, 255});
    auto picture = std::make_shared<UIImageView>(UIImage::imageWithCGImage(CGImage::make(20, 10, black)));
    picture->setFrame({{0, 0}, {width, 100}});
    holder->addSubview(picture);
    holder->layer()->setBlurRadius(4);
    // Each round changes the blurred tree beside the picture, so the tree is drawn again with the
    // picture placed as before; 10 points in from the window's right edge it is black.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        addView(CGRect{{10.0 + 10 * round, 10}, {5, 5}}, UIColor::colorWithRGBA(1, 0, 0, 1), holder);
        const auto image = paint();
        EXPECT_GE(darkness(*image, size_t(width - 10), 350), 245);
    }
}

TEST_F(WindowCanvasEffectsTest, ABlurredTreePaintsAgainWhereverItsBlurReaches) {
    auto holder = addView(CGRect{{100, 300}, {100, 100}});
    auto square = addView(CGRect{{0, 0}, {100, 100}}, UIColor::colorWithWhite(0), holder);
    holder->layer()->setBlurRadius(4);
    auto at = [](const CGImage& image, size_t x, size_t y) { return darkness(image, x, y); };
    auto first = paint();
    ASSERT_GE(at(*first, 96, 350), 35);

    // Something over the blurred square changes: the blur around it is as it was.
    auto dot = addView(CGRect{{140, 340}, {20, 20}}, UIColor::colorWithRGBA(1, 0, 0, 1));
    auto over = paint();
    EXPECT_EQ(over->pixel(150, 350), (CGPixel{255, 0, 0, 255}));
    EXPECT_EQ(at(*over, 96, 350), at(*first, 96, 350));
    EXPECT_EQ(at(*over, 120, 320), at(*first, 120, 320));

    // The square inside the blurred tree goes white: its blur outside its own box goes too.
    square->setBackgroundColor(UIColor::colorWithWhite(1));
    auto cleared = paint();
    EXPECT_EQ(at(*cleared, 96, 350), 0);
    EXPECT_EQ(at(*cleared, 110, 350), 0);
    EXPECT_EQ(cleared->pixel(150, 350), (CGPixel{255, 0, 0, 255}));
}

TEST_F(WindowCanvasEffectsTest, ATreeCastsTheShadowOfItsPixels) {
    // A holder 100 x 100 at (100, 300) whose tree is a red disc filling it, casting a black
    // shadow of radius 2 (a Gaussian of 2 points).
    auto holder = addView(CGRect{{100, 300}, {100, 100}});
    auto disc = addView(CGRect{{0, 0}, {100, 100}}, UIColor::colorWithRGBA(1, 0, 0, 1), holder);
    disc->layer()->setCornerRadius(50);
    auto layer = holder->layer();
    layer->setShadowFollowsTree(true);
    layer->setShadowColor(CGColor::black());
    layer->setShadowOpacity(1);
    layer->setShadowRadius(2);
    struct Probe {
        const char* what;
        CGSize offset;
        double x, y;
        int min, max;
    };
    const Probe probes[] = {
        {"the box's corner, 19 points from the disc", {0, 0}, 101.5, 301.5, 0, 0},
        {"1.5 points left of the disc", {0, 0}, 98.5, 350.5, 30, 120},
        {"1.5 points above the disc", {0, 0}, 150.5, 298.5, 30, 120},
        {"5.5 points below the disc", {0, 0}, 150.5, 405.5, 0, 5},
        {"5.5 points below the disc, the shadow 10 down", {0, 10}, 150.5, 405.5, 240, 255},
        {"1.5 points above the disc, the shadow 10 down", {0, 10}, 150.5, 298.5, 0, 0},
    };
    for (double scale : {1.0, 2.0}) {
        for (const auto& p : probes) {
            SCOPED_TRACE(std::string(p.what) + " at scale " + std::to_string(scale));
            layer->setShadowOffset(p.offset);
            const auto image = paint(scale);
            ASSERT_TRUE(image);
            const int dark = darkness(*image, size_t(p.x * scale), size_t(p.y * scale));
            EXPECT_GE(dark, p.min);
            EXPECT_LE(dark, p.max);
        }
    }
}

TEST_F(WindowCanvasEffectsTest, AChangeInsideAShadowingTreePaintsAgainWhereTheShadowReaches) {
    auto holder = addView(CGRect{{100, 300}, {100, 100}});
    auto square = addView(CGRect{{0, 0}, {100, 100}}, UIColor::colorWithRGBA(1, 0, 0, 1), holder);
    auto layer = holder->layer();
    layer->setShadowFollowsTree(true);
    layer->setShadowColor(CGColor::black());
    layer->setShadowOpacity(1);
    layer->setShadowRadius(2);
    layer->setShadowOffset({3, 0});
    auto first = paint();
    ASSERT_GE(darkness(*first, 202, 350), 100);

    // The square inside the tree goes: so does its shadow, beyond the tree's own box.
    square->setBackgroundColor(std::nullopt);
    auto cleared = paint();
    EXPECT_EQ(darkness(*cleared, 202, 350), 0);
    EXPECT_EQ(darkness(*cleared, 97, 350), 0);
}

}  // namespace
}  // namespace platform::testing

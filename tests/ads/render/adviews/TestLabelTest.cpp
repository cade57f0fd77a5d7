// The test-ad badge: its plate, shadow, text, insets and size, where it sits in its host, and
// what a person sees of it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AdsUITest.h"
#include "ads/render/views/GADTestLabel.h"
#include "platform/ui/kit/UIColor.h"
#include "platform/ui/window/WindowCanvas.h"

namespace {

using namespace platform;

class TestLabel : public adstest::AdsUITest {};

bool near(CGPixel seen, int red, int green, int blue, int tolerance) {
    return std::abs(seen.red - red) <= tolerance && std::abs(seen.green - green) <= tolerance &&
           std::abs(seen.blue - blue) <= tolerance;
}

TEST_F(TestLabel, PlateShadowTextAndSize) {
    struct Case {
        std::optional<std::string> text;
        const char* shown;
        CGRect frame;  // in a 320 x 50 host
    };
    // "Test mode" is 71 points wide in the system font of 15, "Sonvale test ad" 104; a line is 18
    // high. The insets add 32 across and 16 down.
    const Case cases[] = {
        {std::nullopt, "Test mode", CGRectMake(108.5, 4, 103, 34)},
        {std::string("Sonvale test ad"), "Sonvale test ad", CGRectMake(92, 4, 136, 34)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        auto host = UIView::make(CGRectMake(0, 0, 320, 50));
        auto label = GADCreateTestLabel(host, c.text);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), std::optional<std::string>(c.shown));

        const auto& layer = label->layer();
        EXPECT_EQ(layer->backgroundColor(), std::optional<CGColor>(CGColor{32 / 255.0, 33 / 255.0, 36 / 255.0, 1}));
        EXPECT_TRUE(label->isOpaque());
        EXPECT_EQ(layer->cornerRadius(), 4);
        EXPECT_EQ(layer->shadowColor(), std::optional<CGColor>(CGColor{0, 0, 0, 1}));
        EXPECT_EQ(layer->shadowOffset(), CGSizeMake(0, 1));
        EXPECT_EQ(layer->shadowRadius(), 2);
        EXPECT_EQ(layer->shadowOpacity(), 0.4);

        EXPECT_EQ(label->textColor(), std::optional<UIColor>(UIColor{218 / 255.0, 220 / 255.0, 224 / 255.0, 1}));
        EXPECT_EQ(label->font(), std::optional<UIFont>(UIFont::systemFontOfSize(15)));

        EXPECT_EQ(label->frame(), c.frame);
        EXPECT_EQ(label->intrinsicContentSize(), c.frame.size);
        EXPECT_EQ(label->sizeThatFits(CGSizeMake(1000, 1000)), c.frame.size);
        EXPECT_EQ(label->textDrawingRect(label->bounds()), CGRectMake(16, 8, c.frame.size.width - 32, 18));
        EXPECT_EQ(label->autoresizingMask(), UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                                 UIViewAutoresizingFlexibleBottomMargin);
    }
}

TEST_F(TestLabel, StaysCentredAtTheTopWhenTheHostWidens) {
    auto host = UIView::make(CGRectMake(0, 0, 320, 50));
    auto label = GADCreateTestLabel(host, std::nullopt);
    host->addSubview(label);
    host->setFrame(CGRectMake(0, 0, 400, 80));
    EXPECT_EQ(label->frame(), CGRectMake(148.5, 4, 103, 34));
}

TEST_F(TestLabel, NoHostNoLabel) { EXPECT_FALSE(GADCreateTestLabel(nullptr, std::string("Test mode"))); }

// Painted at 2 pixels per point on a white host at the window's top left: the plate shows in its
// padding, and the text's light pixels fall only inside the insets.
TEST_F(TestLabel, ThePersonSeesTheTextOnThePlateInsideItsInsets) {
    auto window = makeWindow(makeScene());
    auto root = window->rootViewController()->view();
    root->setBackgroundColor(UIColor::white());
    auto host = UIView::make(CGRectMake(0, 0, 320, 50));
    root->addSubview(host);
    auto label = GADCreateTestLabel(host, std::nullopt);
    host->addSubview(label);
    pump();

    WindowCanvas canvas;
    ASSERT_TRUE(canvas.paint(*window, 2));
    const auto picture = canvas.snapshot();
    ASSERT_TRUE(picture);
    auto at = [&](double x, double y) { return picture->pixel(size_t(x * 2), size_t(y * 2)); };

    // The label spans 108.5 ... 211.5 across and 4 ... 38 down; its text 124.5 ... 195.5 and 12 ... 30.
    for (auto [x, y] : {std::pair{112.0, 8.0}, {208.0, 8.0}, {112.0, 34.0}, {208.0, 34.0}, {160.0, 9.0}}) {
        EXPECT_TRUE(near(at(x, y), 32, 33, 36, 2)) << x << ", " << y;
    }
    EXPECT_TRUE(near(at(60, 25), 255, 255, 255, 2)) << "the host's white beside the label";

    // Rows clear of the plate's rounded corners, across its whole width.
    bool textSeen = false;
    for (double y = 8.5; y < 34; y += 0.5) {
        for (double x = 109; x < 211; x += 0.5) {
            const CGPixel seen = at(x, y);
            const bool light = seen.red > 120;
            if (!light) continue;
            EXPECT_TRUE(x >= 123.5 && x <= 196.5) << "text outside the side insets at " << x << ", " << y;
            if (near(seen, 218, 220, 224, 6)) textSeen = true;
        }
    }
    EXPECT_TRUE(textSeen) << "no pixel in the text colour";

    // The plate's corners are rounded: its very corner shows the host.
    for (auto [x, y] : {std::pair{108.75, 4.25}, {211.25, 4.25}}) {
        EXPECT_GT(at(x, y).red, 180) << "a square corner at " << x << ", " << y;
    }
    // Its shadow falls a point lower and blurs out: the host is darkened just under the plate,
    // not above it and not a few points below.
    EXPECT_LT(at(160, 38.75).red, 240) << "no shadow under the plate";
    EXPECT_GT(at(160, 38.75).red, 120);
    EXPECT_TRUE(near(at(160, 3.75), 255, 255, 255, 20)) << "the shadow is offset downwards";
    EXPECT_TRUE(near(at(160, 44), 255, 255, 255, 2)) << "the shadow blurs out within its radius";
}

}  // namespace

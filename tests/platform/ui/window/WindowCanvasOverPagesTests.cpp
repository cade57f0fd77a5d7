// What the painter paints after an embedded page's layer tree and over the page (a close button
// over an ad's page): painted again on a clear picture of its own, which the window shows above
// the page.
#include <functional>
#include <optional>

#include "CanvasTestSupport.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/window/SurfacePixels.h"

namespace platform::testing {
namespace {

const UIColor kRed = UIColor::colorWithRGBA(1, 0, 0), kGreen = UIColor::colorWithRGBA(0, 1, 0),
              kBlue = UIColor::colorWithRGBA(0, 0, 1);
constexpr CGPixel kBlueShown{0, 0, 255, 255}, kClear{0, 0, 0, 0};

class WindowCanvasOverPagesTest : public CanvasTest {
protected:
    // The page (red) at (50, 100), 200 x 150; a view under it (green); a disc over its top-left
    // corner (blue, radius 20 about (60, 110)), partly off it; a view after it beside it.
    void SetUp() override {
        CanvasTest::SetUp();
        addView(CGRectMake(20, 80, 60, 60), kGreen);
        page_ = addView(CGRectMake(50, 100, 200, 150), kRed);
        disc_ = addView(CGRectMake(40, 90, 40, 40), kBlue);
        disc_->layer()->setCornerRadius(20);
        beside_ = addView(CGRectMake(300, 300, 40, 40), kBlue);
        canvas_.setLocatedLayers({page_->layer().get()});
    }
    CGPixel over(size_t x, size_t y) const {
        auto pixels = pixelsOfSurface(canvas_.overPagesSurface());
        return pixels ? pixels->pixel(x, y) : CGPixel{1, 1, 1, 1};
    }

    struct Probe {
        const char* what;
        size_t x, y;
        CGPixel expected;
    };
    void expectOver(const std::vector<Probe>& probes) const {
        for (const Probe& p : probes) EXPECT_EQ(over(p.x, p.y), p.expected) << p.what;
    }
    // A full-screen ad over the screen: an opaque view covering the window, a second page on it
    // (in a clear view of its own when `held`, as the SDK holds one) and a round close button
    // over that (blue, radius 10 about (20, 20)).
    void coverWithSecondPage(std::optional<UIColor> pageColour, bool held) {
        auto cover = addView(CGRectMake(0, 0, 400, 600), UIColor::colorWithRGBA(0, 0, 0));
        auto holder = held ? addView(CGRectMake(0, 0, 400, 600), std::nullopt, cover) : cover;
        auto second = addView(CGRectMake(0, 0, 400, 600), pageColour, holder);
        auto close = addView(CGRectMake(10, 10, 20, 20), kBlue, cover);
        close->layer()->setCornerRadius(10);
        canvas_.setLocatedLayers({page_->layer().get(), second->layer().get()});
    }

    std::shared_ptr<UIView> page_, disc_, beside_;
};

// A view added to the page's own view lies over its content, as a close button added to a web
// view lies over its page.
TEST_F(WindowCanvasOverPagesTest, ViewsPaintedAfterThePageShowOverItAndNothingElseDoes) {
    addView(CGRectMake(100, 50, 50, 50), kGreen, page_);
    paint();
    // The boxes (one pixel more on each side) on the page of the view in it and of the disc.
    EXPECT_EQ(canvas_.overPages(), (std::vector<PixelRect>{{149, 149, 52, 52}, {50, 100, 31, 31}}));
    EXPECT_EQ(canvas_.overPagesDamage(), (std::vector<PixelRect>{{50, 100, 31, 31}, {149, 149, 52, 52}}));
    expectOver({
        {"the disc over the page", 60, 110, kBlueShown},
        {"its box's corner, beside the disc", 78, 128, kClear},
        {"the disc beside the page", 45, 110, kClear},
        {"the view under the page", 30, 120, kClear},
        {"the view in the page", 175, 175, CGPixel{0, 255, 0, 255}},
        {"the page", 200, 200, kClear},
        {"the view after the page, beside it", 320, 320, kClear},
    });
    // The window's picture has them all.
    auto picture = canvas_.snapshot();
    EXPECT_EQ(picture->pixel(60, 110), kBlueShown);
    EXPECT_EQ(picture->pixel(200, 200), (CGPixel{255, 0, 0, 255}));
}

TEST_F(WindowCanvasOverPagesTest, OnlyWhatChangesOverThePageIsPaintedAgain) {
    paint();
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<PixelRect> shape, damage;
    };
    const Step steps[] = {
        {"nothing", [] {}, {{50, 100, 31, 31}}, {}},
        {"a view beside the page", [&] { beside_->setBackgroundColor(kGreen); }, {{50, 100, 31, 31}}, {}},
        {"the disc's colour", [&] { disc_->setBackgroundColor(kGreen); }, {{50, 100, 31, 31}}, {{50, 100, 31, 31}}},
        {"the disc moved along the page",
         [&] { disc_->setFrame(CGRectMake(100, 90, 40, 40)); },
         {{99, 100, 42, 31}},
         {{50, 100, 31, 31}, {99, 100, 42, 31}}},
        {"the page moved from under the disc",
         [&] { page_->setFrame(CGRectMake(50, 300, 200, 150)); },
         {},
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        paint();
        EXPECT_EQ(canvas_.overPages(), step.shape);
        EXPECT_EQ(canvas_.overPagesDamage(), step.damage);
        EXPECT_EQ(canvas_.overPagesSurface() != nullptr, !step.shape.empty());
    }
    EXPECT_EQ(canvas_.snapshot()->pixel(120, 110), (CGPixel{0, 255, 0, 255}));
}

// A full-screen ad over the screen's banner. What lies between the pages is under the second.
TEST_F(WindowCanvasOverPagesTest, WhatLiesUnderALaterPageIsNotShownOverIt) {
    coverWithSecondPage(kRed, false);
    paint();
    // Only the close button's box: the cover, the first page's own views and the second page
    // itself lie under the second page.
    EXPECT_EQ(canvas_.overPages(), (std::vector<PixelRect>{{9, 9, 22, 22}}));
    expectOver({
        {"the close button", 20, 20, kBlueShown},
        {"its box's corner, beside the button", 11, 11, kClear},
        {"the first page, under the cover and the second page", 200, 200, kClear},
        {"the first page's disc, under the second page", 60, 110, kClear},
    });
}

// A close button as the SDK makes one: a clear box with a small cross in its middle (its box one
// pixel more on each side, as every box here is). The pointer
// anywhere in its box goes to it, as a touch would, not to the page under its clear part; a
// button that takes no touches passes them on where it draws nothing.
TEST_F(WindowCanvasOverPagesTest, AControlTakingTouchesHasItsWholeBoxOverThePage) {
    struct Case {
        const char* what;
        bool enabled, parentTakesTouches;
        std::vector<PixelRect> shape;
    };
    const Case cases[] = {
        {"an enabled button", true, true, {{50, 100, 31, 31}, {149, 149, 54, 54}, {163, 163, 26, 26}}},
        {"a disabled button", false, true, {{50, 100, 31, 31}, {163, 163, 26, 26}}},
        {"a button in a view taking no touches", true, false, {{50, 100, 31, 31}, {163, 163, 26, 26}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto holder = addView(CGRectMake(0, 0, 400, 600));
        holder->setUserInteractionEnabled(c.parentTakesTouches);
        auto button = UIView::make<UIButton>(UIButtonType::Custom, CGRectMake(150, 150, 52, 52));
        button->setEnabled(c.enabled);
        holder->addSubview(button);
        addView(CGRectMake(14, 14, 24, 24), kBlue, button);
        paint();
        EXPECT_EQ(canvas_.overPages(), c.shape);
        expectOver({
            {"the cross", 176, 176, kBlueShown},
            {"the button's clear corner", 151, 151, kClear},
        });
        holder->removeFromSuperview();
    }
}

// A sheet over a page that lies half a point off the pixel grid: the page's widget covers the
// pixels it partly lies on, so the sheet is drawn over all of them, or the page's edge would
// show through the sheet as a line.
TEST_F(WindowCanvasOverPagesTest, AViewOverAPageOffThePixelGridCoversEveryPixelOfItsWidget) {
    page_->setFrame(CGRectMake(50, 100.5, 200, 150));
    disc_->removeFromSuperview();
    addView(CGRectMake(0, 0, 400, 600), kGreen);
    paint();
    EXPECT_EQ(canvas_.overPages(), (std::vector<PixelRect>{{50, 101, 200, 150}}));
    expectOver({{"the page's last row", 100, 250, CGPixel{0, 255, 0, 255}}});
}

// A sheet over the page's lower part whose cards are translucent over a shadow their tree casts,
// and a blurred mark: over the page they are drawn as beside it, shadow and blur included.
TEST_F(WindowCanvasOverPagesTest, ShadowsAndBlursOverThePageAreDrawnAsBesideIt) {
    disc_->removeFromSuperview();
    auto sheet = addView(CGRectMake(0, 200, 400, 400), UIColor::colorWithWhite(1));
    // Card: y 210 to 230, from x 20 (beside the page) to 320; its shadow falls 10 points lower.
    auto card = addView(CGRectMake(20, 10, 300, 20), UIColor::colorWithWhite(1, 0.6), sheet);
    card->layer()->setShadowFollowsTree(true);
    card->layer()->setShadowColor(CGColor{0, 0, 0, 1});
    card->layer()->setShadowOpacity(1);
    card->layer()->setShadowRadius(0);
    card->layer()->setShadowOffset(CGSizeMake(0, 10));
    // A mark blurred by 3 points: x 100 to 120 over the page, 330 to 350 beside it.
    for (double x : {100.0, 330.0}) {
        auto mark = addView(CGRectMake(x, 45, 20, 5), kBlue, sheet);
        mark->layer()->setBlurRadius(3);
    }
    auto picture = paint();
    // The shadow takes the card's alpha: 60 % black on the white sheet, and the card's 60 % white
    // over that.
    constexpr CGPixel kCardOverShadow{194, 194, 194, 255}, kShadow{102, 102, 102, 255}, kWhite{255, 255, 255, 255};
    const Probe probes[] = {
        {"the card over the sheet", 150, 215, kWhite},
        {"the card over its shadow", 150, 225, kCardOverShadow},
        {"the shadow below the card", 150, 235, kShadow},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(over(p.x, p.y), p.expected) << p.what << " over the page";
        EXPECT_EQ(picture->pixel(p.x - 120, p.y), p.expected) << p.what << " beside the page";
    }
    // Two points under the blurred mark, past its sharp edge: the blur spreads there.
    const CGPixel blurredOver = over(110, 243), blurredBeside = picture->pixel(340, 243);
    EXPECT_GT(blurredBeside.blue, blurredBeside.red) << "beside the page";
    EXPECT_GT(blurredOver.blue, blurredOver.red) << "over the page";
    // Its middle is paler than the sharp mark's pure blue.
    EXPECT_GT(over(110, 247).red, 0) << "over the page";
    EXPECT_GT(picture->pixel(340, 247).red, 0) << "beside the page";
}

// The second page clear and held, so that neither it nor its holder draws a pixel: the cover
// under it is still not shown over it, whether the first page shows or not.
class WindowCanvasOverClearPageTest : public WindowCanvasOverPagesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WindowCanvasOverClearPageTest, WhatLiesUnderALaterClearPageIsNotShownOverIt) {
    page_->setHidden(GetParam());
    coverWithSecondPage(std::nullopt, true);
    paint();
    EXPECT_EQ(canvas_.overPages(), (std::vector<PixelRect>{{9, 9, 22, 22}}));
    expectOver({
        {"the close button", 20, 20, kBlueShown},
        {"its box's corner, beside the button", 11, 11, kClear},
    });
}

INSTANTIATE_TEST_SUITE_P(FirstPage, WindowCanvasOverClearPageTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hidden" : "Shown"; });

TEST_F(WindowCanvasOverPagesTest, WithoutLocatedLayersNothingIsOverAPage) {
    canvas_.setLocatedLayers({});
    paint();
    EXPECT_TRUE(canvas_.overPages().empty());
    EXPECT_EQ(canvas_.overPagesSurface(), nullptr);
}

}  // namespace
}  // namespace platform::testing

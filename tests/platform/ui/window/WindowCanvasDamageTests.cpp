// Painting only what changed: after each change, the picture painted over the last one equals a
// whole picture painted afresh, and the damage stays near what changed.
#include "CanvasTestSupport.h"
#include "platform/ui/animation/CAAnimation.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/window/WindowCanvas.h"

namespace platform::testing {
namespace {

class WindowCanvasDamageTest : public CanvasTest {
protected:
    // The box around the last paint's damage, or an empty one.
    PixelRect damageBox() const {
        const auto& damage = canvas_.damage();
        if (damage.empty()) return {};
        int x0 = damage[0].x, y0 = damage[0].y, x1 = x0 + damage[0].width, y1 = y0 + damage[0].height;
        for (const PixelRect& r : damage) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.width);
            y1 = std::max(y1, r.y + r.height);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    static void animate(UIView& view, const char* keyPath, double from, double to, double duration) {
        auto animation = CABasicAnimation::animationWithKeyPath(keyPath);
        animation->setFromValue(from);
        animation->setToValue(to);
        animation->setDuration(duration);
        view.layer()->addAnimation(animation, keyPath);
    }
    // The picture painted over the earlier ones is the one a fresh canvas paints whole.
    void expectSameAsAFreshPaint() {
        WindowCanvas fresh;
        ASSERT_TRUE(fresh.paint(*window_, 1));
        const auto whole = fresh.snapshot(), painted = canvas_.snapshot();
        ASSERT_EQ(whole->width(), painted->width());
        size_t differing = 0;
        for (size_t y = 0; y < whole->height(); ++y)
            for (size_t x = 0; x < whole->width(); ++x)
                if (!(whole->pixel(x, y) == painted->pixel(x, y))) ++differing;
        EXPECT_EQ(differing, 0u);
    }
};

TEST_F(WindowCanvasDamageTest, TheFirstPaintIsWholeAndAnUnchangedTreePaintsNothing) {
    addView({{10, 10}, {50, 50}}, UIColor::colorWithRGBA(1, 0, 0));
    paint();
    EXPECT_EQ(damageBox(), (PixelRect{0, 0, 390, 844}));
    paint();
    EXPECT_TRUE(canvas_.damage().empty());
    EXPECT_EQ(canvas_.snapshot()->pixel(30, 30), (CGPixel{255, 0, 0, 255}));
}

TEST_F(WindowCanvasDamageTest, EachKindOfChangePaintsAroundWhatChangedAndLeavesTheRightPicture) {
    auto a = addView({{10, 10}, {50, 50}}, UIColor::colorWithRGBA(1, 0, 0));
    auto far = addView({{200, 400}, {40, 40}}, UIColor::colorWithRGBA(0, 1, 0));
    // A parent that draws nothing itself, with a child standing out of its bounds.
    auto parent = addView({{100, 100}, {20, 20}}, std::nullopt);
    auto child = addView({{30, 30}, {40, 40}}, UIColor::colorWithRGBA(0, 0, 1), parent);
    auto label = std::make_shared<UILabel>();
    label->setFrame({{10, 300}, {200, 30}});
    label->setText("First Song");
    root_->addSubview(label);
    auto below = addView({{150, 200}, {40, 40}}, UIColor::colorWithRGBA(1, 1, 0));
    auto above = addView({{160, 210}, {40, 40}}, UIColor::colorWithRGBA(0, 1, 1));
    paint();

    const struct {
        const char* what;
        std::function<void()> change;
        PixelRect within;  // the damage lies inside this box
    } cases[] = {
        {"colour", [&] { a->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 0)); }, {9, 9, 52, 52}},
        {"move", [&] { a->setFrame({{20, 10}, {50, 50}}); }, {9, 9, 62, 52}},
        {"hidden", [&] { a->setHidden(true); }, {19, 9, 52, 52}},
        {"shown", [&] { a->setHidden(false); }, {19, 9, 52, 52}},
        {"parent's opacity", [&] { parent->setAlpha(0.5); }, {129, 129, 42, 42}},
        {"parent moved", [&] { parent->setFrame({{110, 100}, {20, 20}}); }, {129, 129, 52, 42}},
        {"text", [&] { label->setText("Second Song"); }, {9, 280, 202, 70}},
        {"order", [&] { root_->bringSubviewToFront(below); }, {149, 199, 52, 52}},
        // The view above it moves down a place among its siblings: painted again too.
        {"removed", [&] { above->removeFromSuperview(); }, {149, 199, 52, 52}},
        {"added", [&] { addView({{250, 20}, {30, 30}}, UIColor::colorWithRGBA(1, 0, 1)); }, {249, 19, 32, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        paint();
        const PixelRect box = damageBox();
        std::string rects;
        for (const PixelRect& r : canvas_.damage())
            rects += "[" + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
                     std::to_string(r.height) + "]";
        SCOPED_TRACE(rects);
        EXPECT_FALSE(box.empty());
        EXPECT_GE(box.x, c.within.x);
        EXPECT_GE(box.y, c.within.y);
        EXPECT_LE(box.x + box.width, c.within.x + c.within.width);
        EXPECT_LE(box.y + box.height, c.within.y + c.within.height);
        expectSameAsAFreshPaint();
    }
    EXPECT_EQ(canvas_.snapshot()->pixel(220, 420), (CGPixel{0, 255, 0, 255})) << "never painted again";
    (void)far;
    (void)child;
}

TEST_F(WindowCanvasDamageTest, CloseChangesArePaintedAsOneBoxAndFarOnesApart) {
    // A row of bars like the visualiser's, and two views at opposite corners.
    std::vector<std::shared_ptr<UIView>> bars;
    for (int i = 0; i < 20; ++i) bars.push_back(addView({{70 + i * 12.8, 390}, {8, 50}}, UIColor::colorWithRGBA(1, 0, 0)));
    auto topLeft = addView({{10, 10}, {20, 20}}, UIColor::colorWithRGBA(0, 1, 0));
    auto bottomRight = addView({{350, 800}, {20, 20}}, UIColor::colorWithRGBA(0, 1, 0));
    paint();

    for (auto& bar : bars) bar->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 1));
    paint();
    ASSERT_EQ(canvas_.damage().size(), 1u);
    EXPECT_EQ(damageBox(), canvas_.damage()[0]);
    EXPECT_LE(canvas_.damage()[0].width, 260);
    EXPECT_LE(canvas_.damage()[0].height, 54);
    expectSameAsAFreshPaint();

    topLeft->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 0));
    bottomRight->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 0));
    paint();
    ASSERT_EQ(canvas_.damage().size(), 2u);
    for (const PixelRect& r : canvas_.damage()) EXPECT_LE(r.width * r.height, 24 * 24);
    expectSameAsAFreshPaint();
}

TEST_F(WindowCanvasDamageTest, AMovingLayerPaintsItsOwnStripFrameAfterFrame) {
    auto strip = addView({{0, 100}, {320, 20}}, std::nullopt);
    strip->setClipsToBounds(true);
    auto mover = addView({{0, 0}, {40, 20}}, UIColor::colorWithRGBA(1, 0, 0), strip);
    paint();
    animate(*mover, "position.x", 20, 300, 1);
    for (int frame = 0; frame < 10; ++frame) {
        SCOPED_TRACE(frame);
        advance(0.05);
        paint();
        const PixelRect box = damageBox();
        EXPECT_GE(box.y, 99);
        EXPECT_LE(box.y + box.height, 121);
        EXPECT_LE(box.width, 80) << "the old and the new place only";
        expectSameAsAFreshPaint();
    }
}

// Frames where only animations move take the still parts of the tree from the frame before; each
// must still paint what moved, what rides on it, what an animation shows again, and a change
// made between two frames.
TEST_F(WindowCanvasDamageTest, FramesWhereOnlyAnimationsMoveStillPaintEverythingThatChanged) {
    auto still = addView({{250, 600}, {100, 100}}, UIColor::colorWithRGBA(0, 1, 0));
    auto stillChild = addView({{10, 10}, {30, 30}}, UIColor::colorWithRGBA(0, 0, 1), still);
    auto carrier = addView({{0, 100}, {40, 40}}, UIColor::colorWithRGBA(1, 0, 0));
    addView({{50, 10}, {20, 20}}, UIColor::colorWithWhite(0), carrier);  // rides beside the carrier
    auto host = addView({{100, 300}, {60, 60}}, std::nullopt);
    auto fader = addView({{0, 0}, {60, 60}}, UIColor::colorWithRGBA(1, 0, 1), host);
    paint();
    animate(*carrier, "position.x", 20, 300, 1);
    animate(*fader, "opacity", -1, 1, 0.5);  // unseen for its first quarter second, then fading in
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE(frame);
        advance(0.05);
        if (frame == 6) {
            // Changed and painted before the change commits.
            stillChild->setBackgroundColor(UIColor::colorWithRGBA(1, 1, 0));
            ASSERT_TRUE(canvas_.paint(*window_, 1));
            EXPECT_TRUE(damageBox().intersects({260, 610, 30, 30}));
        } else {
            paint();
            EXPECT_FALSE(damageBox().intersects({250, 600, 100, 100})) << "the still view";
        }
        expectSameAsAFreshPaint();
    }
}

}  // namespace
}  // namespace platform::testing

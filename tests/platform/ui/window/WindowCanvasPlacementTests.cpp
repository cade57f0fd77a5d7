// Where the painter drew the layers it was asked to locate (the frames embedded widgets are
// placed at), in window points whatever the scale.
#include <functional>

#include "CanvasTestSupport.h"

namespace platform::testing {
namespace {

class WindowCanvasPlacementTest : public CanvasTest {
protected:
    // Passes no background colour, so these views put no paint of their own in the window; the
    // tests look at placements, not pixels.
    std::shared_ptr<UIView> addView(CGRect frame, std::shared_ptr<UIView> parent = nullptr) {
        return CanvasTest::addView(frame, std::nullopt, std::move(parent));
    }
    // Asks for one layer, paints, then searches the recorded placements for it. The result is
    // empty when the painter recorded no place for that layer; a paint that fails is reported as a
    // separate failure here.
    std::optional<WindowCanvas::Placement> locate(const UIView& view, double scale) {
        pump();
        canvas_.setLocatedLayers({view.layer().get()});
        EXPECT_TRUE(canvas_.paint(*window_, scale));
        for (const auto& p : canvas_.placements())
            if (p.layer == view.layer().get()) return p;
        return std::nullopt;
    }
};

void expectRect(CGRect actual, CGRect expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 0.01);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 0.01);
    EXPECT_NEAR(actual.size.width, expected.size.width, 0.01);
    EXPECT_NEAR(actual.size.height, expected.size.height, 0.01);
}

TEST_F(WindowCanvasPlacementTest, LayersAreFoundWhereTheyWereDrawnAndClipped) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<UIView>()> build;
        // The frame is the layer's whole rectangle, and visible is what its clipping parents and
        // the window's edge leave of it. A view from x 340 to 440 in a window 390 wide keeps 50
        // points.
        CGRect frame, visible;
    };
    const Case cases[] = {
        {"in the root view", [&] { return addView(CGRectMake(10, 20, 100, 50)); },
         CGRectMake(10, 20, 100, 50), CGRectMake(10, 20, 100, 50)},
        {"in a moved parent", [&] { return addView(CGRectMake(5, 6, 30, 40), addView(CGRectMake(50, 60, 200, 200))); },
         CGRectMake(55, 66, 30, 40), CGRectMake(55, 66, 30, 40)},
        {"cut by a parent that clips",
         [&] {
             // The parent covers x 50 to 130 and y 60 to 140. The child starts at (90, 100) in the
             // window, so 40 by 40 of it shows while its frame stays 100 by 100.
             auto parent = addView(CGRectMake(50, 60, 80, 80));
             parent->setClipsToBounds(true);
             return addView(CGRectMake(40, 40, 100, 100), parent);
         },
         CGRectMake(90, 100, 100, 100), CGRectMake(90, 100, 40, 40)},
        {"scaled twice about its centre",
         [&] {
             // The centre (125, 125) stays put while each side grows from 50 to 100, so the frame
             // runs from 75 to 175.
             auto view = addView(CGRectMake(100, 100, 50, 50));
             view->setTransform(CGAffineTransformMakeScale(2, 2));
             return view;
         },
         CGRectMake(75, 75, 100, 100), CGRectMake(75, 75, 100, 100)},
        {"past the window's right edge", [&] { return addView(CGRectMake(340, 10, 100, 20)); },
         CGRectMake(340, 10, 100, 20), CGRectMake(340, 10, 50, 20)},
    };
    // Both scales share the expected rectangles, so a placement given in pixels would fail at
    // scale 2.
    for (double scale : {1.0, 2.0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at scale " + std::to_string(scale));
            auto view = c.build();
            auto placement = locate(*view, scale);
            ASSERT_TRUE(placement);
            expectRect(placement->frame, c.frame);
            expectRect(placement->visible, c.visible);
            // Only the built view goes; a parent made by the case stays, with no background, and
            // locate looks for one layer alone.
            view->removeFromSuperview();
        }
    }
}

TEST_F(WindowCanvasPlacementTest, LayersThatAreNotDrawnHaveNoPlace) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<UIView>()> build;
    };
    const Case cases[] = {
        {"hidden", [&] { auto v = addView(CGRectMake(10, 10, 50, 50)); v->setHidden(true); return v; }},
        {"under a hidden parent",
         [&] { auto p = addView(CGRectMake(0, 0, 100, 100)); p->setHidden(true); return addView(CGRectMake(10, 10, 50, 50), p); }},
        {"under a transparent parent",
         [&] { auto p = addView(CGRectMake(0, 0, 100, 100)); p->setAlpha(0); return addView(CGRectMake(10, 10, 50, 50), p); }},
        {"out of the window", [&] { return UIView::make(CGRectMake(10, 10, 50, 50)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = c.build();
        // locate still expects the paint itself to succeed, so an empty result means the layer was
        // passed over, not that nothing was painted.
        EXPECT_FALSE(locate(*view, 1));
    }
}

}  // namespace
}  // namespace platform::testing

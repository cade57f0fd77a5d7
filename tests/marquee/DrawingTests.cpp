// What the window draws of a scrolling label at chosen moments of the virtual clock: the text
// where its pass has moved it, the copy that follows it at the gap, the faded edges, and a label
// that stands still when paused.
#include <algorithm>
#include <memory>

#include "MarqueeTestSupport.h"
#include "platform/ui/window/WindowCanvas.h"

namespace marquee_testing {
namespace {

// The label lies 50 points in from the window's left edge, 40 down: label x = window x - 50.
constexpr double kLeft = 50, kTop = 40;

class Drawing : public MarqueeTest {
protected:
    void SetUp() override {
        MarqueeTest::SetUp();
        controller_->view()->setBackgroundColor(UIColor::white());
    }
    std::shared_ptr<const CGImage> paint() {
        pump();
        EXPECT_TRUE(canvas_.paint(*window_, 1));
        return canvas_.snapshot();
    }
    // How dark the darkest pixel is (0 white, 255 black) among the label's rows, in the window
    // columns `from` to `to` (label coordinates, `to` excluded).
    static int ink(const CGImage& picture, double from, double to) {
        int darkest = 0;
        for (size_t y = size_t(kTop); y < size_t(kTop + 20); ++y)
            for (size_t x = size_t(kLeft + from); x < size_t(kLeft + to); ++x) {
                const CGPixel p = picture.pixel(x, y);
                darkest = std::max(darkest, 255 - std::min({int(p.red), int(p.green), int(p.blue)}));
            }
        return darkest;
    }
    // 300 points of black text in a 200-point continuous label fading 10 points at each edge.
    std::shared_ptr<RecordingLabel> showFadingLabel() {
        return showLabel(300, [](MarqueeLabel& l) {
            l.setTextColor(UIColor::black());
            l.setFadeLength(10);
        }, CGRectMake(kLeft, kTop, 200, 20));
    }

    WindowCanvas canvas_;
};

TEST_F(Drawing, AtHomeTheTextStartsAtTheLeftAndFadesOnlyAtTheRight) {
    auto label = showFadingLabel();
    advance(0.5);  // the resting mask has settled; the text rests for 1 s
    const auto picture = paint();
    ASSERT_TRUE(picture);
    EXPECT_GT(ink(*picture, 0, 6), 150) << "the first letter, unfaded";
    EXPECT_GT(ink(*picture, 90, 110), 150);
    EXPECT_LT(ink(*picture, 199, 200), 40) << "the trailing edge fades to nothing";
    EXPECT_EQ(ink(*picture, 200, 260), 0) << "nothing outside the label";
}

TEST_F(Drawing, MidPassTheCopyFollowsAtTheGapAndBothEdgesFade) {
    auto label = showFadingLabel();
    // 3.5 s into the 7 s movement that follows the 1 s rest: moved by 155 of its 310 points. The
    // text spans -155 to 145, its copy 155 to 455; both edges are faded meanwhile.
    advance(label->passStarts.back() + 4.5 - now());
    const auto picture = paint();
    ASSERT_TRUE(picture);
    EXPECT_GT(ink(*picture, 90, 110), 150) << "the end of the text";
    EXPECT_EQ(ink(*picture, 147, 153), 0) << "the gap between the text and its copy";
    EXPECT_GT(ink(*picture, 160, 180), 150) << "the copy's first letters";
    EXPECT_LT(ink(*picture, 0, 1), 40) << "the leading edge fades to nothing";
    EXPECT_LT(ink(*picture, 199, 200), 40) << "the trailing edge fades to nothing";
}

TEST_F(Drawing, APausedLabelStaysDrawnWhereItStopped) {
    auto label = showFadingLabel();
    advance(label->passStarts.back() + 4.5 - now());
    label->pauseLabel();
    const auto paused = paint();
    advance(3);
    const auto later = paint();
    ASSERT_TRUE(paused && later);
    EXPECT_EQ(ink(*later, 147, 153), 0) << "the gap has not moved";
    EXPECT_GT(ink(*later, 160, 180), 150);
    EXPECT_EQ(paused->rgba(), later->rgba());
}

}  // namespace
}  // namespace marquee_testing

// The now-playing line's wrapper around the scrolling label: what each update of the screen makes
// of the label, on the virtual clock, in a window.
#include <cmath>
#include <memory>
#include <string>

#include "app/screens/MarqueeText.h"
#include "platform/ui/window/WindowCanvas.h"
#include "tests/marquee/MarqueeTestSupport.h"

namespace {

using marquee_testing::MarqueeTest;
using marquee_testing::testFont;
using marquee_testing::textOfWidth;

// 300 points of text in a 200-point label: it overflows.
const std::string kLongTitle = textOfWidth(300);
const std::string kOtherLongTitle = std::string(50, 'y');
// 60 points: it fits.
const std::string kShortTitle = textOfWidth(60);

class MarqueeTextTest : public MarqueeTest {
protected:
    app::MarqueeText value(const std::string& text, bool isPlaying) const {
        return app::MarqueeText{.text = text,
                                .font = testFont(),
                                .textColor = platform::UIColor::black(),
                                .speed = SpeedLimit::duration(7.0),
                                .isPlaying = isPlaying};
    }
    // Makes the label as the screen does, 200 x 20 in the window, past its first overflow check.
    std::shared_ptr<MarqueeLabel> make(const app::MarqueeText& v) {
        auto label = std::static_pointer_cast<MarqueeLabel>(app::MarqueeText(v).makeUIView(coordinator_));
        label->setFrame(platform::CGRectMake(0, 0, 200, 20));
        display(label);
        advance(0.2);
        return label;
    }
    void update(MarqueeLabel& label, const app::MarqueeText& v) {
        app::MarqueeText(v).updateUIView(label, coordinator_);
        pump();
    }

    std::shared_ptr<void> coordinator_;
};

TEST_F(MarqueeTextTest, PlayAfterPauseResumesWhereTheTextStopped) {
    auto label = make(value(kLongTitle, true));
    update(*label, value(kLongTitle, true));
    const double home = presentedX(*label);
    advance(4.5);
    update(*label, value(kLongTitle, false));
    ASSERT_TRUE(label->isPaused());
    const double frozen = presentedX(*label);
    EXPECT_GT(std::abs(frozen - home), 50) << "paused away from home";
    advance(30);
    EXPECT_NEAR(presentedX(*label), frozen, 1e-9);

    update(*label, value(kLongTitle, true));
    EXPECT_FALSE(label->isPaused());
    EXPECT_FALSE(label->labelize());
    EXPECT_NEAR(presentedX(*label), frozen, 1e-6) << "resumed, not restarted from home";
}

TEST_F(MarqueeTextTest, AnUpdateThatChangesNothingLeavesTheScrollRunning) {
    auto label = make(value(kLongTitle, true));
    update(*label, value(kLongTitle, true));
    const double home = presentedX(*label);
    advance(4.5);
    const double moving = presentedX(*label);
    ASSERT_GT(std::abs(moving - home), 50);

    // The screen is evaluated again for something else (a countdown second, a cover image).
    update(*label, value(kLongTitle, true));
    EXPECT_NEAR(presentedX(*label), moving, 1e-6);
    EXPECT_TRUE(scrolling(*label));

    // A new title starts its scroll from home.
    update(*label, value(kOtherLongTitle, true));
    EXPECT_NEAR(presentedX(*label), home, 1e-6);
    EXPECT_EQ(label->text(), std::optional<std::string>(kOtherLongTitle));
}

// 0.1 s after the label is made, text wider than the label starts over from home, playing or
// not: the pass then begins after the label's 1 s delay.
TEST_F(MarqueeTextTest, TheFirstCheckRestartsAnOverflowingLabel) {
    auto label = std::static_pointer_cast<MarqueeLabel>(app::MarqueeText(value(kLongTitle, false)).makeUIView(coordinator_));
    label->setFrame(platform::CGRectMake(0, 0, 200, 20));
    display(label);
    advance(0.05);
    const double home = presentedX(*label);
    advance(1.0);  // 1.05 s after making: still home
    EXPECT_NEAR(presentedX(*label), home, 1e-9);
    advance(0.25);  // 1.3 s: on its way
    EXPECT_GT(std::abs(presentedX(*label) - home), 1);
}

// Overflowing text while playing starts over from home on each update that changes the look,
// unless it was paused.
TEST_F(MarqueeTextTest, AnUpdateWhilePlayingRestartsTheScroll) {
    auto label = make(value(kLongTitle, true));
    update(*label, value(kLongTitle, true));
    const double home = presentedX(*label);
    advance(4.5);
    ASSERT_GT(std::abs(presentedX(*label) - home), 50);
    auto recoloured = value(kLongTitle, true);
    recoloured.textColor = platform::UIColor::white();
    update(*label, recoloured);
    EXPECT_NEAR(presentedX(*label), home, 1e-6);
    EXPECT_TRUE(scrolling(*label));
}

TEST_F(MarqueeTextTest, WhileNotPlayingTheLabelPausesOrStandsStillCentred) {
    struct Case {
        const char* what;
        std::string text;
        bool labelize;
        bool paused;
    };
    const Case cases[] = {
        {"long", kLongTitle, false, true},
        {"short", kShortTitle, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        coordinator_.reset();
        auto label = make(value(c.text, false));
        update(*label, value(c.text, false));
        EXPECT_EQ(label->labelize(), c.labelize);
        EXPECT_EQ(label->isPaused(), c.paused);
        const double shown = presentedX(*label);
        advance(5);
        EXPECT_NEAR(presentedX(*label), shown, 1e-9) << "stands where it is";
        EXPECT_EQ(label->textAlignment(), platform::NSTextAlignment::Center);
        label->removeFromSuperview();
    }
}

TEST_F(MarqueeTextTest, AShortTitleWhilePlayingStandsStillCentred) {
    auto label = make(value(kShortTitle, true));
    update(*label, value(kShortTitle, true));
    EXPECT_TRUE(label->labelize());
    EXPECT_FALSE(scrolling(*label));
    EXPECT_EQ(label->textAlignment(), platform::NSTextAlignment::Center);
    EXPECT_EQ(label->contentMode(), platform::UIViewContentMode::Center);

    // As drawn: the 60 points of text stand in the middle of the 200-point label, and stay there.
    for (double later : {0.0, 3.0}) {
        SCOPED_TRACE(later);
        advance(later);
        platform::WindowCanvas canvas;
        ASSERT_TRUE(canvas.paint(*window_, 1));
        const auto picture = canvas.snapshot();
        long first = -1, last = -1;
        for (size_t x = 0; x < 200; ++x)
            for (size_t y = 0; y < 20; ++y)
                if (picture->pixel(x, y).alpha > 0 && picture->pixel(x, y).red < 128) {
                    if (first < 0) first = long(x);
                    last = long(x);
                }
        ASSERT_GE(first, 0) << "the text is drawn";
        EXPECT_NEAR(double(first + last + 1) / 2, 100, 3);
        EXPECT_NEAR(double(last + 1 - first), 60, 6);
    }
}

}  // namespace

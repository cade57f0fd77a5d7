/*
 * Checks where a label puts its inner label, how far a pass carries it, how many copies are drawn
 * and how the fade mask is built. Most tests take the same path: the fixture creates a 200 by 20
 * label, applies the settings, adds it to the window and flushes, after which the resulting layers
 * are read. Settings changed later test relayout of a label already on show. Colours and positions
 * that depend on time are read after advancing the virtual clock, so the tests do not wait in real
 * time.
 */
#include <cmath>

#include "MarqueeTestSupport.h"
#include "platform/ui/animation/CAReplicatorLayer.h"
#include "platform/ui/terminal/TerminalScreen.h"

namespace marquee_testing {
namespace {

using Layout = MarqueeTest;

// The frames expected below rest on this: 50 characters of 6 points make 300. The helper divides
// by 6 in whole numbers, so a width that is not a multiple of 6 would come out shorter than asked.
TEST_F(Layout, TestTextHasTheIntendedWidth) {
    auto label = makeLabel(300);
    EXPECT_EQ(label->measuredTextSize().width, 300);
}

TEST_F(Layout, HomeFrameAwayOffsetAndCopiesByType) {
    struct Case {
        const char* name;
        MarqueeType type;
        int textWidth;
        double leading, trailing, fade;
        CGRect home;
        // Continuous types travel the text's width plus the gap: 300 + 10 of fade is 310, 300 + 30
        // of leading buffer is 330. The others travel only the overflow: 300 - 200 is 100, and two
        // buffers of 5 make it 110.
        double awayOffset;
        // Copies must still fill the label at the end of a pass. Text of 60 points moved by -60
        // needs five, reaching from -60 to 240; four would stop at 180, short of 200.
        long copies;
        // The opposite of awayOffset, so when a pass ends the first copy stands exactly where the
        // text began and the jump home cannot be seen.
        double copyShift;
        std::optional<NSTextAlignment> alignment;  // what the inner label is set to, if anything
    };
    const std::vector<Case> cases = {
        {"continuous", MarqueeType::continuous, 300, 0, 0, 10, CGRectMake(0, 0, 300, 20), -310, 2, 310, {}},
        {"continuous with leading buffer", MarqueeType::continuous, 300, 30, 0, 0, CGRectMake(30, 0, 300, 20), -330, 2,
         330, {}},
        {"continuous, text much narrower than the label", MarqueeType::continuous, 60, 0, 0, 0,
         CGRectMake(0, 0, 60, 20), -60, 5, 60, {}},
        {"continuousReverse", MarqueeType::continuousReverse, 300, 0, 0, 10, CGRectMake(-100, 0, 300, 20), 310, 2,
         -310, {}},
        {"left", MarqueeType::left, 300, 0, 0, 0, CGRectMake(0, 0, 300, 20), -100, 1, 0, NSTextAlignment::Left},
        {"leftRight", MarqueeType::leftRight, 300, 5, 5, 0, CGRectMake(5, 0, 300, 20), -110, 1, 0,
         NSTextAlignment::Left},
        {"right", MarqueeType::right, 300, 0, 0, 0, CGRectMake(-100, 0, 300, 20), 100, 1, 0, NSTextAlignment::Right},
        {"rightLeft", MarqueeType::rightLeft, 300, 5, 5, 0, CGRectMake(-105, 0, 300, 20), 110, 1, 0,
         NSTextAlignment::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = showLabel(c.textWidth, [&](MarqueeLabel& l) {
            // Text of 60 points fits in 200 and would otherwise stand still, failing the scrolling
            // check below.
            if (c.textWidth < 200) l.setForceScrolling(true);
            l.setType(c.type);
            l.setLeadingBuffer(c.leading);
            l.setTrailingBuffer(c.trailing);
            l.setFadeLength(c.fade);
        });
        EXPECT_EQ(label->homeLabelFrame(), c.home);
        EXPECT_EQ(label->sublabel()->frame(), c.home);
        EXPECT_DOUBLE_EQ(label->awayOffset(), c.awayOffset);
        auto replicator = std::dynamic_pointer_cast<CAReplicatorLayer>(label->layer());
        ASSERT_TRUE(replicator);
        EXPECT_EQ(replicator->instanceCount(), c.copies);
        // A single copy has nothing to shift, so the 0 given in those rows is not compared.
        if (c.copies > 1 || marqueeTypeIsContinuous(c.type))
            EXPECT_DOUBLE_EQ(replicator->instanceTransform().m41, c.copyShift);
        if (c.alignment) EXPECT_EQ(label->sublabel()->textAlignment(), *c.alignment);
        EXPECT_TRUE(scrolling(*label));
        // The rows share one window, so each label leaves before the next is shown.
        label->removeFromSuperview();
    }
}

TEST_F(Layout, TextThatFitsStandsStillAsAPlainLabel) {
    struct Case {
        const char* name;
        MarqueeType type;
        double leading;
        // The frame is all the room the buffer leaves, 200 - 10 = 190, not the text's 150 points;
        // that spare width is what lets the centred alignment show.
        CGRect home;
    };
    const std::vector<Case> cases = {
        {"continuous", MarqueeType::continuous, 0, CGRectMake(0, 0, 200, 20)},
        {"left with leading buffer", MarqueeType::left, 10, CGRectMake(10, 0, 190, 20)},
        {"rightLeft keeps the buffer at the right edge", MarqueeType::rightLeft, 10, CGRectMake(0, 0, 190, 20)},
        {"continuousReverse", MarqueeType::continuousReverse, 0, CGRectMake(0, 0, 200, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = showLabel(150, [&](MarqueeLabel& l) {
            l.setType(c.type);
            l.setLeadingBuffer(c.leading);
            l.setFadeLength(10);
            l.setTextAlignment(NSTextAlignment::Center);
        });
        EXPECT_EQ(label->homeLabelFrame(), c.home);
        EXPECT_EQ(label->sublabel()->frame(), c.home);
        EXPECT_EQ(label->awayOffset(), 0);
        EXPECT_EQ(label->sublabel()->textAlignment(), NSTextAlignment::Center);
        EXPECT_FALSE(mask(*label)) << "a label that does not scroll has no fade mask";
        EXPECT_FALSE(scrolling(*label));
        EXPECT_TRUE(label->passStarts.empty());
        label->removeFromSuperview();
    }
}

TEST_F(Layout, TheTextIsDrawnOnceOnScreen) {
    // The label's own text stands for its inner label's; only the inner label may draw it.
    auto label = showLabel(150, [](MarqueeLabel& l) {
        l.setType(MarqueeType::left);
        l.setLeadingBuffer(30);  // the inner label stands apart from the label's own bounds
    });
    // Set once the label is on show, so the new text has to reach the inner label through a live
    // update.
    label->setText("Harbour Lights");
    CATransaction::flush();
    pump();
    TerminalScreen::Options options;
    options.columns = 80;
    options.rows = 40;
    options.mode = TerminalScreen::OutputMode::Plain;
    options.write = [](const std::string&) {};
    const std::string frame = TerminalScreen::make(window_, options)->renderFrame();
    // Searching for one word finds the row; comparing the whole trimmed row then exposes a second
    // drawing beside the first.
    const size_t at = frame.find("Lights");
    ASSERT_NE(at, std::string::npos);
    // If the text is on the first row, rfind returns npos, and adding 1 wraps it to 0, the start
    // of the frame.
    const size_t lineStart = frame.rfind('\n', at) + 1;
    std::string line = frame.substr(lineStart, frame.find('\n', at) - lineStart);
    line.erase(0, line.find_first_not_of(' '));
    line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(line, "Harbour Lights");
}

TEST_F(Layout, LabelizeMakesWideTextStandStill) {
    auto label = showLabel(300, [](MarqueeLabel& l) { l.setLabelize(true); });
    EXPECT_FALSE(scrolling(*label));
    EXPECT_EQ(label->homeLabelFrame(), CGRectMake(0, 0, 200, 20));
    // No flush or pump follows, so the setter itself must lay out again and start the pass.
    label->setLabelize(false);
    EXPECT_TRUE(scrolling(*label));
    EXPECT_EQ(label->homeLabelFrame(), CGRectMake(0, 0, 300, 20));
}

TEST_F(Layout, NothingIsLaidOutOutsideAWindow) {
    auto label = makeLabel(300);
    label->setType(MarqueeType::left);
    // The label was never added to a view, so neither an explicit restart nor an explicit start
    // may lay it out or begin a pass.
    label->restartLabel();
    label->startScrollNow();
    EXPECT_EQ(label->homeLabelFrame(), CGRectZero);
    EXPECT_FALSE(scrolling(*label));
    EXPECT_TRUE(label->passStarts.empty());
}

TEST_F(Layout, FadeMaskPlacesBothEdgesAndRestsWithTheTrailingEdgeFaded) {
    struct Case {
        const char* name;
        MarqueeType type;
        // One colour for each mask location, from left to right; clear hides the text at that
        // edge.
        std::vector<CGColor> resting;
    };
    const CGColor black = CGColor::black(), clear = CGColor::clear();
    const std::vector<Case> cases = {
        {"continuous", MarqueeType::continuous, {black, black, black, clear}},
        {"right", MarqueeType::right, {black, black, black, clear}},
        {"rightLeft", MarqueeType::rightLeft, {clear, black, black, black}},
        {"continuousReverse", MarqueeType::continuousReverse, {clear, black, black, black}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = showLabel(300, [&](MarqueeLabel& l) {
            l.setType(c.type);
            l.setFadeLength(10);
            // Held, so that no pass starts and replaces the resting colours with its own
            // animation.
            l.setHoldScrolling(true);
        });
        auto m = mask(*label);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->bounds(), label->layer()->bounds());
        EXPECT_EQ(m->startPoint(), (CGPoint{0, 0.5}));
        EXPECT_EQ(m->endPoint(), (CGPoint{1, 0.5}));
        EXPECT_TRUE(m->shouldRasterize());
        EXPECT_EQ(m->rasterizationScale(), UIScreen::mainScreen()->scale());
        ASSERT_EQ(m->locations().size(), 4u);
        // 10 / 200 is 0.05 and its mirror is 0.95. The cast is needed because 0.05 in single
        // precision is about 7e-10 away from the double, far more than EXPECT_DOUBLE_EQ tolerates.
        EXPECT_DOUBLE_EQ(m->locations()[1], static_cast<float>(0.05));
        EXPECT_DOUBLE_EQ(m->locations()[2], static_cast<float>(0.95));
        advance(1);  // the set-up animation settles the colours
        EXPECT_EQ(m->colors(), c.resting);
        EXPECT_FALSE(scrolling(*label)) << "held";
        label->removeFromSuperview();
    }
}

TEST_F(Layout, ChangingTheFadeLengthMovesTheMaskEdgesAtUnchangedBounds) {
    auto label = showLabel(300, [](MarqueeLabel& l) { l.setFadeLength(10); });
    // The bounds stay the same, so a mask refreshed only on a change of size would keep 0.05 and
    // 0.95 instead of moving to 40 / 200 = 0.2 and 0.8.
    label->setFadeLength(40);
    auto m = mask(*label);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->locations().size(), 4u);
    EXPECT_DOUBLE_EQ(m->locations()[1], static_cast<float>(0.2));
    EXPECT_DOUBLE_EQ(m->locations()[2], static_cast<float>(0.8));
}

TEST_F(Layout, NoFadeLengthMeansNoMaskAndNoFadeAnimation) {
    auto label = showLabel(300, [](MarqueeLabel&) {});
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(label->layer()->mask());
        advance(4);
    }
    // 12 s have gone by, enough for a second pass to start, so the absence of a mask was checked
    // on a label that really scrolls.
    EXPECT_GE(label->passStarts.size(), 2u);
}

TEST_F(Layout, FadingPassAnimatesTheMaskColours) {
    auto label = showLabel(300, [](MarqueeLabel& l) { l.setFadeLength(10); });
    auto m = mask(*label);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->animationForKey("gradient"));
    EXPECT_FALSE(m->animationForKey("setupFade")) << "a pass takes over from the set-up animation";
    // While moving, both edges are faded; at rest at home, only the trailing one.
    auto colorsNow = [&] { return std::get<std::vector<CGColor>>(m->presentationLayer()->valueForKeyPath("colors")); };
    // Still inside the 1 s rest that opens a pass.
    advance(0.5);
    EXPECT_EQ(colorsNow(), (std::vector<CGColor>{CGColor::black(), CGColor::black(), CGColor::black(), CGColor::clear()}));
    // 2.5 s in all, so the text has been moving for 1.5 s.
    advance(2);
    EXPECT_EQ(colorsNow(), (std::vector<CGColor>{CGColor::clear(), CGColor::black(), CGColor::black(), CGColor::clear()}));
}

TEST_F(Layout, HoldingBeforeTheWindowLaysOutAtHomeWithoutAPass) {
    auto label = showLabel(300, [](MarqueeLabel& l) {
        l.setHoldScrolling(true);
        l.setFadeLength(10);
    });
    EXPECT_EQ(label->homeLabelFrame(), CGRectMake(0, 0, 300, 20));
    EXPECT_FALSE(scrolling(*label));
    EXPECT_TRUE(mask(*label));
    advance(20);
    EXPECT_TRUE(label->passStarts.empty());
    // A layer's position is its centre: half of the 300-point frame that starts at 0.
    EXPECT_DOUBLE_EQ(presentedX(*label), 150);
}

TEST_F(Layout, EdgeInputsGiveFiniteLayouts) {
    // Forced scrolling of a text with no width and no buffers: no division by zero anywhere.
    auto label = MarqueeLabel::create<RecordingLabel>(CGRectMake(0, 0, 200, 20));
    label->setFont(testFont());
    // A zero-width space: the text is not empty, yet it measures nothing, so both the distance to
    // travel and the spacing of copies are 0.
    label->setText("\u200B");
    label->setForceScrolling(true);
    display(label);
    ASSERT_TRUE(scrolling(*label));
    EXPECT_EQ(label->awayOffset(), 0);
    auto replicator = std::dynamic_pointer_cast<CAReplicatorLayer>(label->layer());
    EXPECT_EQ(replicator->instanceCount(), 1);
    for (const auto& step : label->builtInSequence()) EXPECT_TRUE(std::isfinite(step->timeStep()));
    advance(10);
    // The helper returns NAN when there is no presentation layer, so this also proves that one
    // exists.
    EXPECT_TRUE(std::isfinite(presentedX(*label)));

    // A label of no width that fades: the mask has no edges to place.
    auto narrow = MarqueeLabel::create<RecordingLabel>(CGRectMake(0, 0, 0, 20));
    narrow->setFont(testFont());
    narrow->setText(textOfWidth(60));
    narrow->setFadeLength(10);
    display(narrow);
    ASSERT_TRUE(mask(*narrow));
    // Dividing the 10-point fade by a width of 0 gives no finite location, so the mask exists but
    // its list stays empty.
    EXPECT_TRUE(mask(*narrow)->locations().empty());
}

}  // namespace
}  // namespace marquee_testing

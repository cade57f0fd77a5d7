/*
 * Checks the settings of a scrolling label: initial values, which setters lay the label out again,
 * key-value access, and the sizes it reports. The visible text belongs to an inner label,
 * sublabel(), so many tests write to the outer label and read from the inner one. A qualified call
 * such as UILabel::text() skips the overrides and reaches the base label's own copy. No test here
 * moves the clock, so what counts is the state right after each call.
 */
#include "MarqueeTestSupport.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

namespace marquee_testing {
namespace {

using Properties = MarqueeTest;

TEST(MarqueeValueTypes, CasesOrderAndSetAlgebra) {
    ASSERT_EQ(kAllMarqueeTypes.size(), 6u);
    // Each type's value is its place in the list, so a type added or moved in one has to be added
    // or moved in the other.
    for (size_t i = 0; i < kAllMarqueeTypes.size(); ++i) EXPECT_EQ(static_cast<size_t>(kAllMarqueeTypes[i]), i);
    EXPECT_EQ(EdgeFade::leading.rawValue, 1);
    EXPECT_EQ(EdgeFade::trailing.rawValue, 2);
    // The edges are bits: 1 and 2 together give 3, and taking the leading edge away leaves 2.
    const EdgeFade both{EdgeFade::leading, EdgeFade::trailing};
    EXPECT_EQ(both.rawValue, 3);
    EXPECT_TRUE(both.contains(EdgeFade::trailing));
    EXPECT_FALSE(EdgeFade::leading.contains(EdgeFade::trailing));
    EXPECT_TRUE(EdgeFade{}.isEmpty());
    EXPECT_EQ(both.subtracting(EdgeFade::leading), EdgeFade::trailing);
    // The same number in another case is a different speed; the setter's check for a change relies
    // on this.
    EXPECT_NE(SpeedLimit::rate(7), SpeedLimit::duration(7));
}

TEST_F(Properties, InitialValues) {
    auto label = MarqueeLabel::create(CGRectMake(0, 0, 200, 20));
    EXPECT_EQ(label->type(), MarqueeType::continuous);
    EXPECT_FALSE(label->scrollSequence());
    EXPECT_EQ(label->animationCurve(), UIViewAnimationCurve::Linear);
    EXPECT_FALSE(label->labelize() || label->holdScrolling() || label->forceScrolling() || label->tapToScroll());
    EXPECT_EQ(label->speed(), SpeedLimit::duration(7.0));
    EXPECT_EQ(label->leadingBuffer(), 0);
    EXPECT_EQ(label->trailingBuffer(), 0);
    EXPECT_EQ(label->fadeLength(), 0);
    EXPECT_EQ(label->animationDelay(), 1.0);
    // Before any text is set there is nothing to place, so the home frame is zero and there is no
    // way to travel.
    EXPECT_EQ(label->homeLabelFrame(), CGRectZero);
    EXPECT_EQ(label->awayOffset(), 0);
    EXPECT_FALSE(label->scrollCompletionBlock());
    ASSERT_TRUE(label->sublabel());
    EXPECT_EQ(label->sublabel()->tag(), 700);
    EXPECT_EQ(label->sublabel()->superview(), label);
    EXPECT_EQ(label->sublabel()->frame(), CGRectMake(0, 0, 200, 20));
    // Both baselines come from the inner label, since that is where the text is drawn.
    EXPECT_EQ(label->viewForBaselineLayout(), label->sublabel());
    EXPECT_EQ(label->viewForLastBaselineLayout(), label->sublabel());
    EXPECT_TRUE(label->clipsToBounds());
    EXPECT_EQ(label->numberOfLines(), 1);
}

TEST_F(Properties, InitialiserLimitsTheFadeToHalfTheWidth) {
    struct Case {
        double width, fade, stored;
    };
    // The stored fade is the smaller of the one asked for and half the width: for a width of 60 a
    // fade of 40 becomes 30, while 10 stays 10.
    for (const auto& c : std::vector<Case>{{60, 40, 30}, {60, 10, 10}, {200, 0, 0}}) {
        auto byDuration = MarqueeLabel::createWithDuration(CGRectMake(0, 0, c.width, 20), 3, c.fade);
        EXPECT_EQ(byDuration->fadeLength(), c.stored);
        EXPECT_EQ(byDuration->speed(), SpeedLimit::duration(3));
        auto byRate = MarqueeLabel::createWithRate(CGRectMake(0, 0, c.width, 20), 30, c.fade);
        EXPECT_EQ(byRate->fadeLength(), c.stored);
        EXPECT_EQ(byRate->speed(), SpeedLimit::rate(30));
    }
    auto label = MarqueeLabel::create(CGRectMake(0, 0, 60, 20));
    label->setFadeLength(40);
    EXPECT_EQ(label->fadeLength(), 40) << "the setter does not limit";
}

TEST_F(Properties, SettersRelayoutOnlyOnChange) {
    struct Case {
        const char* name;
        std::function<void(MarqueeLabel&)> change;
        int relayouts;
    };
    // Each row starts from a shown label with default settings and a text 300 wide, so "same"
    // means equal to those: a duration of 7, buffers of 0, the continuous type. The number is how
    // many relayouts the change causes. Setters do not gather their work, so setting both buffers
    // counts 2.
    const std::vector<Case> cases = {
        {"same text", [](MarqueeLabel& l) { l.setText(textOfWidth(300)); }, 0},
        {"new text", [](MarqueeLabel& l) { l.setText(textOfWidth(240)); }, 1},
        {"same speed", [](MarqueeLabel& l) { l.setSpeed(SpeedLimit::duration(7)); }, 0},
        {"same payload, other case", [](MarqueeLabel& l) { l.setSpeed(SpeedLimit::rate(7)); }, 1},
        {"scroll rate", [](MarqueeLabel& l) { l.setScrollRate(40); }, 1},
        {"same scroll duration", [](MarqueeLabel& l) { l.setScrollDuration(7); }, 0},
        {"same type", [](MarqueeLabel& l) { l.setType(MarqueeType::continuous); }, 0},
        {"type", [](MarqueeLabel& l) { l.setType(MarqueeType::left); }, 1},
        {"buffers", [](MarqueeLabel& l) { l.setLeadingBuffer(4), l.setTrailingBuffer(4); }, 2},
        {"same buffer", [](MarqueeLabel& l) { l.setLeadingBuffer(0); }, 0},
        {"same font", [](MarqueeLabel& l) { l.setFont(testFont()); }, 0},
        {"font", [](MarqueeLabel& l) { l.setFont(UIFont::systemFontOfSize(12)); }, 1},
        {"fade", [](MarqueeLabel& l) { l.setFadeLength(8); }, 1},
        {"labelize", [](MarqueeLabel& l) { l.setLabelize(true); }, 1},
        {"colour", [](MarqueeLabel& l) { l.setTextColor(UIColor::gray()); }, 0},
        {"size category limits", [](MarqueeLabel& l) {
             // Each limit lays the label out by itself, hence 2. Setting the upper limit to none,
             // as in the next row, is no change.
             l.setMinimumContentSizeCategory("UICTContentSizeCategoryS");
             l.setMaximumContentSizeCategory("UICTContentSizeCategoryXL");
         }, 2},
        {"no size category limit, as before", [](MarqueeLabel& l) { l.setMaximumContentSizeCategory(std::nullopt); }, 0},
        {"same size-font flag", [](MarqueeLabel& l) { l.setAdjustsFontForContentSizeCategory(false); }, 0},
        {"size-font flag", [](MarqueeLabel& l) { l.setAdjustsFontForContentSizeCategory(true); }, 1},
        {"delay, curve, sequence", [](MarqueeLabel& l) {
             // These three are only read at the next relayout and cause none themselves, not even
             // the sequence, which goes from unset to an empty one.
             l.setAnimationDelay(2);
             l.setAnimationCurve(UIViewAnimationCurve::EaseIn);
             l.setScrollSequence(MarqueeSequence{});
         }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = showLabel(300, [](MarqueeLabel&) {});
        // Display itself lays the label out, so only the difference from here on belongs to the
        // change.
        const int before = label->relayouts;
        c.change(*label);
        EXPECT_EQ(label->relayouts - before, c.relayouts);
        // Takes the label off the shared window, so that it does not stay there beside the label
        // of the next row.
        label->removeFromSuperview();
    }
}

TEST_F(Properties, NoTextAndNoneAreTheSame) {
    auto label = MarqueeLabel::create<RecordingLabel>(CGRectMake(0, 0, 200, 20));
    // A new label has no text, so setting none is not a change and causes no relayout.
    label->setText(std::nullopt);
    EXPECT_EQ(label->relayouts, 0);
    EXPECT_FALSE(label->text());
}

TEST_F(Properties, SpeedAccessorsReadOnlyTheirOwnCase) {
    auto label = MarqueeLabel::create(CGRectMake(0, 0, 200, 20));
    // A speed is either a duration or a rate. The accessor of the case not in use gives 0 and does
    // not convert, so 0 here means "not set this way". Setting a rate replaces the duration.
    EXPECT_EQ(label->scrollDuration(), 7);
    EXPECT_EQ(label->scrollRate(), 0);
    label->setScrollRate(25);
    EXPECT_EQ(label->scrollDuration(), 0);
    EXPECT_EQ(label->scrollRate(), 25);
    EXPECT_EQ(label->speed(), SpeedLimit::rate(25));
}

TEST_F(Properties, AlwaysOneLine) {
    auto label = MarqueeLabel::create(CGRectMake(0, 0, 200, 20));
    // 0 stands for "as many lines as needed" in a plain UILabel; here it is overruled just as 3
    // is.
    for (long lines : {0L, 3L}) {
        label->setNumberOfLines(lines);
        EXPECT_EQ(label->numberOfLines(), 1);
    }
}

TEST_F(Properties, TapToScrollAttachesAndRemovesARecognizer) {
    auto label = MarqueeLabel::create(CGRectMake(0, 0, 200, 20));
    EXPECT_FALSE(label->isUserInteractionEnabled());
    // Already off, so this must neither add a recognizer nor turn interaction on.
    label->setTapToScroll(false);
    EXPECT_FALSE(label->isUserInteractionEnabled());
    label->setTapToScroll(true);
    ASSERT_EQ(label->gestureRecognizers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<UITapGestureRecognizer>(label->gestureRecognizers().front()));
    EXPECT_TRUE(label->isUserInteractionEnabled());
    // Turning it off has to undo both effects, the recognizer and the interaction.
    label->setTapToScroll(false);
    EXPECT_TRUE(label->gestureRecognizers().empty());
    EXPECT_FALSE(label->isUserInteractionEnabled());

    // Off on a label without recognizers only disables interaction.
    auto plain = MarqueeLabel::create(CGRectMake(0, 0, 200, 20));
    plain->setUserInteractionEnabled(true);
    plain->setTapToScroll(true);
    // A copy of the pointer, not a reference into the list, since the next line takes the entry
    // out of that list.
    const auto recognizer = plain->gestureRecognizers().front();
    plain->removeGestureRecognizer(recognizer);
    // The label still counts as tap to scroll but its recognizer is already gone, so the removal
    // has to cope with an empty list and still turn interaction off.
    plain->setTapToScroll(false);
    EXPECT_FALSE(plain->isUserInteractionEnabled());
    EXPECT_TRUE(plain->gestureRecognizers().empty());
}

TEST_F(Properties, TextAttributesLiveOnTheInnerLabel) {
    auto label = MarqueeLabel::create(CGRectMake(0, 0, 200, 20));
    label->setText("Song");
    label->setTextColor(UIColor::gray());
    label->setBackgroundColor(UIColor::white());
    label->setShadowOffset({1, 2});
    label->setHighlighted(true);
    label->setEnabled(false);
    label->setContentMode(UIViewContentMode::Center);
    label->setIsAccessibilityElement(true);
    label->setMinimumContentSizeCategory("UICTContentSizeCategoryM");
    // From here on the values are read from the inner label, although each was set on the outer
    // one.
    const auto& inner = *label->sublabel();
    EXPECT_EQ(inner.minimumContentSizeCategory(), "UICTContentSizeCategoryM");
    // The size category limit is kept in both places; the qualified call reads the base label's
    // own value.
    EXPECT_EQ(label->UILabel::minimumContentSizeCategory(), "UICTContentSizeCategoryM");
    EXPECT_EQ(inner.text(), "Song");
    EXPECT_EQ(inner.textColor(), UIColor::gray());
    EXPECT_EQ(inner.backgroundColor(), UIColor::white());
    EXPECT_EQ(inner.shadowOffset(), (CGSize{1, 2}));
    EXPECT_TRUE(inner.isHighlighted());
    EXPECT_FALSE(inner.isEnabled());
    EXPECT_EQ(inner.contentMode(), UIViewContentMode::Center);
    EXPECT_EQ(label->contentMode(), UIViewContentMode::Center);
    EXPECT_TRUE(inner.isAccessibilityElement());
    // The base label keeps a copy for callers that read it directly.
    EXPECT_EQ(label->UILabel::text(), "Song");
    EXPECT_EQ(label->UILabel::textColor(), UIColor::gray());
}

TEST_F(Properties, InterfaceLoadingHandsBaseValuesToTheInnerLabel) {
    auto label = MarqueeLabel::create(CGRectMake(0, 0, 200, 20));
    // Qualified calls write to the base label only, as loading from an interface file would, and
    // leave the inner label as it was.
    label->UILabel::setText("Loaded");
    label->UILabel::setFont(UIFont::boldSystemFontOfSize(13));
    label->setTextAlignment(NSTextAlignment::Right);
    label->setLineBreakMode(NSLineBreakMode::Clipping);
    // This is the step that copies the base values inwards; the checks below depend on it.
    label->awakeFromNib();
    const auto& inner = *label->sublabel();
    EXPECT_EQ(inner.text(), "Loaded");
    EXPECT_EQ(inner.font(), UIFont::boldSystemFontOfSize(13));
    EXPECT_EQ(inner.backgroundColor(), UIColor::clear()) << "no base colour gives clear";
    EXPECT_EQ(inner.textAlignment(), NSTextAlignment::Right);
    EXPECT_EQ(inner.lineBreakMode(), NSLineBreakMode::Clipping);
}

TEST_F(Properties, KeyValueAccessReachesTheLabelsSettings) {
    struct Case {
        const char* key;
        Value value;
        std::function<bool(const MarqueeLabel&)> applied;
    };
    // Each row writes a value that differs from the default, so that `applied` can only hold after
    // the write. The tap row also asks for the recognizer, which shows that the key goes through
    // the setter and does not just change a flag.
    const std::vector<Case> cases = {
        {"labelize", Value(true), [](const MarqueeLabel& l) { return l.labelize(); }},
        {"holdScrolling", Value(true), [](const MarqueeLabel& l) { return l.holdScrolling(); }},
        {"forceScrolling", Value(true), [](const MarqueeLabel& l) { return l.forceScrolling(); }},
        {"tapToScroll", Value(true), [](const MarqueeLabel& l) { return l.tapToScroll() && !l.gestureRecognizers().empty(); }},
        {"scrollDuration", Value(3.5), [](const MarqueeLabel& l) { return l.speed() == SpeedLimit::duration(3.5); }},
        {"scrollRate", Value(40), [](const MarqueeLabel& l) { return l.speed() == SpeedLimit::rate(40); }},
        {"leadingBuffer", Value(6.0), [](const MarqueeLabel& l) { return l.leadingBuffer() == 6; }},
        {"trailingBuffer", Value(7.0), [](const MarqueeLabel& l) { return l.trailingBuffer() == 7; }},
        {"fadeLength", Value(8.0), [](const MarqueeLabel& l) { return l.fadeLength() == 8; }},
        {"animationDelay", Value(0.5), [](const MarqueeLabel& l) { return l.animationDelay() == 0.5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto label = MarqueeLabel::create(CGRectMake(0, 0, 200, 20));
        const Value before = label->valueForKey(c.key);
        // A string is the wrong kind of value for these keys. It has to leave the setting as it
        // was, without an error.
        label->setValueForKey(c.key, Value("not a number"));
        EXPECT_EQ(label->valueForKey(c.key), before) << "ignored";
        label->setValueForKey(c.key, c.value);
        EXPECT_TRUE(c.applied(*label));
        // Reading back gives an equal value, also for the rate, which is written as the integer
        // 40.
        EXPECT_EQ(label->valueForKey(c.key), c.value);
    }
    // Booleans may arrive as numbers, as from an archive.
    auto label = MarqueeLabel::create(CGRectMake(0, 0, 200, 20));
    label->setValueForKey("holdScrolling", Value(1));
    EXPECT_TRUE(label->holdScrolling());
    // The number 1 is stored as a boolean and read back as true, not as 1.
    EXPECT_EQ(label->valueForKey("holdScrolling"), Value(true));
}

TEST_F(Properties, SizesIncludeTheLeadingBufferOnly) {
    auto label = makeLabel(300);
    label->setLeadingBuffer(7);
    label->setTrailingBuffer(9);
    // 300 + 7 = 307: the trailing buffer of 9 is left out here and in the intrinsic size. Callers
    // who want the bare text ask for the buffers to be excluded.
    EXPECT_EQ(label->sizeThatFits({0, 0}), (CGSize{307, 12}));
    EXPECT_EQ(label->fittingSize({0, 0}, MarqueeLabel::Buffers::excluded), (CGSize{300, 12}));
    EXPECT_EQ(label->intrinsicContentSize(), (CGSize{307, 12}));
    // The measured size has neither buffer, and its height is 20 where the fitting sizes above
    // give 12.
    EXPECT_EQ(label->measuredTextSize(), (CGSize{300, 20}));

    auto huge = makeLabel(6 * 1000);
    // A measured width has an upper bound: a text 6000 wide is reported as 5461.
    EXPECT_EQ(huge->measuredTextSize().width, 5461.0);
}

TEST_F(Properties, ShrinkableTextScrollsOnlyWhenEvenTheSmallestSizeIsTooWide) {
    struct Case {
        const char* name;
        int textWidth;
        double scale;
        bool scrolls;
    };
    // What counts is the width at the smallest allowed size: 300 x 0.5 = 150 and 180 x 1.0 = 180
    // fit, while 360 x 0.6 = 216 does not.
    const std::vector<Case> cases = {
        {"fits at half size", 300, 0.5, false},
        {"too wide even at 0.6", 360, 0.6, true},
        {"fits at full size", 180, 1.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = makeLabel(c.textWidth);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(c.scale);
        EXPECT_EQ(label->needsScrolling(), c.scrolls);
        // A text that scrolls is shown at full size, so the inner label's factor goes to 1.
        // Otherwise it keeps the given factor and may shrink.
        EXPECT_EQ(label->sublabel()->minimumScaleFactor(), c.scrolls ? 1.0 : c.scale);
    }
}

}  // namespace
}  // namespace marquee_testing

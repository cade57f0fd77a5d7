// The touch and click signal module fed by real touches through the gesture recognizer that ad
// views attach.

#include <gtest/gtest.h>

#include "AdsUITest.h"
#include "ads/render/views/GADGestureRecognizer.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIView.h"

namespace {

using platform::CGPoint;
using platform::CGRect;
using platform::Value;

// Puts an ad view of 320x50 at (10, 100) in a window and attaches the recognizer to it. Tests send
// touches to the window, the recognizer passes those on the ad view to signals_, and the tests
// read them back as decoded tokens. The window point (50, 120) lies inside the view.
class TouchSignals : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        window_ = makeWindow(makeScene());
        adView_ = platform::UIView::make(CGRect{{10, 100}, {320, 50}});
        window_->addSubview(adView_);
        // The recognizer writes into the fixture's module, not into a copy, which is why the tests
        // can read the touches from signals_.
        recognizer_ = std::make_shared<GADGestureRecognizer>(signals_);
        adView_->addGestureRecognizer(recognizer_);
    }

    // The token of "tsig=<token>", decoded.
    Value::Dictionary gestureRecord() {
        std::string text;
        // EXPECT is used because gtest's ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(signals_.appendGestureEntry(text));
        EXPECT_EQ(text.rfind("tsig=", 0), 0u) << text;
        // 5 is the length of "tsig=". A token that does not decode gives an empty record, and the
        // at() calls in the tests then throw.
        return GADTouchSignals::decodeToken(text.substr(5)).value_or(Value::Dictionary());
    }

    // Declared first and therefore destroyed last, after the fixture's reference to the recognizer
    // that writes into it.
    GADTouchSignals signals_;
    std::shared_ptr<platform::UIWindow> window_;
    std::shared_ptr<platform::UIView> adView_;
    std::shared_ptr<GADGestureRecognizer> recognizer_;
};

TEST_F(TouchSignals, TouchesOnTheAdViewAreRecordedWithTheirPlacesAndTimes) {
    EXPECT_TRUE(signals_.initialize("vira-sdk-i-v12.1.0", {{"key_1", Value(false)}}));
    // The first initialization wins. The second is refused, and the record below still has the
    // first version and flags.
    EXPECT_FALSE(signals_.initialize("other", {}));

    auto touch = window_->beginTouch(CGPoint{50, 120});
    // 0.08 seconds is 80 milliseconds. The clock starts at 1000000, so the touch begins at 1000000
    // and ends at 1000080.
    clock_->advance(0.08);
    window_->moveTouch(touch, CGPoint{52, 121});
    window_->endTouch(touch);
    window_->tap(CGPoint{200, 400});  // outside the ad view: not seen

    const Value::Dictionary record = gestureRecord();
    EXPECT_EQ(record.at("v"), Value("vira-sdk-i-v12.1.0"));
    EXPECT_EQ(record.at("f"), Value::dictionary({{"key_1", Value(false)}}));
    // The counts of began, moved and ended touches are 1 each. The tap outside the view would have
    // made the first and the last 2.
    EXPECT_EQ(record.at("tb"), Value(1));
    EXPECT_EQ(record.at("tm"), Value(1));
    EXPECT_EQ(record.at("te"), Value(1));
    EXPECT_EQ(record.at("tc"), Value(0));
    // The module keeps window coordinates: (50, 120) on touch down and, after the move, (52, 121)
    // on release.
    EXPECT_EQ(record.at("dl"), Value::array({Value(50.0), Value(120.0)}));
    EXPECT_EQ(record.at("ul"), Value::array({Value(52.0), Value(121.0)}));
    EXPECT_EQ(record.at("dt"), Value(1000000));
    EXPECT_EQ(record.at("ut"), Value(1000080));

    EXPECT_EQ(recognizer_->touchDownCount(), 1u);
    EXPECT_EQ(recognizer_->touchUpCount(), 1u);
    // The recognizer keeps the same point relative to the view at (10, 100): 50 - 10 = 40 and 120
    // - 100 = 20.
    EXPECT_EQ(recognizer_->lastTouchDownLocation().x, 40.0);  // in the ad view's coordinates
    EXPECT_EQ(recognizer_->lastTouchDownLocation().y, 20.0);
    // The recognizer watches without recognizing. Staying in Possible is what lets other
    // recognizers on the view do their work.
    EXPECT_EQ(recognizer_->state(), platform::UIGestureRecognizerState::Possible);
}

TEST_F(TouchSignals, RecognizerLeavesTheViewsOwnTapsAlone) {
    int taps = 0;
    // Both recognizers sit on the same view, and one tap has to reach both: the handler runs once
    // and the module counts one ended touch.
    adView_->addGestureRecognizer(std::make_shared<platform::UITapGestureRecognizer>([&](auto&) { ++taps; }));
    window_->tap(CGPoint{50, 120});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(gestureRecord().at("te"), Value(1));
}

TEST_F(TouchSignals, ClickEntryIsOneTokenWithTheClickAndTheTouchedView) {
    // The tap lands inside adView_ and outside the second view added below, which is what makes
    // "vt" true for one and false for the other.
    window_->tap(CGPoint{50, 120});
    struct Case {
        std::shared_ptr<platform::UIView> view;
        Value frame;
        Value touchedInside;
    };
    auto elsewhere = platform::UIView::make(CGRect{{0, 300}, {100, 100}});
    window_->addSubview(elsewhere);
    for (const Case& c : {Case{adView_, Value::array({Value(10.0), Value(100.0), Value(320.0), Value(50.0)}), Value(true)},
                          Case{elsewhere, Value::array({Value(0.0), Value(300.0), Value(100.0), Value(100.0)}), Value(false)},
                          Case{nullptr, Value(), Value()}}) {
        std::string text;
        ASSERT_TRUE(signals_.appendClickEntry(text, "AXyz123", c.view));
        // The token goes into a URL query as it is. Any of these characters would split it or
        // change its meaning there.
        EXPECT_EQ(text.find_first_of("=&?/+"), std::string::npos) << text;
        const auto record = GADTouchSignals::decodeToken(text).value_or(Value::Dictionary());
        EXPECT_EQ(record.at("ai"), Value("AXyz123"));
        // A missing key is read as a null value, so the case without a view expects "vf" and "vt"
        // to be left out.
        EXPECT_EQ(record.count("vf") ? record.at("vf") : Value(), c.frame);
        EXPECT_EQ(record.count("vt") ? record.at("vt") : Value(), c.touchedInside);
    }
}

TEST_F(TouchSignals, ViewAndClickValuesAndUserPreferenceEvents) {
    EXPECT_TRUE(signals_.recordUserPreferenceEvent(std::string("a1b2"), GADUserPreferenceEventType::IdentifierSubstitute));
    // An event without an identifier is accepted too; its record below has a type and a time but
    // no "id".
    EXPECT_TRUE(signals_.recordUserPreferenceEvent(std::nullopt, GADUserPreferenceEventType::IdentifierSubstituteV2));

    std::string view;
    // Without a view this call refuses and returns false. The variant without a view further down
    // is the one for that situation.
    EXPECT_FALSE(signals_.writeViewValue(view, nullptr));
    ASSERT_TRUE(signals_.writeViewValue(view, adView_));
    const auto viewRecord = GADTouchSignals::decodeToken(view).value_or(Value::Dictionary());
    EXPECT_EQ(viewRecord.at("vf"), Value::array({Value(10.0), Value(100.0), Value(320.0), Value(50.0)}));
    // The two types are written as 7 and 8, and the times are the test clock's milliseconds, which
    // have not moved since the start.
    EXPECT_EQ(viewRecord.at("up"), Value::array({Value::dictionary({{"t", Value(7)}, {"id", Value("a1b2")}, {"ts", Value(1000000)}}),
                                                 Value::dictionary({{"t", Value(8)}, {"ts", Value(1000000)}})}));

    // Without a view: the touches alone, no frame.
    std::string withoutView;
    ASSERT_TRUE(signals_.writeViewValueWithoutView(withoutView));
    const auto withoutViewRecord = GADTouchSignals::decodeToken(withoutView).value_or(Value::Dictionary());
    EXPECT_FALSE(withoutViewRecord.contains("vf"));
    EXPECT_TRUE(withoutViewRecord.contains("tb"));

    std::string click;
    EXPECT_FALSE(signals_.writeClickValue(click, "", adView_));
    ASSERT_TRUE(signals_.writeClickValue(click, "https://ads.example/click?ai=1", adView_));
    EXPECT_EQ(GADTouchSignals::decodeToken(click).value_or(Value::Dictionary()).at("c"),
              Value("https://ads.example/click?ai=1"));
}

TEST_F(TouchSignals, EachUserPreferenceEventTypeKeepsOnlyItsLatestEvent) {
    // Every request hands its identifiers again; a withdrawal hands none.
    for (int request = 0; request < 3; ++request) {
        // Three rounds with two types make six calls, but just two events may remain, one per
        // type.
        signals_.recordUserPreferenceEvent(std::string("a1b2"), GADUserPreferenceEventType::IdentifierSubstitute);
        signals_.recordUserPreferenceEvent(std::string("c3d4"), GADUserPreferenceEventType::IdentifierSubstituteV2);
    }
    // One second later the time is 1001000, so the withdrawal can be told from the events recorded
    // at 1000000.
    clock_->advance(1);
    signals_.recordUserPreferenceEvent(std::nullopt, GADUserPreferenceEventType::IdentifierSubstitute);
    // The withdrawal replaces the event of type 7 and does not delete it: the "id" goes and the
    // time is new. Type 8 keeps its own identifier and time. The order follows the type, not the
    // time, so the newer event still comes first.
    EXPECT_EQ(gestureRecord().at("up"),
              Value::array({Value::dictionary({{"t", Value(7)}, {"ts", Value(1001000)}}),
                            Value::dictionary({{"t", Value(8)}, {"id", Value("c3d4")}, {"ts", Value(1000000)}})}));
}

TEST_F(TouchSignals, MalformedTokensDecodeToNothing) {
    for (const char* token : {"", "!!!!", "bm90IGpzb24", "WzEsMl0", "eyJhIjox"}) {  // not JSON, an array, cut short
        EXPECT_EQ(GADTouchSignals::decodeToken(token), std::nullopt) << token;
    }
    // The counterpart that does decode. It has ten characters and no "=" at the end, so tokens are
    // read without padding.
    EXPECT_EQ(GADTouchSignals::decodeToken("eyJhIjoxfQ"), (Value::Dictionary{{"a", Value(1)}}));
}

}  // namespace

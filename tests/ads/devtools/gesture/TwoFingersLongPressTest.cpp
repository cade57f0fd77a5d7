// The two-finger hold on the virtual clock, fed through a window's synthetic touches: the second
// finger's deadline, the hold's length, the movement allowed between two move events, a third
// finger, an early lift and a cancellation.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "AdsUITest.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/devtools/gesture/GADTwoFingersLongPressGestureRecognizer.h"
#include "platform/ui/kit/UIView.h"

namespace {

using platform::CGPoint;

// One step of a gesture. Fingers are numbered in the order they went down.
struct Down {
    CGPoint at;
};
// Fingers that land in one event.
struct DownTogether {
    std::vector<CGPoint> at;
};
// An offset from where the finger is now, not from where it went down, so several moves of one
// finger add up.
struct Move {
    // An index into touches_. Fingers that land together take consecutive numbers in the order of
    // their list, so in DownTogether{{a, b}} finger 0 is a and finger 1 is b.
    size_t finger;
    double dx, dy;
};
struct Up {
    size_t finger;
};
struct Cancel {
    size_t finger;
};
struct Wait {
    double seconds;
};
using Step = std::variant<Down, DownTogether, Move, Up, Cancel, Wait>;

class TwoFingersLongPressTest : public adstest::AdsUITest {
protected:
    void SetUp() override {
        adstest::AdsUITest::SetUp();
        GADSettings::sharedInstance()->resetToDefaults();
        window_ = makeWindow(makeScene());
        view_ = std::make_shared<platform::UIView>(platform::CGRectMake(0, 100, 320, 50));
        window_->rootViewController()->view()->addSubview(view_);
        // Counts every call of the action. A case that expects 1 therefore also fails if one hold
        // calls it twice.
        recognizer_ = std::make_shared<GADTwoFingersLongPressGestureRecognizer>([this](platform::UIGestureRecognizer&) {
            ++recognized_;
        });
        view_->addGestureRecognizer(recognizer_);
        pump();
    }
    void TearDown() override {
        // Touches that already ended or were cancelled are finished and must not be ended again.
        // The rest are lifted before the base class takes down its part of the fixture.
        for (auto& touch : touches_)
            if (touch->phase() != platform::UITouchPhase::Ended && touch->phase() != platform::UITouchPhase::Cancelled)
                window_->endTouch(touch);
        adstest::AdsUITest::TearDown();
    }

    // Runs the steps; time moves in small steps so that timers fire when due.
    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            if (auto* down = std::get_if<Down>(&step)) {
                touches_.push_back(window_->beginTouch(down->at));
            } else if (auto* together = std::get_if<DownTogether>(&step)) {
                for (auto& touch : window_->beginTouches(together->at)) touches_.push_back(touch);
            } else if (auto* move = std::get_if<Move>(&step)) {
                const CGPoint at = touches_[move->finger]->locationInWindow();
                window_->moveTouch(touches_[move->finger], {at.x + move->dx, at.y + move->dy});
            } else if (auto* up = std::get_if<Up>(&step)) {
                window_->endTouch(touches_[up->finger]);
            } else if (auto* cancel = std::get_if<Cancel>(&step)) {
                window_->cancelTouch(touches_[cancel->finger]);
            } else if (auto* wait = std::get_if<Wait>(&step)) {
                // The last step is cut to what is left, so a wait does not overshoot. The
                // tolerance of 1e-9 absorbs rounding in the sum of 0.05 steps, which could
                // otherwise add one more step of almost no length: Wait{0.8} is 16 steps.
                for (double waited = 0; waited < wait->seconds - 1e-9; waited += 0.05) {
                    clock_->advance(std::min(0.05, wait->seconds - waited));
                    pump();
                }
            }
        }
    }

    struct Case {
        const char* name;
        std::vector<Step> steps;
        int recognized;
    };
    // Runs the case, lifts the fingers still down and lets the recognizer start again.
    void check(const Case& c) {
        SCOPED_TRACE(c.name);
        recognized_ = 0;
        // Finger numbers are positions in this list, so it has to be empty for each case to count
        // from 0.
        touches_.clear();
        run(c.steps);
        // Compared before the remaining fingers are lifted, so a hold has to be recognised while
        // it lasts and not on release.
        EXPECT_EQ(recognized_, c.recognized);
        for (auto& touch : touches_)
            if (touch->phase() != platform::UITouchPhase::Ended && touch->phase() != platform::UITouchPhase::Cancelled)
                window_->endTouch(touch);
        touches_.clear();
        // One recognizer serves all the cases. The half second lets it return to NoFinger, which
        // is checked next, since a state left over would change the outcome of the following case.
        run({Wait{0.5}});
        EXPECT_EQ(recognizer_->gestureState(), GADTwoFingersLongPressGestureRecognizer::NoFinger);
    }

    std::shared_ptr<platform::UIWindow> window_;
    std::shared_ptr<platform::UIView> view_;
    std::shared_ptr<GADTwoFingersLongPressGestureRecognizer> recognizer_;
    std::vector<std::shared_ptr<platform::UITouch>> touches_;
    int recognized_ = 0;
};

TEST_F(TwoFingersLongPressTest, RecognisesOnlyAStillTwoFingerHoldOfTwoSeconds) {
    // These points, and the others in the table, lie inside the view, which covers x 0 to 320 and
    // y 100 to 150.
    const CGPoint a{100, 120}, b{140, 125};
    // The times bracket the limits from both sides: a second finger passes after 0.8 s and fails
    // after 1.2 s, and a hold passes at 2.1 s and fails at 1.9 s. Movement is judged per axis and
    // per move. {5, 5} passes although it is about 7.1 points long, while 6 along one axis fails.
    // In the slow drift finger 0 travels 12 points each way, but in moves of 4, and the waits of
    // 0.3, 0.3 and 1.5 s complete the hold.
    const Case cases[] = {
        {"second finger 0.8 s after the first, held 2 s", {Down{a}, Wait{0.8}, Down{b}, Wait{2.1}}, 1},
        {"second finger 1.2 s after the first", {Down{a}, Wait{1.2}, Down{b}, Wait{2.5}}, 0},
        {"two fingers together, held 2 s", {DownTogether{{a, b}}, Wait{2.1}}, 1},
        {"two fingers together, held 1.9 s", {DownTogether{{a, b}}, Wait{1.9}}, 0},
        {"a third finger at once", {DownTogether{{a, b}}, Down{{200, 130}}, Wait{2.5}}, 0},
        {"three fingers together, held 2 s", {DownTogether{{a, b, {200, 130}}}, Wait{2.5}}, 0},
        {"a third finger late in the hold", {Down{a}, Down{b}, Wait{1.8}, Down{{200, 130}}, Wait{0.5}}, 0},
        {"two more fingers together in the hold", {DownTogether{{a, b}}, Wait{1}, DownTogether{{{200, 130}, {240, 135}}}, Wait{2.5}},
         0},
        {"one finger alone", {Down{a}, Wait{3}}, 0},
        {"a move of 6 points", {DownTogether{{a, b}}, Wait{0.5}, Move{1, 6, 0}, Wait{2}}, 0},
        {"a move of 6 points up", {DownTogether{{a, b}}, Wait{0.5}, Move{0, 0, -6}, Wait{2}}, 0},
        {"a slow drift of 4-point moves",
         {DownTogether{{a, b}}, Move{0, 4, 4}, Wait{0.3}, Move{0, 4, 4}, Move{1, -4, 4}, Wait{0.3}, Move{0, 4, 4},
          Move{1, 4, -4}, Wait{1.5}},
         1},
        {"a move of exactly 5 points", {DownTogether{{a, b}}, Move{1, 5, 5}, Wait{2.1}}, 1},
        {"a finger lifted 1.5 s into the hold", {DownTogether{{a, b}}, Wait{1.5}, Up{1}, Wait{1}}, 0},
        {"a cancelled touch", {DownTogether{{a, b}}, Wait{1}, Cancel{0}, Wait{1.5}}, 0},
    };
    for (const Case& c : cases) check(c);
}

// Each case has the opposite outcome under the defaults. A second finger after 0.4 s would be in
// time but now exceeds 0.3 s. A hold of 1.1 s with a move of 9 would be too short and too
// restless, but now meets the 1 s minimum and stays within 10 points.
TEST_F(TwoFingersLongPressTest, FollowsTheSettingsForTimesAndMovement) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"maximum_debug_gesture_press_interval", platform::Value(0.3)},
         {"gads:minimum_debug_gesture_press_duration", platform::Value(1.0)},
         {"maximum_debug_gesture_axis_threshold", platform::Value(static_cast<int64_t>(10))}});
    const Case cases[] = {
        {"second finger after 0.4 s", {Down{{100, 120}}, Wait{0.4}, Down{{120, 120}}, Wait{1.2}}, 0},
        {"held 1.1 s with a move of 9", {DownTogether{{{100, 120}, {120, 120}}}, Move{0, 9, 0}, Wait{1.1}}, 1},
    };
    for (const Case& c : cases) check(c);
    // SetUp resets the settings for this fixture only; other tests in the process would still see
    // the changed values.
    GADSettings::sharedInstance()->resetToDefaults();
}

}  // namespace

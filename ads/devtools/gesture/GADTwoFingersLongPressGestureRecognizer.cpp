/*
 * Recognises a two-finger hold with a small finger count and two timers. The first finger starts a
 * timer that fails the gesture if the second is late; the second starts one that recognises the
 * gesture while both are still down. A lift after the full duration recognises it too, whichever
 * comes first. The base class's state tells whether the gesture is still open, and the timers'
 * callbacks hold the recognizer weakly.
 */
#include "ads/devtools/gesture/GADTwoFingersLongPressGestureRecognizer.h"

#include <cmath>

#include "ads/core/dispatch/GADMainRunLoopTimer.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIView.h"

namespace {

constexpr double kTimerTolerance = 0.01;

// Both limits are read from the settings at each use, so a changed value applies without a new
// recognizer.
double pressInterval() { return GADSettings::sharedInstance()->doubleForKey("maximum_debug_gesture_press_interval"); }
double pressDuration() {
    return GADSettings::sharedInstance()->doubleForKey("gads:minimum_debug_gesture_press_duration");
}

}  // namespace

std::weak_ptr<GADTwoFingersLongPressGestureRecognizer> GADTwoFingersLongPressGestureRecognizer::weakSelf() {
    return std::static_pointer_cast<GADTwoFingersLongPressGestureRecognizer>(shared_from_this());
}

void GADTwoFingersLongPressGestureRecognizer::touchesBegan(const platform::UITouchSet& touches,
                                                          const platform::UIEvent& event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    if (failed()) return;
    // With two fingers already counted, any further touch ends the attempt.
    if (gestureState_ == TwoFingers) {
        fail();
    } else if (touches.size() == 1 && gestureState_ == NoFinger) {
        gestureState_ = OneFinger;
        startNumberOfTouchesTimer();
    } else if ((touches.size() == 1 && gestureState_ == OneFinger) || touches.size() == 2) {
        gestureState_ = TwoFingers;
        // The hold is measured from here, so time spent waiting for the second finger does not
        // count.
        startTimestamp_ = platform::Clock::current().now();
        startDebugGestureTimer();
    } else {
        fail();
    }
}

void GADTwoFingersLongPressGestureRecognizer::startNumberOfTouchesTimer() {
    auto weak = weakSelf();
    auto timer = GADMainRunLoopTimer(
        false,
        [weak](platform::Timer&) {
            auto self = weak.lock();
            // The second finger does not cancel this timer, so a timely one is recognised here by
            // the count.
            if (self && self->gestureState_ != TwoFingers) self->fail();
        },
        pressInterval(), kTimerTolerance);
    // Letting go of the pointer alone might not stop a scheduled timer, so the old one is
    // invalidated before it is replaced.
    if (numberOfTouchesTimer_) numberOfTouchesTimer_->invalidate();
    numberOfTouchesTimer_ = std::move(timer);
}

void GADTwoFingersLongPressGestureRecognizer::startDebugGestureTimer() {
    auto weak = weakSelf();
    auto timer = GADMainRunLoopTimer(
        false,
        [weak](platform::Timer&) {
            auto self = weak.lock();
            // The gesture may have failed while the timer was pending, for instance through an
            // extra finger, which leaves the timer running.
            if (self && self->possible() && self->gestureState_ == TwoFingers)
                self->setState(platform::UIGestureRecognizerStateRecognized);
        },
        pressDuration(), kTimerTolerance);
    if (debugGestureTimer_) debugGestureTimer_->invalidate();
    debugGestureTimer_ = std::move(timer);
}

void GADTwoFingersLongPressGestureRecognizer::touchesMoved(const platform::UITouchSet& touches,
                                                          const platform::UIEvent& event) {
    UIGestureRecognizer::touchesMoved(touches, event);
    if (failed() || touches.empty()) return;
    const auto threshold =
        static_cast<double>(GADSettings::sharedInstance()->integerForKey("maximum_debug_gesture_axis_threshold"));
    const auto view = this->view();
    // Front and back cover both fingers; with a single moved touch they are the same one, checked
    // twice. With a threshold of 10, a step from (100, 100) to (108, 111) fails because y changed
    // by 11; a change of exactly 10 passes.
    for (const auto& touch : {touches.front(), touches.back()}) {
        const platform::CGPoint now = touch->locationInView(view.get());
        const platform::CGPoint before = touch->previousLocationInView(view.get());
        if (std::fabs(now.x - before.x) > threshold || std::fabs(now.y - before.y) > threshold) {
            fail();
            invalidateDebugGestureTimers();
            return;
        }
    }
}

void GADTwoFingersLongPressGestureRecognizer::touchesEnded(const platform::UITouchSet& touches,
                                                          const platform::UIEvent& event) {
    UIGestureRecognizer::touchesEnded(touches, event);
    endTimestamp_ = platform::Clock::current().now();
    // A lift can come when the hold is long enough but the timer has not fired yet. With a
    // duration of 2, a second finger at 10.0 and a lift at 12.5 give 2.5 and succeed; a lift at
    // 12.0 fails, as the comparison is strict. Once the timer has recognised the gesture,
    // possible() is false and it is not recognised twice.
    if (possible() && endTimestamp_ - startTimestamp_ > pressDuration() && gestureState_ == TwoFingers) {
        setState(platform::UIGestureRecognizerStateRecognized);
    } else {
        fail();
        gestureState_ = NoFinger;
    }
    invalidateDebugGestureTimers();
}

void GADTwoFingersLongPressGestureRecognizer::touchesCancelled(const platform::UITouchSet& touches,
                                                              const platform::UIEvent& event) {
    UIGestureRecognizer::touchesCancelled(touches, event);
    fail();
    invalidateDebugGestureTimers();
    reset();
}

void GADTwoFingersLongPressGestureRecognizer::reset() {
    UIGestureRecognizer::reset();
    // Without this the next first finger would meet an old count and be taken for a second or
    // third one.
    gestureState_ = NoFinger;
}

// Clearing each pointer after invalidating makes repeated calls harmless.
void GADTwoFingersLongPressGestureRecognizer::invalidateDebugGestureTimers() {
    if (debugGestureTimer_) {
        debugGestureTimer_->invalidate();
        debugGestureTimer_.reset();
    }
    if (numberOfTouchesTimer_) {
        numberOfTouchesTimer_->invalidate();
        numberOfTouchesTimer_.reset();
    }
}

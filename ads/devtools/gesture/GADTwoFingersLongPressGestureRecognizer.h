#pragma once
// Two fingers held still on a view for a while: the developer's gesture that opens the debug
// options menu of an ad. The second finger must follow the first within
// "maximum_debug_gesture_press_interval" seconds (or land with it), both must stay down for
// "gads:minimum_debug_gesture_press_duration" seconds, and neither may move more than
// "maximum_debug_gesture_axis_threshold" points on an axis between two move events. A third
// finger, an early lift or a cancellation fails it. Every failure is silent.
// Main thread only.

#include <cstdint>
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

class GADTwoFingersLongPressGestureRecognizer : public platform::UIGestureRecognizer {
public:
    enum GestureState : int64_t { NoFinger = 0, OneFinger = 1, TwoFingers = 2 };

    using platform::UIGestureRecognizer::UIGestureRecognizer;

    void touchesBegan(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void touchesMoved(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void touchesEnded(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void touchesCancelled(const platform::UITouchSet& touches, const platform::UIEvent& event) override;
    void reset() override;

    void invalidateDebugGestureTimers();

    int64_t gestureState() const { return gestureState_; }
    double startTimestamp() const { return startTimestamp_; }
    double endTimestamp() const { return endTimestamp_; }

private:
    std::weak_ptr<GADTwoFingersLongPressGestureRecognizer> weakSelf();
    void startNumberOfTouchesTimer();
    void startDebugGestureTimer();
    bool failed() const { return state() == platform::UIGestureRecognizerState::Failed; }
    bool possible() const { return state() == platform::UIGestureRecognizerState::Possible; }

    int64_t gestureState_ = NoFinger;
    double startTimestamp_ = 0;
    double endTimestamp_ = 0;
    std::shared_ptr<platform::Timer> debugGestureTimer_;
    std::shared_ptr<platform::Timer> numberOfTouchesTimer_;
};

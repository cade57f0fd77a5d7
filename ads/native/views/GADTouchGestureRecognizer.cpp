/*
 * Each touch phase goes to the base class first and is then stamped with the platform clock, the
 * same clock the touch timing signal subtracts from.
 */
#include "ads/native/views/GADTouchGestureRecognizer.h"

#include "platform/core/Clock.h"

using namespace platform;

GADTouchGestureRecognizer::GADTouchGestureRecognizer() {
    // Watching must not hold back the view's own touches.
    setCancelsTouchesInView(false);
}

void GADTouchGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    // Read once so that both stamps are equal at touch-down; later phases advance only the
    // last-touch stamp.
    const double now = Clock::current().now();
    lastTouchBeginTimestamp_ = now;
    lastTouchTimestamp_ = now;
}

void GADTouchGestureRecognizer::touchesMoved(const UITouchSet& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesMoved(touches, event);
    lastTouchTimestamp_ = Clock::current().now();
}

void GADTouchGestureRecognizer::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesEnded(touches, event);
    // Failing ends the touch sequence without a recognized gesture, so recognizers that wait for
    // this one to fail can proceed. Cancellation does the same.
    setState(UIGestureRecognizerState::Failed);
    lastTouchTimestamp_ = Clock::current().now();
}

void GADTouchGestureRecognizer::touchesCancelled(const UITouchSet& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesCancelled(touches, event);
    setState(UIGestureRecognizerState::Failed);
    lastTouchTimestamp_ = Clock::current().now();
}

/*
 * Observes touches without claiming them: each override lets the base recognizer handle the event
 * first and then reports every touch in the set to the touch recorder, with its window position
 * where there is one to record.
 */
#include "ads/request/signals/GADGestureRecognizer.h"

#include "ads/request/signals/GADTouchSignals.h"

GADGestureRecognizer::GADGestureRecognizer() : GADGestureRecognizer(GADTouchSignals::sharedInstance()) {}

// Keeps only a reference, so the recorder must outlive the recognizer. Not cancelling touches lets
// the view underneath go on receiving them.
GADGestureRecognizer::GADGestureRecognizer(GADTouchSignals& signals) : signals_(signals) {
    setCancelsTouchesInView(false);
}

void GADGestureRecognizer::touchesBegan(const platform::UITouchSet& touches, const platform::UIEvent& event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    for (const auto& touch : touches) signals_.recordTouchBegan(touch->locationInWindow());
}

void GADGestureRecognizer::touchesMoved(const platform::UITouchSet& touches, const platform::UIEvent& event) {
    UIGestureRecognizer::touchesMoved(touches, event);
    for (const auto& touch : touches) signals_.recordTouchMoved(touch->locationInWindow());
}

void GADGestureRecognizer::touchesEnded(const platform::UITouchSet& touches, const platform::UIEvent& event) {
    UIGestureRecognizer::touchesEnded(touches, event);
    for (const auto& touch : touches) signals_.recordTouchEnded(touch->locationInWindow());
}

void GADGestureRecognizer::touchesCancelled(const platform::UITouchSet& touches, const platform::UIEvent& event) {
    UIGestureRecognizer::touchesCancelled(touches, event);
    // Cancellation is recorded without a position but once per touch, so two cancelled fingers
    // give two records.
    for (size_t i = 0; i < touches.size(); ++i) signals_.recordTouchCancelled();
}

/*
 * Observes touches on a view and feeds them to the touch signals, while keeping its own counts of
 * touches down and up and the place of the last touch down.
 */
#include "ads/render/views/GADGestureRecognizer.h"

#include "ads/request/signals/GADTouchSignals.h"
#include "platform/ui/kit/UIView.h"

GADGestureRecognizer::GADGestureRecognizer() : GADGestureRecognizer(GADTouchSignals::sharedInstance()) {}

GADGestureRecognizer::GADGestureRecognizer(GADTouchSignals& signals) : signals_(signals) {
    // Keeps the touches flowing to the view underneath, so that observing them does not take them
    // from the content.
    setCancelsTouchesInView(false);
}

void GADGestureRecognizer::touchesBegan(const platform::UITouchSet& touches, const platform::UIEvent& event) {
    platform::UIGestureRecognizer::touchesBegan(touches, event);
    // Counts touches and not calls: two fingers landing together add 2.
    touchDownCount_ += touches.size();
    auto view = this->view();
    // This location is in the view's coordinates, whereas the signals below get window
    // coordinates.
    lastTouchDownLocation_ = locationInView(view.get());
    for (const auto& touch : touches) signals_.recordTouchBegan(touch->locationInWindow());
}

void GADGestureRecognizer::touchesMoved(const platform::UITouchSet& touches, const platform::UIEvent& event) {
    platform::UIGestureRecognizer::touchesMoved(touches, event);
    for (const auto& touch : touches) signals_.recordTouchMoved(touch->locationInWindow());
}

void GADGestureRecognizer::touchesEnded(const platform::UITouchSet& touches, const platform::UIEvent& event) {
    platform::UIGestureRecognizer::touchesEnded(touches, event);
    touchUpCount_ += touches.size();
    for (const auto& touch : touches) signals_.recordTouchEnded(touch->locationInWindow());
}

void GADGestureRecognizer::touchesCancelled(const platform::UITouchSet& touches, const platform::UIEvent& event) {
    platform::UIGestureRecognizer::touchesCancelled(touches, event);
    // Cancelled touches are reported once each without a location and do not raise touchUpCount_,
    // so the down count can stay ahead of the up count.
    for (size_t i = 0; i < touches.size(); ++i) signals_.recordTouchCancelled();
}

#include "ads/render/views/GADGestureRecognizer.h"

#include "platform/ui/kit/UIView.h"

GADGestureRecognizer::GADGestureRecognizer() { setCancelsTouchesInView(false); }

void GADGestureRecognizer::touchesBegan(const platform::UITouchSet& touches, const platform::UIEvent& event) {
    platform::UIGestureRecognizer::touchesBegan(touches, event);
    touchDownCount_ += touches.size();
    auto view = this->view();
    lastTouchDownLocation_ = locationInView(view.get());
}

void GADGestureRecognizer::touchesEnded(const platform::UITouchSet& touches, const platform::UIEvent& event) {
    platform::UIGestureRecognizer::touchesEnded(touches, event);
    touchUpCount_ += touches.size();
}

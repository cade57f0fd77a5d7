/*
 * Passes unhandled touches along the responder chain and converts touch positions for a view. A
 * touch that reaches a responder with no next one is dropped, and an override that doesn't call
 * the base method ends the journey there.
 */
#include "platform/ui/kit/UIResponder.h"

#include "platform/ui/kit/UIView.h"

namespace platform {

// Unhandled touches travel up the responder chain, as on the platform.
void UIResponder::touchesBegan(const UITouchSet& t, const UIEvent& e) {
    if (auto next = nextResponder()) next->touchesBegan(t, e);
}
void UIResponder::touchesMoved(const UITouchSet& t, const UIEvent& e) {
    if (auto next = nextResponder()) next->touchesMoved(t, e);
}
void UIResponder::touchesEnded(const UITouchSet& t, const UIEvent& e) {
    if (auto next = nextResponder()) next->touchesEnded(t, e);
}
void UIResponder::touchesCancelled(const UITouchSet& t, const UIEvent& e) {
    if (auto next = nextResponder()) next->touchesCancelled(t, e);
}

CGPoint UITouch::locationInView(const UIView* view) const {
    if (!view) return location_;
    // Positions are stored in window coordinates, which the null source view stands for.
    return view->convertPointFromView(location_, nullptr);
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    if (!view) return previous_;
    return view->convertPointFromView(previous_, nullptr);
}

}  // namespace platform

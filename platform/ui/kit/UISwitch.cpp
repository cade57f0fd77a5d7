#include "platform/ui/kit/UISwitch.h"

namespace platform {

UISwitch::UISwitch(CGRect frame) : UIControl(CGRect{frame.origin, {51, 31}}) {}

void UISwitch::setOn(bool on, bool) {
    if (on_ == on) return;
    willChangeValue("on");
    on_ = on;
    didChangeValue("on");
    setNeedsDisplay();
}

void UISwitch::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    // Flipped before the control's own actions run, so that "touch up inside" handlers and
    // "value changed" ones both see the new state.
    const bool inside = isEnabled() && isHighlighted() && !touches.empty() &&
                        pointInside(touches.front()->locationInView(this), nullptr);
    auto keep = shared_from_this();
    if (inside) setOn(!on_);
    UIControl::touchesEnded(touches, event);
    if (inside) sendActionsForControlEvents(UIControlEventValueChanged);
}

Value UISwitch::valueForKey(std::string_view key) const {
    if (key == "on") return on_;
    return UIControl::valueForKey(key);
}

}  // namespace platform

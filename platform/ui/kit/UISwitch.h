#pragma once
// UISwitch: an on/off control, 51 x 31 points. A tap (touch up inside, enabled) flips it and
// then sends "value changed"; setOn from code changes the state without sending anything.
// Main thread only.

#include <optional>

#include "platform/ui/kit/UIControl.h"

namespace platform {

class UISwitch : public UIControl {
public:
    explicit UISwitch(CGRect frame = CGRectZero);

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    std::optional<UIColor> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<UIColor> color) { onTint_ = std::move(color); setNeedsDisplay(); }
    std::optional<UIColor> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<UIColor> color) { thumbTint_ = std::move(color); setNeedsDisplay(); }

    CGSize intrinsicContentSize() const override { return {51, 31}; }
    CGSize sizeThatFits(CGSize) const override { return {51, 31}; }
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

    Value valueForKey(std::string_view key) const override;

private:
    bool on_ = false;
    std::optional<UIColor> onTint_, thumbTint_;
};

}  // namespace platform

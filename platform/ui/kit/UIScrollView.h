#pragma once
// A scroll view's settings, as far as the views here have one: web views keep theirs, while the
// engine scrolls the page inside its own window. Bouncing and the adjustment of content insets
// to the safe area are touch-scrolling behaviours with no counterpart on a desktop engine; they
// are kept and read back, and change nothing.

#include "platform/ui/kit/UIView.h"

namespace platform {

enum class UIScrollViewContentInsetAdjustmentBehavior : int { Automatic = 0, ScrollableAxes = 1, Never = 2, Always = 3 };

class UIScrollView : public UIView {
public:
    using UIView::UIView;

    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    UIScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return insetAdjustment_; }
    void setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior b) { insetAdjustment_ = b; }

private:
    bool bounces_ = true;
    UIScrollViewContentInsetAdjustmentBehavior insetAdjustment_ = UIScrollViewContentInsetAdjustmentBehavior::Automatic;
};

}  // namespace platform

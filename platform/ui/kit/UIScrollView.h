#pragma once
// A scroll view's state: the size of what it scrolls, where it is scrolled to, and whether the
// user may scroll it. Views here do not scroll their subviews themselves; a view whose content
// scrolls elsewhere (a web view's page) keeps these in step with it through the overridable
// setters. Bouncing, the adjustment of content insets to the safe area and scrolling to the top
// on a status-bar tap are touch behaviours with no counterpart on a desktop; they are kept and
// read back, and change nothing.
// Observable keys (Object): "contentSize" and "contentOffset" (NSValue geometry), and the view's.

#include "platform/ui/kit/UIView.h"

namespace platform {

enum class UIScrollViewContentInsetAdjustmentBehavior : int { Automatic = 0, ScrollableAxes = 1, Never = 2, Always = 3 };

class UIScrollView : public UIView {
public:
    using UIView::UIView;

    CGSize contentSize() const { return contentSize_; }
    virtual void setContentSize(CGSize size);
    CGPoint contentOffset() const { return contentOffset_; }
    virtual void setContentOffset(CGPoint offset);
    bool isScrollEnabled() const { return scrollEnabled_; }
    virtual void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrollsToTop) { scrollsToTop_ = scrollsToTop; }

    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    UIScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return insetAdjustment_; }
    void setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior b) { insetAdjustment_ = b; }

    Value valueForKey(std::string_view key) const override;

protected:
    // Records a size or an offset that the content reports, with its change notices.
    void contentSizeDidChange(CGSize size);
    void contentOffsetDidChange(CGPoint offset);

private:
    CGSize contentSize_{};
    CGPoint contentOffset_{};
    bool scrollEnabled_ = true;
    bool scrollsToTop_ = true;
    bool bounces_ = true;
    UIScrollViewContentInsetAdjustmentBehavior insetAdjustment_ = UIScrollViewContentInsetAdjustmentBehavior::Automatic;
};

}  // namespace platform

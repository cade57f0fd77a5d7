#pragma once
// UIScrollView: a view whose bounds origin is the content offset, so that its subviews (the
// content, contentSize large) move as it scrolls.
//
// Contract:
//  - The offset moves freely when set; dragging (touches moving over the view while scrolling is
//    enabled) and scrollRectToVisible keep it within the limits: from (-left, -top) to
//    (contentSize + right - bounds size) on each axis, with the adjusted insets, never below
//    the start. A drag ends where it stops; nothing decelerates or bounces after it.
//  - adjustedContentInset is contentInset plus the view's safe-area insets by the adjustment
//    behaviour: Always on every edge; Never on none; Automatic and ScrollableAxes on the edges of
//    the axes that scroll (content longer than the bounds less the content insets, or an
//    "always bounce" flag on that axis).
//  - Scroll to top (a tap on the status bar): statusBarTappedInWindow finds the visible scroll
//    views of the window with scrollsToTop on and scrolls only when there is exactly one, as the
//    phone does; scrollToTop asks the delegate (scrollViewShouldScrollToTop), moves to
//    (x, -adjusted top), then tells the delegate (scrollViewDidScrollToTop).
//  - The delegate hears scrollViewDidScroll after every change of the offset, and the
//    beginning and end of each drag. It is held weakly.
//  - Bouncing and indicators are touch-screen feel with no effect here; they are kept and read
//    back. Web views keep their scroll view's settings while the engine scrolls the page itself.
//  - A view whose content scrolls elsewhere (a web view's page) overrides the setters to pass
//    changes on, and records what the content reports through contentSizeDidChange and
//    contentOffsetDidChange, with the same notices.
// Main thread only.

#include <memory>

#include "platform/ui/kit/UIView.h"

namespace platform {

enum class UIScrollViewContentInsetAdjustmentBehavior : int { Automatic = 0, ScrollableAxes = 1, Never = 2, Always = 3 };

class UIScrollView;

// Every method is optional: the defaults do nothing (and allow scrolling to the top).
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(UIScrollView& scrollView) {}
    virtual void scrollViewDidEndDragging(UIScrollView& scrollView, bool willDecelerate) {}
    virtual bool scrollViewShouldScrollToTop(UIScrollView& scrollView) { return true; }
    virtual void scrollViewDidScrollToTop(UIScrollView& scrollView) {}
};

class UIScrollView : public UIView {
public:
    using UIView::UIView;

    CGSize contentSize() const { return contentSize_; }
    virtual void setContentSize(CGSize size);
    CGPoint contentOffset() const { return bounds().origin; }
    virtual void setContentOffset(CGPoint offset);
    // Animated: the move becomes a 0.3 s view animation of the bounds.
    void setContentOffset(CGPoint offset, bool animated);
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets insets);
    UIEdgeInsets adjustedContentInset() const;
    UIScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return insetAdjustment_; }
    void setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior b) { insetAdjustment_ = b; }

    bool isScrollEnabled() const { return scrollEnabled_; }
    virtual void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool v) { scrollsToTop_ = v; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool v) { alwaysBounceVertical_ = v; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool v) { alwaysBounceHorizontal_ = v; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool v) { showsVertical_ = v; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool v) { showsHorizontal_ = v; }
    bool isDragging() const { return dragging_; }

    std::shared_ptr<UIScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIScrollViewDelegate>& delegate) { delegate_ = delegate; }

    // The smallest move that shows `rect` (content coordinates), within the limits.
    void scrollRectToVisible(CGRect rect, bool animated);
    // Whether it scrolled.
    bool scrollToTop();
    // Whether some scroll view of the window scrolled to the top.
    static bool statusBarTappedInWindow(UIView& window);

    Value valueForKey(std::string_view key) const override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

protected:
    // Records a size or an offset that the content reports, with its change notices.
    void contentSizeDidChange(CGSize size);
    void contentOffsetDidChange(CGPoint offset);

private:
    bool scrollsVertically() const;
    bool scrollsHorizontally() const;
    CGPoint clamped(CGPoint offset) const;
    void endDrag();

    CGSize contentSize_{};
    UIEdgeInsets contentInset_{};
    std::weak_ptr<UIScrollViewDelegate> delegate_;
    bool scrollEnabled_ = true, scrollsToTop_ = true, bounces_ = true;
    bool alwaysBounceVertical_ = false, alwaysBounceHorizontal_ = false;
    bool showsVertical_ = true, showsHorizontal_ = true;
    bool tracking_ = false, dragging_ = false;
    UIScrollViewContentInsetAdjustmentBehavior insetAdjustment_ = UIScrollViewContentInsetAdjustmentBehavior::Automatic;
};

}  // namespace platform

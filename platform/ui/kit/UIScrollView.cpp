/*
 * Scrolls by moving the origin of the view's own bounds, which leaves the subviews' frames alone.
 * Offset changes made here pass through contentOffsetDidChange, which brackets them with key-value
 * notifications and then tells the delegate. A touch sequence is claimed in touchesBegan, scrolls
 * by the finger's movement in touchesMoved and finishes in endDrag.
 */
#include "platform/ui/kit/UIScrollView.h"

#include <algorithm>
#include <functional>

#include "platform/ui/kit/NSValueGeometry.h"

namespace platform {

void UIScrollView::setContentSize(CGSize size) { contentSizeDidChange(size); }

void UIScrollView::setContentOffset(CGPoint offset) { contentOffsetDidChange(offset); }

void UIScrollView::contentSizeDidChange(CGSize size) {
    if (size == contentSize_) return;
    willChangeValue("contentSize");
    contentSize_ = size;
    didChangeValue("contentSize");
}

void UIScrollView::contentOffsetDidChange(CGPoint offset) {
    const CGPoint old = contentOffset();
    // An unchanged offset returns early, so neither observers nor the delegate hear of it. The
    // offset isn't limited here; callers that need limits use clamped first.
    if (old.x == offset.x && old.y == offset.y) return;
    willChangeValue("contentOffset");
    setBounds({offset, bounds().size});
    didChangeValue("contentOffset");
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (!animated) return setContentOffset(offset);
    UIView::animate(0.3, 0, UIViewAnimationOptionCurveEaseInOut, [&] { setContentOffset(offset); });
}

void UIScrollView::setContentInset(UIEdgeInsets insets) {
    willChangeValue("contentInset");
    contentInset_ = insets;
    didChangeValue("contentInset");
}

bool UIScrollView::scrollsVertically() const {
    // Uses the plain inset because adjustedContentInset calls this method, and asking it back
    // would recurse without end.
    return alwaysBounceVertical_ || contentSize_.height > bounds().size.height - contentInset_.top - contentInset_.bottom;
}

bool UIScrollView::scrollsHorizontally() const {
    return alwaysBounceHorizontal_ || contentSize_.width > bounds().size.width - contentInset_.left - contentInset_.right;
}

UIEdgeInsets UIScrollView::adjustedContentInset() const {
    UIEdgeInsets adjusted = contentInset_;
    if (insetAdjustment_ == UIScrollViewContentInsetAdjustmentBehavior::Never) return adjusted;
    const bool always = insetAdjustment_ == UIScrollViewContentInsetAdjustmentBehavior::Always;
    const UIEdgeInsets safe = safeAreaInsets();
    // Unless the behaviour is Always, an axis takes the safe area only if it scrolls.
    if (always || scrollsVertically()) {
        adjusted.top += safe.top;
        adjusted.bottom += safe.bottom;
    }
    if (always || scrollsHorizontally()) {
        adjusted.left += safe.left;
        adjusted.right += safe.right;
    }
    return adjusted;
}

CGPoint UIScrollView::clamped(CGPoint offset) const {
    const UIEdgeInsets inset = adjustedContentInset();
    const CGSize size = bounds().size;
    const CGFloat minX = -inset.left, minY = -inset.top;
    const CGFloat maxX = std::max(minX, contentSize_.width + inset.right - size.width);
    // Content 1000 high in a view of 600 with insets 50 and 30 may scroll from -50 to 430. For
    // content 200 high the sum is -370, so the maximum rises to -50 and the content rests at the
    // top.
    const CGFloat maxY = std::max(minY, contentSize_.height + inset.bottom - size.height);
    return {std::clamp(offset.x, minX, maxX), std::clamp(offset.y, minY, maxY)};
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated) {
    const CGRect visible = bounds();
    // Finds the smallest move for one axis. With 100 to 400 visible, a span from 350 to 450 gives
    // 150, and one starting at 50 gives 50. A span longer than the view is aligned at its start.
    auto axis = [](CGFloat start, CGFloat length, CGFloat visibleStart, CGFloat visibleLength) {
        if (start < visibleStart || length > visibleLength) return start;
        if (start + length > visibleStart + visibleLength) return start + length - visibleLength;
        return visibleStart;
    };
    const CGPoint target{axis(rect.origin.x, rect.size.width, visible.origin.x, visible.size.width),
                         axis(rect.origin.y, rect.size.height, visible.origin.y, visible.size.height)};
    setContentOffset(clamped(target), animated);
}

bool UIScrollView::scrollToTop() {
    if (!scrollsToTop_) return false;
    // Keeps the view alive if a delegate callback drops the last other reference to it.
    auto keep = sharedView();
    if (auto d = delegate(); d && !d->scrollViewShouldScrollToTop(*this)) return false;
    // Rest at the top is minus the top inset, not zero; the horizontal offset is kept.
    setContentOffset({contentOffset().x, -adjustedContentInset().top}, true);
    if (auto d = delegate()) d->scrollViewDidScrollToTop(*this);
    return true;
}

bool UIScrollView::statusBarTappedInWindow(UIView& window) {
    std::vector<std::shared_ptr<UIScrollView>> candidates;
    std::function<void(UIView&)> collect = [&](UIView& view) {
        // A hidden view rules out its whole subtree.
        if (view.isHidden()) return;
        if (auto* scroll = dynamic_cast<UIScrollView*>(&view); scroll && scroll->scrollsToTop())
            candidates.push_back(std::static_pointer_cast<UIScrollView>(scroll->sharedView()));
        for (auto& sub : view.subviews()) collect(*sub);
    };
    collect(window);
    // With two or more candidates the choice is ambiguous, so nothing scrolls. The result is also
    // false if the delegate refuses.
    return candidates.size() == 1 && candidates.front()->scrollToTop();
}

Value UIScrollView::valueForKey(std::string_view key) const {
    if (key == "contentOffset") return valueWithCGPoint(contentOffset());
    if (key == "contentSize") return valueWithCGSize(contentSize_);
    if (key == "contentInset") return valueWithUIEdgeInsets(contentInset_);
    return UIView::valueForKey(key);
}

void UIScrollView::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
    // This decision holds for the whole sequence: unclaimed touches go to UIView in the later
    // handlers too.
    tracking_ = scrollEnabled_ && !touches.empty();
    if (!tracking_) UIView::touchesBegan(touches, event);
}

void UIScrollView::touchesMoved(const UITouchSet& touches, const UIEvent& event) {
    if (!tracking_ || touches.empty()) return UIView::touchesMoved(touches, event);
    auto keep = sharedView();
    // Window coordinates: the view's own ones move with the offset.
    const CGPoint now = touches.front()->locationInView(nullptr);
    const CGPoint before = touches.front()->previousLocationInView(nullptr);
    // Dragging begins at the first move, not at touch-down, so a plain tap sends no drag messages.
    if (!dragging_) {
        dragging_ = true;
        if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    }
    const CGPoint offset = contentOffset();
    // The offset moves against the finger: from offset 100, a finger going from 300 down to 320
    // gives 80.
    setContentOffset(clamped({offset.x - (now.x - before.x), offset.y - (now.y - before.y)}));
}

void UIScrollView::endDrag() {
    tracking_ = false;
    if (!dragging_) return;
    // Cleared before the delegate is called, so a callback that re-enters finds the drag already
    // over.
    dragging_ = false;
    auto keep = sharedView();
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, false);
}

void UIScrollView::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
    if (!tracking_) return UIView::touchesEnded(touches, event);
    endDrag();
}

void UIScrollView::touchesCancelled(const UITouchSet& touches, const UIEvent& event) {
    if (!tracking_) return UIView::touchesCancelled(touches, event);
    // Cancelling ends the drag just as lifting the finger does, and the offset stays where it was.
    endDrag();
}

}  // namespace platform

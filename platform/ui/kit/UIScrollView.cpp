#include "platform/ui/kit/UIScrollView.h"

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
    if (offset == contentOffset_) return;
    willChangeValue("contentOffset");
    contentOffset_ = offset;
    didChangeValue("contentOffset");
}

Value UIScrollView::valueForKey(std::string_view key) const {
    if (key == "contentSize") return valueWithCGSize(contentSize_);
    if (key == "contentOffset") return valueWithCGPoint(contentOffset_);
    return UIView::valueForKey(key);
}

}  // namespace platform

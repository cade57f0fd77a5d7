/*
 * Replaces the bar's item views when the items change and places them between the margins on each
 * layout pass.
 */
#include "platform/ui/kit/UIToolbar.h"

namespace platform {

void UIToolbar::setItems(BarItems items, bool) {
    items_ = std::move(items);
    shown_ = installBarItemViews(*this, shown_, items_);
}

void UIToolbar::layoutSubviews() {
    UIView::layoutSubviews();
    layoutBarItems(*this, items_, kBarEdgeMargin, bounds().size.width - kBarEdgeMargin);
}

}  // namespace platform

/*
 * Places a bar's items along its width and swaps their views in and out of the bar.
 * installBarItemViews changes the subviews and only requests a layout; layoutBarItems sets the
 * frames, calling fixedWidthOfBarItems to learn how much room is left for the flexible spaces.
 * Those two walks must keep the same spacing rule, or the shares would not add up to the space
 * available.
 */
#include "platform/ui/kit/BarItemLayout.h"

#include <algorithm>

namespace platform {

CGFloat fixedWidthOfBarItems(const BarItems& items) {
    CGFloat width = 0;
    bool previousWasButton = false;
    for (auto& item : items) {
        const bool button = !item->isSpace();
        // The gap goes only between directly adjacent buttons: widths 40 and 60 take 40 + 8 + 60 =
        // 108, while a space item between them resets the flag.
        if (button && previousWasButton) width += kBarItemSpacing;
        width += item->widthInBar();
        previousWasButton = button;
    }
    return width;
}

void layoutBarItems(UIView& bar, const BarItems& items, CGFloat start, CGFloat end) {
    const auto flexible = std::count_if(items.begin(), items.end(), [](auto& i) { return i->isFlexibleSpace(); });
    // In an overfull bar the share is zero; a negative one would pull later items back over
    // earlier ones.
    const CGFloat share = flexible ? std::max<CGFloat>(0, end - start - fixedWidthOfBarItems(items)) / CGFloat(flexible) : 0;
    const CGFloat height = bar.bounds().size.height;
    CGFloat x = start;
    bool previousWasButton = false;
    for (auto& item : items) {
        if (item->isSpace()) {
            x += item->isFlexibleSpace() ? share : item->widthInBar();
            previousWasButton = false;
            continue;
        }
        if (previousWasButton) x += kBarItemSpacing;
        const CGFloat width = item->widthInBar();
        const CGFloat itemHeight = std::min(height, item->view()->intrinsicContentSize().height);
        item->view()->setFrame({{x, (height - itemHeight) / 2}, {width, itemHeight}});
        x += width;
        previousWasButton = true;
    }
}

std::vector<std::shared_ptr<UIView>> installBarItemViews(UIView& bar, const std::vector<std::shared_ptr<UIView>>& shown,
                                                         const BarItems& items) {
    // A view that has since moved to another superview is left there. Views also in `items` are
    // added again below, so the subview order follows the items.
    for (auto& view : shown)
        if (view->superview().get() == &bar) view->removeFromSuperview();
    std::vector<std::shared_ptr<UIView>> views;
    for (auto& item : items)
        if (auto view = item->view()) {
            bar.addSubview(view);
            views.push_back(view);
        }
    bar.setNeedsLayout();
    return views;
}

}  // namespace platform

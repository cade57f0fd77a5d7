/*
 * Shows the top navigation item of a stack and follows its changes. Item setters wrap each write
 * in will/did change calls, and the bar observes those keys on its top item alone. Stack changes
 * and observed changes both end in topItemDidChange, which renews the observations, item views and
 * title, then requests layout; layoutSubviews does the placing.
 */
#include "platform/ui/kit/UINavigationBar.h"

#include <algorithm>
#include <cmath>

namespace platform {

void UINavigationItem::setTitle(std::optional<std::string> title) {
    willChangeValue("title");
    title_ = std::move(title);
    didChangeValue("title");
}

void UINavigationItem::setLeftBarButtonItems(BarItems items, bool) {
    willChangeValue("leftBarButtonItems");
    left_ = std::move(items);
    didChangeValue("leftBarButtonItems");
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    // Null becomes an empty list, not a list holding a null item.
    setLeftBarButtonItems(item ? BarItems{std::move(item)} : BarItems{}, animated);
}

void UINavigationItem::setRightBarButtonItems(BarItems items, bool) {
    willChangeValue("rightBarButtonItems");
    right_ = std::move(items);
    didChangeValue("rightBarButtonItems");
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    setRightBarButtonItems(item ? BarItems{std::move(item)} : BarItems{}, animated);
}

Value UINavigationItem::valueForKey(std::string_view key) const {
    if (key == "title") return title_ ? Value(*title_) : Value();
    return Object::valueForKey(key);
}

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool) {
    items_.clear();
    // Null entries are dropped, so topItem is null only when the stack is empty.
    for (auto& item : items)
        if (item) items_.push_back(std::move(item));
    topItemDidChange();
}

void UINavigationBar::pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool) {
    if (!item) return;
    items_.push_back(std::move(item));
    topItemDidChange();
}

std::shared_ptr<UINavigationItem> UINavigationBar::popNavigationItem(bool) {
    if (items_.empty()) return nullptr;
    auto popped = items_.back();
    items_.pop_back();
    topItemDidChange();
    return popped;
}

UIBarPosition UINavigationBar::barPosition() {
    // Holds the bar alive through the delegate call, even if the delegate releases it.
    auto keep = sharedView();
    auto d = delegate();
    return d ? d->positionForBar(*this) : UIBarPosition::Any;
}

const std::shared_ptr<UILabel>& UINavigationBar::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<UILabel>();
        titleLabel_->setFont(UIFont::systemFontOfSize(17, UIFontWeight::Semibold));
        titleLabel_->setTextAlignment(NSTextAlignment::Center);
        addSubview(titleLabel_);
    }
    return titleLabel_;
}

void UINavigationBar::topItemDidChange() {
    // Drops the observations of the former top item, so that changes to a covered or popped item
    // no longer refresh the bar.
    observations_.clear();
    auto top = topItem();
    BarItems shown;
    if (top) {
        shown = top->leftBarButtonItems();
        shown.insert(shown.end(), top->rightBarButtonItems().begin(), top->rightBarButtonItems().end());
        std::weak_ptr<UIView> weak = sharedView();
        for (const char* key : {"title", "leftBarButtonItems", "rightBarButtonItems"})
            observations_.push_back(top->observe(key, KeyValueObservingOptions::None, [weak](const KeyValueChange&) {
                // The weak pointer keeps the callback from owning the bar; once the bar is gone, a
                // change does nothing.
                if (auto bar = std::static_pointer_cast<UINavigationBar>(weak.lock())) bar->topItemDidChange();
            }));
    }
    shown_ = installBarItemViews(*this, shown_, shown);
    titleLabel()->setText(top ? top->title() : std::nullopt);
    setNeedsLayout();
}

void UINavigationBar::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    auto top = topItem();
    if (top) {
        layoutBarItems(*this, top->leftBarButtonItems(), kBarEdgeMargin, b.size.width - kBarEdgeMargin);
        // Reversed because items are laid out left to right and the first right item belongs
        // outermost: {A, B} is placed as B, A. In a 320-point bar with 8-point margins, items 100
        // wide in total start at 212 and end at 312.
        BarItems right(top->rightBarButtonItems().rbegin(), top->rightBarButtonItems().rend());
        const CGFloat end = b.size.width - kBarEdgeMargin;
        layoutBarItems(*this, right, end - fixedWidthOfBarItems(right), end);
    }
    const CGSize title = titleLabel()->sizeThatFits({b.size.width, b.size.height});
    // A one-line label measures its full text whatever width is offered, so the width is capped
    // here. In a 320 x 44 bar, a 100 x 21 title lands at (110, 11.5), centred on the bar
    // regardless of the items.
    const CGFloat width = std::min(title.width, b.size.width);
    titleLabel()->setFrame({{(b.size.width - width) / 2, (b.size.height - title.height) / 2}, {width, title.height}});
}

}  // namespace platform

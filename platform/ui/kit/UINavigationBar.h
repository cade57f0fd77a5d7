#pragma once
// UINavigationBar and UINavigationItem: a bar that shows the top item of a stack of navigation
// items: its left items from the leading edge, its right items from the trailing edge (the
// first right item outermost), both laid out as BarItemLayout.h says within 8-point margins,
// and its title in a label centred in the bar. Changes to the top item show at once. No back
// button is drawn for the item below the top. 44 points tall by its intrinsic size.
// The bar asks its delegate (held weakly) for its position; without one it is Any.
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/kit/BarItemLayout.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIView.h"

namespace platform {

enum class UIBarPosition { Any = 0, Bottom = 1, Top = 2, TopAttached = 3 };

class UINavigationItem : public Object {
public:
    explicit UINavigationItem(std::optional<std::string> title = std::nullopt) : title_(std::move(title)) {}

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const BarItems& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(BarItems items, bool animated = false);
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    const BarItems& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(BarItems items, bool animated = false);
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);

    Value valueForKey(std::string_view key) const override;

private:
    std::optional<std::string> title_;
    BarItems left_, right_;
};

class UINavigationBar;

class UINavigationBarDelegate {
public:
    virtual ~UINavigationBarDelegate() = default;
    virtual UIBarPosition positionForBar(UINavigationBar& bar) { return UIBarPosition::Any; }
};

class UINavigationBar : public UIView {
public:
    using UIView::UIView;

    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool animated = false);
    std::shared_ptr<UINavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    std::shared_ptr<UINavigationItem> backItem() const {
        return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
    }
    void pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool animated = false);
    // The item taken off the top, or null when there was none.
    std::shared_ptr<UINavigationItem> popNavigationItem(bool animated = false);

    std::shared_ptr<UINavigationBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UINavigationBarDelegate>& d) { delegate_ = d; }
    UIBarPosition barPosition();
    const std::optional<UIColor>& barTintColor() const { return barTintColor_; }
    // The bar's background colour.
    void setBarTintColor(std::optional<UIColor> color) {
        barTintColor_ = color;
        setBackgroundColor(std::move(color));
    }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool v) { translucent_ = v; }
    // The label that shows the top item's title.
    const std::shared_ptr<UILabel>& titleLabel();

    CGSize intrinsicContentSize() const override { return {UIViewNoIntrinsicMetric, 44}; }
    CGSize sizeThatFits(CGSize size) const override { return {size.width, 44}; }
    void layoutSubviews() override;

private:
    void topItemDidChange();

    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::vector<KeyValueObservation> observations_;
    std::vector<std::shared_ptr<UIView>> shown_;
    std::shared_ptr<UILabel> titleLabel_;
    std::weak_ptr<UINavigationBarDelegate> delegate_;
    std::optional<UIColor> barTintColor_;
    bool translucent_ = true;
};

}  // namespace platform

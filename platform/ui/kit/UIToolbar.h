#pragma once
// UIToolbar: a bar of items along the bottom of a screen, laid out as BarItemLayout.h says
// between 8-point margins. 44 points tall by its intrinsic size.
// Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/kit/BarItemLayout.h"
#include "platform/ui/kit/UIView.h"

namespace platform {

class UIToolbar : public UIView {
public:
    using UIView::UIView;

    const BarItems& items() const { return items_; }
    void setItems(BarItems items, bool animated = false);
    const std::optional<UIColor>& barTintColor() const { return barTintColor_; }
    // The bar's background colour.
    void setBarTintColor(std::optional<UIColor> color) {
        barTintColor_ = color;
        setBackgroundColor(std::move(color));
    }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool v) { translucent_ = v; }

    CGSize intrinsicContentSize() const override { return {UIViewNoIntrinsicMetric, 44}; }
    CGSize sizeThatFits(CGSize size) const override { return {size.width, 44}; }
    void layoutSubviews() override;

private:
    BarItems items_;
    std::vector<std::shared_ptr<UIView>> shown_;
    std::optional<UIColor> barTintColor_;
    bool translucent_ = true;
};

}  // namespace platform

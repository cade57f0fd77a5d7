/*
 * Shows a fraction as a fill subview over the view's own background, which serves as the track.
 * Changing the progress and laying out both end in placeFill, so the fill follows the value as
 * well as the size.
 */
#include "platform/ui/kit/UIProgressView.h"

#include <algorithm>
#include <cmath>

namespace platform {

UIProgressView::UIProgressView(UIProgressViewStyle style) : style_(style), fill_(std::make_shared<UIView>()) {
    fill_->setBackgroundColor(UIColor::systemBlue());
}

void UIProgressView::setProgressViewStyle(UIProgressViewStyle style) {
    style_ = style;
    invalidateIntrinsicContentSize();
}

void UIProgressView::setProgress(float progress, bool animated) {
    // NaN is tested first because std::clamp would let it through.
    progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0f, 1.0f);
    if (animated) UIView::animate(0.25, [this] { placeFill(); });
    else UIView::performWithoutAnimation([this] { placeFill(); });
}

void UIProgressView::setProgressTintColor(std::optional<UIColor> color) {
    fill_->setBackgroundColor(color);
}

void UIProgressView::setTrackTintColor(std::optional<UIColor> color) {
    trackTint_ = color;
    setBackgroundColor(color);
}

CGSize UIProgressView::intrinsicContentSize() const {
    return {UIViewNoIntrinsicMetric, style_ == UIProgressViewStyle::Bar ? 2.5 : 4};
}

void UIProgressView::placeFill() {
    // The fill joins the view on first placement, and again if something removed it.
    if (fill_->superview().get() != this) addSubview(fill_);
    const CGRect b = bounds();
    // A width of 200 at progress 0.25 gives a fill 50 wide.
    fill_->setFrame({b.origin, {b.size.width * progress_, b.size.height}});
}

void UIProgressView::layoutSubviews() {
    UIView::layoutSubviews();
    placeFill();
}

}  // namespace platform

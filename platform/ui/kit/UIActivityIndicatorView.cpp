/*
 * Shows a spinner by running an endless rotation on the view's layer between startAnimating and
 * stopAnimating. Both check animating_ first, so repeated calls change nothing. Visibility depends
 * on animating_ and hidesWhenStopped_ together, while the intrinsic size depends on the style
 * alone.
 */
#include "platform/ui/kit/UIActivityIndicatorView.h"

#include <cmath>

namespace platform {

namespace {
CGSize sizeOf(UIActivityIndicatorViewStyle style) {
    const bool large = style == UIActivityIndicatorViewStyle::Large || style == UIActivityIndicatorViewStyle::WhiteLarge;
    return large ? CGSize{37, 37} : CGSize{20, 20};
}
}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRect{{0, 0}, sizeOf(style)}), style_(style) {
    // Agrees with the initial fields: not animating, and hidesWhenStopped_ true.
    layer()->setHidden(true);
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    invalidateIntrinsicContentSize();
}

void UIActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->setFromValue(0.0);
    // A full turn at linear speed ends at the angle it began with, so the repeats join without a
    // jump.
    spin->setToValue(2 * M_PI);
    spin->setDuration(1);
    spin->setRepeatCount(kCAInfiniteRepeatCount);
    spin->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    layer()->addAnimation(spin, "rotation");
}

void UIActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    layer()->removeAnimationForKey("rotation");
    if (hidesWhenStopped_) setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // While spinning only the flag changes; stopAnimating applies it later.
    if (!animating_) setHidden(hides);
}

CGSize UIActivityIndicatorView::intrinsicContentSize() const { return sizeOf(style_); }

}  // namespace platform

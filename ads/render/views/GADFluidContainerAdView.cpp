/*
 * Hosts one creative view at a time, centring it and tying its width to the container by a weak
 * constraint, while reporting the creative's intrinsic size as its own.
 */
#include "ads/render/views/GADFluidContainerAdView.h"

#include "ads/core/ui/GADLayoutHelpers.h"
#include "platform/ui/kit/layout/NSLayoutConstraint.h"

using platform::UILayoutConstraintAxis;

namespace {
// Below the default low priority, so that the creative's own size wins over the container's width.
constexpr float kWidthPriority = 249;
}  // namespace

GADFluidContainerAdView::GADFluidContainerAdView(platform::CGRect frame, std::shared_ptr<GADEventContext> context)
    : GADView(frame, std::move(context)) {
    for (auto axis : {UILayoutConstraintAxis::Horizontal, UILayoutConstraintAxis::Vertical}) {
        setContentHuggingPriority(0, axis);
        setContentCompressionResistancePriority(0, axis);
    }
}

void GADFluidContainerAdView::setView(const std::shared_ptr<platform::UIView>& view) {
    // Setting the same view again must not add a second set of constraints.
    if (view == view_) return;
    if (view_) view_->removeFromSuperview();
    view_ = view;
    // Null is a valid argument: it leaves the container empty, and intrinsicContentSize then
    // reports no metric.
    if (!view_) return;
    addSubview(view_);
    GADCenterViewInSuperview(view_);
    auto width = view_->widthAnchor().constraintEqualToAnchorMultiplier(widthAnchor(), 1, 0);
    // The priority is set before the constraint is added, so it never takes part in layout as a
    // required one.
    width->setPriority(kWidthPriority);
    addConstraint(width);
}

platform::CGSize GADFluidContainerAdView::intrinsicContentSize() const {
    return view_ ? view_->intrinsicContentSize()
                 : platform::CGSize{platform::UIViewNoIntrinsicMetric, platform::UIViewNoIntrinsicMetric};
}

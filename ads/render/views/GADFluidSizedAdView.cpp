/*
 * Wraps a creative whose height is learnt at run time. A size notification from the message source
 * arrives on the main queue, its height is checked and stored, and the stored value then drives
 * both the intrinsic size seen by the outer layout and the frame given to the creative. Instances
 * are meant to come from make, which attaches the view and the observer.
 */
#include "ads/render/views/GADFluidSizedAdView.h"

#include <cmath>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/render/views/GADSizedAdView.h"

using platform::CGSize;
using platform::UILayoutConstraintAxis;
using platform::UIViewNoIntrinsicMetric;

std::shared_ptr<GADFluidSizedAdView> GADFluidSizedAdView::make(std::shared_ptr<platform::UIView> view,
                                                               const std::shared_ptr<platform::Object>& messageSource) {
    auto fluid = std::make_shared<GADFluidSizedAdView>();
    fluid->messageSource_ = messageSource;
    fluid->view_ = std::move(view);
    if (fluid->view_) {
        // The creative is placed by the frames layoutSubviews sets, so it takes no part in
        // constraint sizing here and does not resize itself with its superview.
        fluid->view_->setTranslatesAutoresizingMaskIntoConstraints(true);
        fluid->view_->setAutoresizingMask(platform::UIViewAutoresizingNone);
        fluid->addSubview(fluid->view_);
        fluid->view_->setContentCompressionResistancePriority(0, UILayoutConstraintAxis::Horizontal);
        fluid->view_->setContentCompressionResistancePriority(0, UILayoutConstraintAxis::Vertical);
        fluid->view_->setContentHuggingPriority(0, UILayoutConstraintAxis::Horizontal);
        fluid->view_->setContentHuggingPriority(0, UILayoutConstraintAxis::Vertical);
    }
    // The wrapper owns the observer collection, so a strong capture in the block could keep the
    // wrapper alive through its own member.
    std::weak_ptr<GADFluidSizedAdView> weakFluid = fluid;
    fluid->observers_.addObserverForName(kGADAdSizeChangeNotification, messageSource,
                                         platform::OperationQueue::mainQueue(),
                                         [weakFluid](const GADNotification& notification) {
                                             if (auto strong = weakFluid.lock()) {
                                                 strong->updateContentHeightValueFromNotification(notification);
                                             }
                                         });
    fluid->setNeedsLayout();
    return fluid;
}

GADFluidSizedAdView::GADFluidSizedAdView() : platform::UIView(platform::CGRectZero) {}

void GADFluidSizedAdView::setContentHeight(double height) {
    // A repeated report of the same height ends here, without another layout pass or announcement.
    if (height == contentHeight_) return;
    // The previous size has to be taken before the member is overwritten; the announcement comes
    // last, so whoever handles it already reads the new height.
    const CGSize previous{UIViewNoIntrinsicMetric, contentHeight_};
    contentHeight_ = height;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    GADPostIntrinsicContentSizeChange(messageSource_, previous);
}

void GADFluidSizedAdView::updateContentHeightValueFromNotification(const GADNotification& notification) {
    auto height = notification.userInfo.find("height");
    // A creative can report any number; one that is not finite ("1e999") would make every frame
    // of the layout meaningless.
    if (height != notification.userInfo.end() && height->second.isNumber() &&
        std::isfinite(height->second.doubleValue())) {
        setContentHeight(height->second.doubleValue());
        return;
    }
    // A missing, non-numeric or infinite height is only logged, and the last good height stays in
    // force.
    GADLogErrorEventWithFormat(GADEventContextForObject(messageSource_.lock()),
                               "Content size notification is missing a valid height. %@",
                               platform::Value(notification.userInfo));
}

CGSize GADFluidSizedAdView::intrinsicContentSize() const {
    double height = contentHeight_;
    // The reported height takes precedence; the creative's own is asked for only while none has
    // been reported. The width is left open so that the container decides it.
    if (height == UIViewNoIntrinsicMetric && view_) height = view_->intrinsicContentSize().height;
    return CGSize{UIViewNoIntrinsicMetric, height};
}

void GADFluidSizedAdView::layoutSubviews() {
    platform::UIView::layoutSubviews();
    if (!view_) return;
    const platform::CGRect b = bounds();
    double height = intrinsicContentSize().height;
    // With no height from either source the creative fills the bounds, and the offset below
    // becomes 0.
    if (height == UIViewNoIntrinsicMetric) height = b.size.height;
    // Centres by half the difference: bounds 300 high and content 250 give y = 25. Content taller
    // than the bounds gets a negative y, so 250 in 100 gives -75 and overflows equally at top and
    // bottom.
    view_->setFrame(platform::CGRect{{0, (b.size.height - height) / 2}, {b.size.width, height}});
}

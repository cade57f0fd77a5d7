/*
 * Holds one content view, centres it and fixes its size with a width and a height constraint.
 * setView swaps the content and takes the first size from its frame; later sizes arrive as notices
 * from the resize message source and go through constrainSubviewToSize. Both paths share
 * fixedSizeConstraints_, which holds just the pair now in force, so the old pair is deactivated
 * before a new one is made.
 */
#include "ads/measure/visibility/GADContainerAdView.h"

#include "ads/core/ui/GADLayoutHelpers.h"
#include "ads/formats/banner/GADAdSize.h"
#include "ads/render/views/GADSizedAdView.h"

using platform::NSLayoutConstraint;
using platform::UILayoutConstraintAxis;

GADContainerAdView::GADContainerAdView(platform::CGRect frame, std::shared_ptr<GADEventContext> context)
    : GADView(frame, std::move(context)) {
    for (auto axis : {UILayoutConstraintAxis::Horizontal, UILayoutConstraintAxis::Vertical}) {
        setContentHuggingPriority(0, axis);
        setContentCompressionResistancePriority(0, axis);
    }
}

void GADContainerAdView::setView(const std::shared_ptr<platform::UIView>& view) {
    if (view_) view_->removeFromSuperview();
    // These constraints involve only the old content, so leaving the superview does not drop them;
    // left active, they would still fix its size wherever it is placed next.
    NSLayoutConstraint::deactivateConstraints(fixedSizeConstraints_);
    fixedSizeConstraints_.clear();
    view_ = view;
    if (!view_) return;
    addSubview(view_);
    // Centring needs a superview, so addSubview has to come first.
    GADCenterViewInSuperview(view_);
    constrainSubviewToSize(view_->frame().size);
}

void GADContainerAdView::constrainSubviewToSize(platform::CGSize size) {
    // A width of 320 left active beside a new width of 300 would conflict, so the old pair goes
    // first.
    NSLayoutConstraint::deactivateConstraints(fixedSizeConstraints_);
    fixedSizeConstraints_.clear();
    // A size that arrives while there is no content is not kept; the next setView uses its own
    // view's frame.
    if (!view_) return;
    fixedSizeConstraints_ = {view_->widthAnchor().constraintEqualToConstant(size.width),
                             view_->heightAnchor().constraintEqualToConstant(size.height)};
    NSLayoutConstraint::activateConstraints(fixedSizeConstraints_);
}

void GADContainerAdView::setResizeMessageSource(const std::shared_ptr<platform::Object>& source) {
    if (source == resizeMessageSource_.lock()) return;
    resizeMessageSource_ = source;
    // A fresh collection ends the observation of the previous source, so its sizes can no longer
    // resize the content.
    observer_ = std::make_unique<GADObserverCollection>();
    if (!source) return;
    // A shared_ptr must already own the container here, so this cannot be called from a
    // constructor.
    auto weakSelf = std::weak_ptr<GADContainerAdView>(std::static_pointer_cast<GADContainerAdView>(shared_from_this()));
    observer_->addObserverForName(kGADAdPublisherSizeChangeNotification, source, nullptr,
                                  [weakSelf](const GADNotification& notification) {
                                      auto strong = weakSelf.lock();
                                      if (!strong) return;
                                      auto size = notification.userInfo.find("size");
                                      // Anything but a dictionary would read as a zero size
                                      // and collapse the creative.
                                      if (size == notification.userInfo.end() || !size->second.isDictionary()) {
                                          return;
                                      }
                                      const GADAdSize adSize = GADAdSizeFromDictionary(size->second.asDictionary());
                                      if (!GADAdSizeIsValid(adSize)) return;
                                      strong->constrainSubviewToSize(GADCGSizeFromAdSize(adSize));
                                  });
}

platform::CGSize GADContainerAdView::intrinsicContentSize() const {
    return view_ ? view_->intrinsicContentSize()
                 : platform::CGSize{platform::UIViewNoIntrinsicMetric, platform::UIViewNoIntrinsicMetric};
}

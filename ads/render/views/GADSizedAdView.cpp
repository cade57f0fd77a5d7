/*
 * Wraps a creative in a view of a set size that can change later. The factory places the creative
 * and subscribes to the publisher's size notification; each one resizes the creative, stores the
 * new content size, asks for layout and announces the change with the previous size. Layout only
 * recentres the creative and leaves its size alone. The message source, held weakly, is both the
 * sender listened to and the sender of the announcement.
 */
#include "ads/render/views/GADSizedAdView.h"

#include "ads/core/util/GADGeometryHelpers.h"
#include "ads/formats/banner/GADAdSize.h"

using platform::CGSize;
using platform::UIView;

void GADPostIntrinsicContentSizeChange(const std::weak_ptr<platform::Object>& messageSource, CGSize previous) {
    auto source = messageSource.lock();
    if (!source) return;
    GADPostNotification(
        kGADAdViewIntrinsicContentSizeChangeNotification, source,
        platform::Value::Dictionary{{kGADPreviousIntrinsicContentSizeKey, GADDictionaryFromSize(previous)}});
}

std::shared_ptr<GADSizedAdView> GADSizedAdView::make(std::shared_ptr<UIView> view, CGSize size,
                                                     std::shared_ptr<GADEventContext> context,
                                                     const std::shared_ptr<platform::Object>& messageSource) {
    auto sized = std::make_shared<GADSizedAdView>(platform::CGRect{{0, 0}, size}, std::move(context));
    // Set directly and not through setContentSize, so the first size is not announced as a change.
    sized->contentSize_ = size;
    sized->messageSource_ = messageSource;
    sized->setUpSubview(view);
    // The wrapper owns the observer collection, so a handler holding the wrapper strongly could
    // keep it alive through itself.
    std::weak_ptr<GADSizedAdView> weakSized = sized;
    sized->observers_.addObserverForName(kGADAdPublisherSizeChangeNotification, messageSource, nullptr,
                                         [weakSized](const GADNotification& notification) {
                                             if (auto strong = weakSized.lock()) {
                                                 strong->updateAdSizeFromNotification(notification);
                                             }
                                         });
    return sized;
}

GADSizedAdView::GADSizedAdView(platform::CGRect frame, std::shared_ptr<GADEventContext> context)
    : GADView(frame, std::move(context)) {}

void GADSizedAdView::setUpSubview(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    // Lets the centre and the autoresizing mask below position the creative even where Auto Layout
    // is in use.
    view->setTranslatesAutoresizingMaskIntoConstraints(true);
    // The wrapper's centre is in its superview's coordinates and matches the middle of its bounds
    // only while it sits at the origin, as in make: 320 x 50 gives (160, 25). layoutSubviews later
    // works from the bounds.
    view->setCenter(center());
    // All four margins flex while width and height do not, so the creative keeps its size when the
    // wrapper's changes.
    view->setAutoresizingMask(
        platform::UIViewAutoresizingFlexibleLeftMargin | platform::UIViewAutoresizingFlexibleRightMargin |
        platform::UIViewAutoresizingFlexibleTopMargin | platform::UIViewAutoresizingFlexibleBottomMargin);
    view_ = view;
    addSubview(view);
}

void GADSizedAdView::mediationBannerInnerRefreshWithView(const std::shared_ptr<UIView>& view) {
    // The same view coming back stays in place, without being removed and added again.
    if (view == view_) return;
    if (view_) view_->removeFromSuperview();
    setUpSubview(view);
}

void GADSizedAdView::setContentSize(CGSize size) {
    // The old size is saved before it is overwritten, and the new one is stored before the
    // invalidation and the announcement, since intrinsicContentSize returns this field and
    // listeners may read it.
    const CGSize previous = contentSize_;
    contentSize_ = size;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
    GADPostIntrinsicContentSizeChange(messageSource_, previous);
}

void GADSizedAdView::updateAdSizeFromNotification(const GADNotification& notification) {
    auto entry = notification.userInfo.find("size");
    // A missing "size" entry passes null to the conversion and does not stop the update: its
    // result is still applied and announced.
    const platform::Value::Dictionary* dictionary =
        entry != notification.userInfo.end() ? entry->second.asDictionary() : nullptr;
    const CGSize size = GADCGSizeFromAdSize(GADAdSizeFromDictionary(dictionary));
    // Only the size changes here; the layout that setContentSize requests moves the creative back
    // to the centre.
    if (view_) view_->setFrame(platform::CGRect{view_->frame().origin, size});
    setContentSize(size);
}

void GADSizedAdView::layoutSubviews() {
    GADView::layoutSubviews();
    if (!view_) return;
    const platform::CGRect b = bounds();
    // Subviews are placed in bounds coordinates, so the bounds origin counts: bounds of 320 x 100
    // from (0, 0) give (160, 50).
    view_->setCenter({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
}

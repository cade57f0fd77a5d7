/*
 * Hosts the view of one media content at a time and swaps it when the content changes. Setting the
 * public handle leads to setInternalMediaContent(), which takes down the old view and observer
 * before putting up the new ones. The intrinsic size comes from the content, so it is invalidated
 * when the content's view is added and again when a video load notice arrives.
 */
#include "ads/native/media/GADMediaView.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/native/ad/GADDisplayAdMeasurement.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "platform/core/DispatchQueue.h"

using namespace platform;

GADMediaView::GADMediaView(CGRect frame) : UIView(frame), observers_(std::make_unique<GADObserverCollection>()) {}

std::shared_ptr<GADMediaContent> GADMediaView::mediaContent() {
    if (!mediaContent_ && internalMediaContent_) {
        mediaContent_ = std::make_shared<GADMediaContent>();
        mediaContent_->setInternalMediaContent(internalMediaContent_);
    }
    return mediaContent_;
}

void GADMediaView::setMediaContent(const std::shared_ptr<GADMediaContent>& mediaContent) {
    // Setting the same handle again changes nothing, so the content view is not taken out and
    // added back.
    if (mediaContent == mediaContent_) return;
    mediaContent_ = mediaContent;
    setInternalMediaContent(mediaContent ? mediaContent->internalMediaContent() : nullptr);
    if (!mediaContent || !internalMediaContent_) return;
    auto controller = internalMediaContent_->videoController();
    // The handle holds the custom ad weakly, so this is null once the ad has gone, and no
    // measurement notice is posted.
    auto customAd = mediaContent->internalCustomNativeAd();
    if (controller && controller->hasVideoContent() && customAd) {
        // Custom native video is measured on the view that shows it.
        GADPostNotification(kGADNativeAdSetMeasurementViewDid, customAd, {}, {{"view", sharedView()}});
    }
}

void GADMediaView::setInternalMediaContent(const std::shared_ptr<GADMediaContentDisplaying>& content) {
    // A new collection replaces the one that watched the previous content, so that content's load
    // notices no longer resize this view.
    observers_ = std::make_unique<GADObserverCollection>();
    // A content hands out the same view each time it can, so another media view may have taken it
    // since. It is removed only while it is still a subview here, or it would vanish from its new
    // place.
    if (contentView_ && contentView_->superview().get() == this) contentView_->removeFromSuperview();
    contentView_.reset();
    internalMediaContent_ = content;
    if (!content) return;
    std::weak_ptr<UIView> weakSelf = sharedView();
    observers_->addObserverForName(kGADMediaContentVideoLoadNotification, content, OperationQueue::mainQueue(),
                                   [weakSelf](const GADNotification&) {
                                       if (auto self = weakSelf.lock()) self->invalidateIntrinsicContentSize();
                                   });
    contentView_ = content->mediaView();
    // Content without a view, such as the immersive video, stays set and observed; there is just
    // nothing to add.
    if (!contentView_) return;
    // The frame fills the bounds now, and the flexible width and height keep it filling them when
    // this view is resized.
    contentView_->setFrame(bounds());
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

CGSize GADMediaView::intrinsicContentSize() const {
    return internalMediaContent_ ? internalMediaContent_->intrinsicContentSize() : CGSizeZero;
}

void GADMediaView::setContentMode(UIViewContentMode mode) {
    UIView::setContentMode(mode);
    // The picture is drawn by the content's view, so setting the mode on this view alone would not
    // change how it is scaled.
    if (contentView_) contentView_->setContentMode(mode);
}

/*
 * Announces window moves and size changes of a view, with the view as the sender. The size is
 * checked on each layout pass against the one last announced, and the constructor's frame gives
 * the first value to compare with, so a first layout at that size is silent.
 */
#include "ads/render/views/GADView.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/util/GADGeometryHelpers.h"

GADView::GADView(platform::CGRect frame, std::shared_ptr<GADEventContext> context)
    : platform::UIView(frame), lastSize_(platform::CGRectStandardize(frame).size), context_(std::move(context)) {}

void GADView::didMoveToWindow() {
    // UIKit calls this on leaving a window too, so listeners cannot assume that the view now has
    // one.
    platform::UIView::didMoveToWindow();
    GADPostNotification(kGADAdViewWindowMoveNotification, sharedView());
}

void GADView::layoutSubviews() {
    platform::UIView::layoutSubviews();
    const platform::CGSize size = platform::CGRectStandardize(frame()).size;
    // Rounded sizes are compared: 320.2 to 320.4 is silent, 320.4 to 320.6 posts. A silent pass
    // keeps lastSize_, so small steps add up until they show.
    if (GADRoundHalfTowardZero(size.width) == GADRoundHalfTowardZero(lastSize_.width) &&
        GADRoundHalfTowardZero(size.height) == GADRoundHalfTowardZero(lastSize_.height)) {
        return;
    }
    lastSize_ = size;
    GADPostNotification(kGADAdViewSizeChangeNotification, sharedView());
}

std::shared_ptr<platform::UIView> GADUnclickableView::hitTest(platform::CGPoint point, const platform::UIEvent* event) {
    std::shared_ptr<platform::UIView> hit = GADView::hitTest(point, event);
    // Null sends the search on to the views behind; a hit on a subview is kept.
    return hit.get() == this ? nullptr : hit;
}

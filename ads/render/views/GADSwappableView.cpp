#include "ads/render/views/GADSwappableView.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"

using platform::UIView;

std::shared_ptr<GADSwappableView> GADSwappableView::make(std::shared_ptr<UIView> viewToSwap,
                                                         std::shared_ptr<GADEventContext> context) {
    const platform::CGRect frame = viewToSwap ? viewToSwap->frame() : platform::CGRectZero;
    auto view = std::make_shared<GADSwappableView>(frame, std::move(context));
    // Must be stored before the add, which would otherwise refuse the creative as a foreign view.
    view->viewToSwap_ = std::move(viewToSwap);
    view->addSubview(view->viewToSwap_);
    return view;
}

GADSwappableView::GADSwappableView(platform::CGRect frame, std::shared_ptr<GADEventContext> context)
    : GADView(frame, std::move(context)) {}

void GADSwappableView::addSubview(const std::shared_ptr<UIView>& view) {
    if (!view) return;
    if (view != viewToSwap_ && view != snapshotView_) {
        GADLogErrorEvent(context(), "Attempted to add subview to swappable view.");
        return;
    }
    view->setFrame(bounds());
    view->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth | platform::UIViewAutoresizingFlexibleHeight);
    // The qualified call reaches the base version; an unqualified one would call this method again
    // without end.
    UIView::addSubview(view);
}

void GADSwappableView::swapViewForImage() {
    if (snapshotView_ || !viewToSwap_) return;
    // False takes the content as already rendered, without waiting for pending changes to be
    // drawn.
    std::shared_ptr<UIView> snapshot = viewToSwap_->snapshotViewAfterScreenUpdates(false);
    if (!snapshot) {
        GADLogger::sharedInstance().logFeature(nullptr, "error", "Failed to create a snapshot view.");
        // An empty view takes the snapshot's role, so the swap still completes and a second swap
        // is still ignored.
        snapshot = UIView::make(viewToSwap_->frame());
    }
    snapshotView_ = snapshot;
    addSubview(snapshotView_);
    // A caller that has already moved the creative elsewhere keeps it there.
    if (viewToSwap_->superview().get() == this) viewToSwap_->removeFromSuperview();
}

void GADSwappableView::restoreSwappedView() {
    // Adding a view takes it out of its current superview, so the creative comes back from
    // wherever it was moved.
    addSubview(viewToSwap_);
    if (snapshotView_) snapshotView_->removeFromSuperview();
    // Clearing the snapshot lets the next swapViewForImage take a fresh one.
    snapshotView_.reset();
}

platform::CGSize GADSwappableView::intrinsicContentSize() const {
    return viewToSwap_ ? viewToSwap_->intrinsicContentSize()
                       : platform::CGSize{platform::UIViewNoIntrinsicMetric, platform::UIViewNoIntrinsicMetric};
}

/*
 * Swaps one content view in and out of a container, reports the content's intrinsic size as its
 * own, and centres it at layout.
 */
#include "ads/native/views/GADAdChoicesView.h"

using namespace platform;

void GADAdChoicesView::setAdChoicesContentView(const std::shared_ptr<UIView>& view) {
    // A content view that has since moved to another parent is left there.
    if (adChoicesContentView_ && adChoicesContentView_->superview().get() == this) {
        adChoicesContentView_->removeFromSuperview();
    }
    adChoicesContentView_ = view;
    if (view) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(view);
    }
    setNeedsLayout();
}

CGSize GADAdChoicesView::intrinsicContentSize() const {
    return adChoicesContentView_ ? adChoicesContentView_->intrinsicContentSize() : CGSizeZero;
}

void GADAdChoicesView::layoutSubviews() {
    UIView::layoutSubviews();
    if (!adChoicesContentView_) return;
    const CGRect b = bounds();
    adChoicesContentView_->setCenter(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)));
}

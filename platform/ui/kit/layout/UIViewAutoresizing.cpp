// Autoresizing of frame-based subviews when their superview changes size.

#include <algorithm>

#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/layout/ViewAutoLayoutState.h"

namespace platform {

namespace {

// Shares `delta` among the flexible ones of (leading margin, size, trailing margin).
void resizeAxis(double& origin, double& size, double oldExtent, double delta, bool flexibleLead,
                bool flexibleSize, bool flexibleTrail) {
    // The trailing margin is not stored anywhere, so it is derived from the old extent: origin 10
    // and size 30 in 100 leave 60.
    double parts[3] = {origin, size, oldExtent - origin - size};
    const bool flexible[3] = {flexibleLead, flexibleSize, flexibleTrail};
    double total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i)
        if (flexible[i]) {
            // A negative margin, from a view reaching past its superview, counts as zero and so
            // takes no share unless all flexible parts are zero.
            total += std::max(0.0, parts[i]);
            ++count;
        }
    if (count == 0) return;
    for (int i = 0; i < 3; ++i)
        if (flexible[i]) parts[i] += total > 0 ? delta * std::max(0.0, parts[i]) / total : delta / count;
    origin = parts[0];
    size = std::max(0.0, parts[1]);
}

}  // namespace

UIViewAutoresizing UIView::autoresizingMask() const {
    return autoLayout_ ? autoLayout_->autoresizingMask : UIViewAutoresizingNone;
}

void UIView::setAutoresizingMask(UIViewAutoresizing mask) { autoLayout().autoresizingMask = mask; }

bool UIView::autoresizesSubviews() const { return !autoLayout_ || autoLayout_->autoresizesSubviews; }

void UIView::setAutoresizesSubviews(bool autoresizes) { autoLayout().autoresizesSubviews = autoresizes; }

// Expects bounds() to hold the new size already; `oldSize` is the one the subviews' frames were
// laid out for.
void UIView::resizeSubviewsWithOldSize(CGSize oldSize) {
    if (!autoresizesSubviews()) return;
    const CGSize newSize = bounds().size;
    // A copy keeps the loop valid if setFrame() leads to a change of the subview list.
    const auto subviews = subviews_;
    for (const auto& s : subviews) {
        const UIViewAutoresizing mask = s->autoresizingMask();
        // A view that has turned translation off is left to its constraints, whatever its mask.
        if (mask == UIViewAutoresizingNone || !s->translatesAutoresizingMaskIntoConstraints()) continue;
        CGRect f = s->frame();
        resizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width - oldSize.width,
                   mask & UIViewAutoresizingFlexibleLeftMargin, mask & UIViewAutoresizingFlexibleWidth,
                   mask & UIViewAutoresizingFlexibleRightMargin);
        resizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height - oldSize.height,
                   mask & UIViewAutoresizingFlexibleTopMargin, mask & UIViewAutoresizingFlexibleHeight,
                   mask & UIViewAutoresizingFlexibleBottomMargin);
        if (!(f == s->frame())) s->setFrame(f);
    }
}

}  // namespace platform

/*
 * Works out where a presented view sits inside its container. The base rule fills the container, a
 * sheet picks a centred card, a half-height panel or a nearly full one, and a popover centres on
 * its source and is pushed back inside. Results aren't stored, so ask again after the container,
 * detents or source change.
 */
#include "platform/ui/kit/UIPresentationController.h"

#include <algorithm>

#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"

namespace platform {

CGRect UIPresentationController::frameOfPresentedViewInContainer(CGRect container, UIEdgeInsets) const {
    return container;
}

void UISheetPresentationController::setDetents(std::vector<UISheetDetent> detents) {
    // An empty list becomes Large alone, so selectedDetent can treat a list without Large as one
    // holding Medium.
    detents_ = detents.empty() ? std::vector<UISheetDetent>{UISheetDetent::Large} : std::move(detents);
}

UISheetDetent UISheetPresentationController::selectedDetent() const {
    // A choice missing from the list is ignored but kept, so it applies again once the list allows
    // it.
    if (selected_ && std::find(detents_.begin(), detents_.end(), *selected_) != detents_.end()) return *selected_;
    return std::find(detents_.begin(), detents_.end(), UISheetDetent::Large) != detents_.end() ? UISheetDetent::Large
                                                                                              : UISheetDetent::Medium;
}

CGRect UISheetPresentationController::frameOfPresentedViewInContainer(CGRect c, UIEdgeInsets safe) const {
    if (padCard_) {
        const double w = std::min(540.0, c.size.width), h = std::min(620.0, c.size.height);
        // In a 1024 x 768 container the card lands at (242, 74).
        return CGRectMake(c.origin.x + (c.size.width - w) / 2, c.origin.y + (c.size.height - h) / 2, w, h);
    }
    if (selectedDetent() == UISheetDetent::Medium) {
        const double h = c.size.height / 2;
        return CGRectMake(c.origin.x, c.origin.y + c.size.height - h, c.size.width, h);
    }
    const double top = safe.top + 10;
    // With a top inset of 47 and a height of 844, the sheet starts at 57 and is 787 high.
    return CGRectMake(c.origin.x, c.origin.y + top, c.size.width, std::max(0.0, c.size.height - top));
}

CGRect UIPopoverPresentationController::frameOfPresentedViewInContainer(CGRect c, UIEdgeInsets) const {
    CGSize size{320, 480};
    if (auto vc = presentedViewController()) {
        const CGSize preferred = vc->preferredContentSize();
        if (preferred.width > 0 && preferred.height > 0) size = preferred;
    }
    // Shrinking to the container first keeps the upper limits of the clamps below from falling
    // under their lower ones, which std::clamp forbids.
    size.width = std::min(size.width, c.size.width);
    size.height = std::min(size.height, c.size.height);
    CGRect source = sourceRect_;
    if (auto v = sourceView()) source = v->convertRectToView(sourceRect_, nullptr);
    double x = CGRectGetMidX(source) - size.width / 2, y = CGRectGetMidY(source) - size.height / 2;
    x = std::clamp(x, c.origin.x, c.origin.x + c.size.width - size.width);
    y = std::clamp(y, c.origin.y, c.origin.y + c.size.height - size.height);
    return CGRectMake(x, y, size.width, size.height);
}

}  // namespace platform

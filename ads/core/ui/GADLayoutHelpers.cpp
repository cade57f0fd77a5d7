/*
 * Builds and activates the Auto Layout constraints that centre, size, corner-pin or edge-pin a
 * view. The centring and sizing helpers pass a constraint builder to one shared function, which
 * finds the superview and adds the result there; the positioning and pinning helpers activate
 * theirs directly and then force a layout pass. The superview-based helpers do nothing useful
 * until the view has been added to its superview. Only GADPositionViewInView removes earlier
 * constraints, so it is the one made for repeated calls.
 */
#include "ads/core/ui/GADLayoutHelpers.h"

#include "ads/core/logging/GADEventLog.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/layout/UILayoutGuide.h"

using platform::NSLayoutConstraint;
using platform::UIView;

namespace {

// Calls `make` before returning and only when there is a superview, which is why the builders may
// capture the caller's view by reference and use the superview without a check.
void addToSuperview(const std::shared_ptr<UIView>& view,
                    const std::function<NSLayoutConstraint::Array(const UIView& superview)>& make) {
    if (!view) return;
    // Left on, the autoresizing mask would be turned into constraints of its own, which would
    // conflict with the ones added here.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto superview = view->superview();
    if (superview) superview->addConstraints(make(*superview));
}

}  // namespace

void GADCenterViewInSuperview(const std::shared_ptr<UIView>& view) {
    addToSuperview(view, [&](const UIView& superview) {
        return NSLayoutConstraint::Array{view->centerXAnchor().constraintEqualToAnchor(superview.centerXAnchor()),
                                         view->centerYAnchor().constraintEqualToAnchor(superview.centerYAnchor())};
    });
}

void GADMatchSuperviewSize(const std::shared_ptr<UIView>& view) {
    addToSuperview(view, [&](const UIView& superview) {
        return NSLayoutConstraint::Array{view->widthAnchor().constraintEqualToAnchor(superview.widthAnchor()),
                                         view->heightAnchor().constraintEqualToAnchor(superview.heightAnchor())};
    });
}

// Equal centres fix the place and equal width and height fix the size, so the four constraints
// together make the view cover its superview.
void GADFillSuperview(const std::shared_ptr<UIView>& view) {
    GADCenterViewInSuperview(view);
    GADMatchSuperviewSize(view);
}

void GADPositionViewInView(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& container, long position,
                           platform::UIEdgeInsets insets) {
    if (!view || !container) return;
    // Collected first and deactivated together afterwards, so that the container's constraints are
    // not changed while they are being walked.
    NSLayoutConstraint::Array stale;
    for (const auto& constraint : container->constraints()) {
        // The view may stand on either side of a constraint. Only constraints held by the
        // container are looked at, so a width or height constraint held by the view itself stays;
        // that matters because this function sets no size.
        if (constraint->firstItem().view() == view || constraint->secondItem().view() == view) {
            stale.push_back(constraint);
        }
    }
    NSLayoutConstraint::deactivateConstraints(stale);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);

    // All six candidates are built inactive, and just the two chosen below are activated. Insets
    // go in as plain offsets: BottomLeft with left 8 and bottom -8 puts the view 8 points inside
    // both edges. The centre constraints take no inset.
    auto guide = container->safeAreaLayoutGuide();
    auto left = view->leftAnchor().constraintEqualToAnchor(guide->leftAnchor(), insets.left);
    auto top = view->topAnchor().constraintEqualToAnchor(guide->topAnchor(), insets.top);
    auto right = view->rightAnchor().constraintEqualToAnchor(guide->rightAnchor(), insets.right);
    auto bottom = view->bottomAnchor().constraintEqualToAnchor(guide->bottomAnchor(), insets.bottom);
    auto centerX = view->centerXAnchor().constraintEqualToAnchor(guide->centerXAnchor());
    auto centerY = view->centerYAnchor().constraintEqualToAnchor(guide->centerYAnchor());

    // Starts as top right, and each case changes just the axis that differs. Position 4 replaces
    // only the vertical constraint, position 5 replaces both, and position 0 or an unknown value
    // keeps the pair as it is.
    std::shared_ptr<NSLayoutConstraint> horizontal = right;
    std::shared_ptr<NSLayoutConstraint> vertical = top;
    switch (static_cast<GADViewPosition>(position)) {
        case GADViewPosition::TopCenter: horizontal = centerX; break;
        case GADViewPosition::TopLeft: horizontal = left; break;
        case GADViewPosition::Center: horizontal = centerX; vertical = centerY; break;
        case GADViewPosition::BottomRight: vertical = bottom; break;
        case GADViewPosition::BottomCenter: horizontal = centerX; vertical = bottom; break;
        case GADViewPosition::BottomLeft: horizontal = left; vertical = bottom; break;
        default: break;
    }
    if (horizontal && vertical) {
        NSLayoutConstraint::activateConstraints({horizontal, vertical});
    } else {
        GADLogErrorEvent(nullptr, "Got nil constraints while positioning view in view.");
    }
    // Lays out now, so that the view's frame already reflects the new position when the caller
    // continues.
    container->layoutIfNeeded();
}

void GADPositionCloseButtonWithoutInsets(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& container,
                                         long position) {
    // The view still lines up with the safe area, not with the container's outer edges.
    GADPositionViewInView(view, container, position, platform::UIEdgeInsets{});
}

// The right and bottom constants are negated because coordinates grow to the right and downwards.
// With an inset of 10 in a 320 x 50 superview the view spans 10 to 310 across and 10 to 40 down; a
// negative inset makes it larger than the superview.
void GADPinViewToSuperviewEdges(const std::shared_ptr<UIView>& view, double inset) {
    auto superview = view ? view->superview() : nullptr;
    if (!superview) return;
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    NSLayoutConstraint::activateConstraints({
        view->topAnchor().constraintEqualToAnchor(superview->topAnchor(), inset),
        view->rightAnchor().constraintEqualToAnchor(superview->rightAnchor(), -inset),
        view->bottomAnchor().constraintEqualToAnchor(superview->bottomAnchor(), -inset),
        view->leftAnchor().constraintEqualToAnchor(superview->leftAnchor(), inset),
    });
    superview->layoutIfNeeded();
}

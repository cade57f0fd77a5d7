/*
 * Computes positions and stacking for the SDK's views from the arguments alone, keeping no state
 * between calls. The two constraint builders return their result for the caller to install, while
 * the stacking function changes the view order directly.
 */
#include "ads/native/views/GADNativeAdViewPlacement.h"

#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADSaturatingInteger.h"
#include "platform/ui/kit/UIView.h"

using namespace platform;

// Ties the same edge of both views with no offset, so position 2 gives equal bottoms and equal
// rights. Left and right are used, not leading and trailing, so the corner does not flip in
// right-to-left layouts. The size is not constrained and must come from the view.
NSLayoutConstraint::Array GADCornerConstraintsForPosition(const std::shared_ptr<UIView>& container,
                                                          const std::shared_ptr<UIView>& view, long position) {
    NSLayoutAttribute vertical, horizontal;
    switch (position) {
        case 0: vertical = NSLayoutAttribute::Top, horizontal = NSLayoutAttribute::Right; break;
        case 1: vertical = NSLayoutAttribute::Top, horizontal = NSLayoutAttribute::Left; break;
        case 2: vertical = NSLayoutAttribute::Bottom, horizontal = NSLayoutAttribute::Right; break;
        case 3: vertical = NSLayoutAttribute::Bottom, horizontal = NSLayoutAttribute::Left; break;
        default: return {};
    }
    return {NSLayoutConstraint::constraintWithItem(view, vertical, NSLayoutRelation::Equal, container, vertical, 1, 0),
            NSLayoutConstraint::constraintWithItem(view, horizontal, NSLayoutRelation::Equal, container, horizontal, 1, 0)};
}

void GADBringNativeAdOverlaysToFront(const std::shared_ptr<UIView>& adView, const std::shared_ptr<UIView>& overlayView,
                                     const std::shared_ptr<UIView>& watermarkView,
                                     const std::shared_ptr<UIView>& adChoicesContentView, bool adChoicesOwnedByApplication) {
    if (!adView) return;
    // Each call lifts a view above those raised before it, so the last one, the watermark, ends on
    // top. Null views and those that are not direct children are skipped.
    auto front = [&](const std::shared_ptr<UIView>& view) {
        if (view && view->superview() == adView) adView->bringSubviewToFront(view);
    };
    if (!adChoicesOwnedByApplication) front(adChoicesContentView);
    front(overlayView);
    front(watermarkView);
}

NSLayoutConstraint::Array GADNativeAdPolicyValidatorConstraints(const Value::Dictionary& parameters,
                                                                const std::shared_ptr<UIView>& validator,
                                                                const std::shared_ptr<UIView>& adView, double screenWidth) {
    if (!validator || !adView) return {};
    const double overlayWidth = GADDoubleForKey(&parameters, "overlay_width", 305);
    const double overlayHeight = GADDoubleForKey(&parameters, "overlay_height", 140);
    const double buffer = GADDoubleForKey(&parameters, "buffer", 15);
    const long orientation = GADSaturatingInteger(GADDoubleForKey(&parameters, "orientation", 1));
    // The buffer is added on both sides: by default 305 + 2 * 15 = 335.
    const double width = overlayWidth + 2 * buffer;
    // Converting to a null view gives window coordinates, which are then compared with the screen
    // width.
    const double x = adView->convertRectToView(adView->bounds(), nullptr).origin.x;
    const double w = adView->frame().size.width;
    // Negative when a left-aligned overlay would run off the right: on a 375 wide screen with x =
    // 60, 375 - (335 + 60) = -20, so it spans 40 to 375.
    const double leftShift = screenWidth - (width + x) < 0 ? screenWidth - (width + x) : 0;
    // Positive when a right-aligned overlay would start left of 0: with x = 10 and w = 300, 310 -
    // 335 = -25 gives a shift of 25, so it spans 0 to 335.
    const double rightShift = x + w - width <= 0 ? -(x + w - width) : 0;
    validator->setTranslatesAutoresizingMaskIntoConstraints(false);
    validator->setHidden(false);

    NSLayoutConstraint::Array out;
    auto tie = [&](NSLayoutAttribute attribute, NSLayoutAttribute adAttribute, double constant) {
        out.push_back(NSLayoutConstraint::constraintWithItem(validator, attribute, NSLayoutRelation::Equal, adView,
                                                             adAttribute, 1, constant));
    };
    using A = NSLayoutAttribute;
    // Orientations 0, 1 and 3 align left edges, 2 and 4 right edges, and 5 centres. The first two
    // groups set the width through the distance between their two edges; centring fixes no edge,
    // so it needs a width constraint.
    switch (orientation) {
        case 0:
        case 1:
        case 3:
            tie(A::Leading, A::Leading, leftShift);
            tie(A::Trailing, A::Leading, width + leftShift);
            break;
        case 2:
        case 4:
            tie(A::Leading, A::Trailing, rightShift - width);
            tie(A::Trailing, A::Trailing, rightShift);
            break;
        case 5:
            tie(A::CenterX, A::CenterX, 0);
            out.push_back(NSLayoutConstraint::constraintWithItem(validator, A::Width, NSLayoutRelation::Equal, NSLayoutItem{},
                                                                 A::NotAnAttribute, 0, width));
            break;
        default:
            break;
    }
    // Orientations 0 to 2 go below the ad, overlapping its bottom edge by the buffer; 3 and 4 sit
    // directly above it.
    switch (orientation) {
        case 0:
        case 1:
        case 2: tie(A::Top, A::Bottom, -buffer); break;
        case 3:
        case 4: tie(A::Bottom, A::Top, 0); break;
        case 5: tie(A::CenterY, A::CenterY, 0); break;
        default: break;
    }
    // Height includes the buffer once, 140 + 15 = 155 by default. An unknown orientation gets this
    // constraint alone.
    out.push_back(NSLayoutConstraint::constraintWithItem(validator, A::Height, NSLayoutRelation::Equal, NSLayoutItem{},
                                                         A::NotAnAttribute, 0, overlayHeight + buffer));
    return out;
}

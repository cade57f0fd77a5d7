#pragma once
// Where the SDK puts its own views inside and around a native ad view: the AdChoices content
// view in a corner, its overlays in front, and the policy-validator overlay beside the ad.
// Main thread only.

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/kit/layout/NSLayoutConstraint.h"

namespace platform {
class UIView;
}

// Two constraints tying the view to a corner of the container: 0 top right, 1 top left,
// 2 bottom right, 3 bottom left; none for any other position.
platform::NSLayoutConstraint::Array GADCornerConstraintsForPosition(const std::shared_ptr<platform::UIView>& container,
                                                                    const std::shared_ptr<platform::UIView>& view,
                                                                    long position);

// Brings to the front, in this order: the AdChoices content view (unless the application
// placed it), the overlay view and the watermark view. Views elsewhere are left alone.
void GADBringNativeAdOverlaysToFront(const std::shared_ptr<platform::UIView>& adView,
                                     const std::shared_ptr<platform::UIView>& overlayView,
                                     const std::shared_ptr<platform::UIView>& watermarkView,
                                     const std::shared_ptr<platform::UIView>& adChoicesContentView,
                                     bool adChoicesOwnedByApplication);

// The validator overlay's constraints for the parameters "overlay_width" (305), "overlay_height"
// (140), "buffer" (15) and "orientation" (1), beside the ad view, shifted to stay on a screen
// `screenWidth` wide. Turns the validator's autoresizing constraints off and shows it; the
// constraints are not activated.
platform::NSLayoutConstraint::Array GADNativeAdPolicyValidatorConstraints(const platform::Value::Dictionary& parameters,
                                                                          const std::shared_ptr<platform::UIView>& validator,
                                                                          const std::shared_ptr<platform::UIView>& adView,
                                                                          double screenWidth);

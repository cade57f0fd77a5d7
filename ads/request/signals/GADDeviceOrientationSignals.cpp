/*
 * Freezes the orientation and geometry of a window and the main screen at construction, then
 * converts between portrait and as-shown sizes by swapping width and height. The screen is stored
 * in portrait terms but the window as shown, so the two accessors swap in opposite directions,
 * both steered by one landscape flag. Request entries carry sizes in portrait terms, with the
 * orientation sent separately as "u_so".
 */
#include "ads/request/signals/GADDeviceOrientationSignals.h"

#include "ads/core/ui/GADInterfaceOrientation.h"
#include "ads/core/ui/GADMainWindow.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"

using platform::CGRect;
using platform::CGSize;
using platform::Value;

namespace {

bool isLandscape(platform::UIInterfaceOrientation orientation) {
    return orientation == platform::UIInterfaceOrientation::LandscapeLeft ||
           orientation == platform::UIInterfaceOrientation::LandscapeRight;
}

CGSize swapped(CGSize size) { return CGSize{size.height, size.width}; }

}  // namespace

std::optional<std::string> GADOrientationMaskSignalString(platform::UIInterfaceOrientationMask mask) {
    // One bit of either pair is enough: upside-down portrait together with landscape left gives
    // "any".
    const bool portrait =
        (mask & (platform::UIInterfaceOrientationMaskPortrait | platform::UIInterfaceOrientationMaskPortraitUpsideDown)) != 0;
    const bool landscape = (mask & platform::UIInterfaceOrientationMaskLandscape) != 0;
    if (portrait && landscape) return "any";
    if (landscape) return "l";
    if (portrait) return "p";
    return std::nullopt;
}

CGRect GADOrientedMainScreenBounds() {
    CGRect bounds = platform::CGRectStandardize(platform::UIScreen::mainScreen()->bounds());
    CGSize size = bounds.size;
    // The screen's bounds follow the current orientation, so 844 by 390 in landscape is turned
    // back into 390 by 844. The orientation is asked for without a view, independently of the
    // window a snapshot is made for.
    if (isLandscape(GADInterfaceOrientationForView(nullptr))) size = swapped(size);
    return CGRect{{0, 0}, size};
}

GADDeviceOrientationSignals::GADDeviceOrientationSignals() : GADDeviceOrientationSignals(GADMainWindow()) {}

// Supported orientations and screen bounds do not depend on the window passed in; only the scene's
// orientation and the frame size do. Without a scene the orientation stays Unknown, which counts
// as portrait, and a null window also leaves the size at zero.
GADDeviceOrientationSignals::GADDeviceOrientationSignals(const std::shared_ptr<platform::UIWindow>& window)
    : supportedInterfaceOrientationsForKeyWindow_(
          GADOrientationMaskSignalString(GADSupportedInterfaceOrientationsOfMainWindow())),
      standardizedMainScreenPortraitBounds_(GADOrientedMainScreenBounds()) {
    auto scene = window ? window->windowScene() : nullptr;
    if (scene) interfaceOrientation_ = scene->interfaceOrientation();
    orientationLandscape_ = isLandscape(interfaceOrientation_);
    if (window) standardizedOrientedWindowSize_ = platform::CGRectStandardize(window->frame()).size;
}

CGRect GADDeviceOrientationSignals::standardizedOrientedScreenBounds() const {
    CGRect bounds = standardizedMainScreenPortraitBounds_;
    // In landscape a stored 390 by 844 becomes 844 by 390.
    if (orientationLandscape_) bounds.size = swapped(bounds.size);
    return bounds;
}

CGSize GADDeviceOrientationSignals::standardizedPortraitWindowSize() const {
    // The reverse direction: a window shown at 800 by 600 in a landscape scene is reported as 600
    // by 800.
    return orientationLandscape_ ? swapped(standardizedOrientedWindowSize_) : standardizedOrientedWindowSize_;
}

void GADDeviceOrientationSignals::addSignalEntriesToMutableDictionary(Value::Dictionary& signals) const {
    signals["u_so"] = Value(orientationLandscape_ ? "l" : "p");
    const CGSize window = standardizedPortraitWindowSize();
    signals["ios_key_window_w"] = Value(static_cast<double>(window.width));
    signals["ios_key_window_h"] = Value(static_cast<double>(window.height));
    // Left out when the mask had neither portrait nor landscape bits.
    if (supportedInterfaceOrientationsForKeyWindow_) signals["u_sso"] = Value(*supportedInterfaceOrientationsForKeyWindow_);
    signals["u_w"] = Value(static_cast<double>(standardizedMainScreenPortraitBounds_.size.width));
    signals["u_h"] = Value(static_cast<double>(standardizedMainScreenPortraitBounds_.size.height));
}

/*
 * Keeps the process's one screen, filled from the device profile. The application frame and the
 * native bounds are computed on each call, so they follow later changes to bounds and scale.
 */
#include "platform/ui/kit/UIScreen.h"

#include <algorithm>

namespace platform {

const std::shared_ptr<UIScreen>& UIScreen::mainScreen() {
    // The pointer is never deleted, so the screen stays usable during static destruction.
    static const std::shared_ptr<UIScreen>* screen = new std::shared_ptr<UIScreen>(new UIScreen());
    return *screen;
}

UIScreen::UIScreen() { resetToProfile(); }

void UIScreen::setBounds(CGRect bounds) { bounds_ = bounds; }

CGRect UIScreen::applicationFrame() const {
    const double bar = UIDevice::currentDevice().profile().portraitStatusBarHeight;
    return CGRectMake(bounds_.origin.x, bounds_.origin.y + bar, bounds_.size.width, std::max(0.0, bounds_.size.height - bar));
}

CGRect UIScreen::nativeBounds() const {
    // The shorter side is the width in either orientation: 844 x 390 at scale 3 gives 1170 x 2532.
    const double w = std::min(bounds_.size.width, bounds_.size.height);
    const double h = std::max(bounds_.size.width, bounds_.size.height);
    return CGRectMake(0, 0, w * scale_, h * scale_);
}

void UIScreen::resetToProfile(UIInterfaceOrientation orientation) {
    const auto profile = UIDevice::currentDevice().profile();
    CGSize s = profile.portraitScreenSize;
    if (UIInterfaceOrientationIsLandscape(orientation)) std::swap(s.width, s.height);
    bounds_ = CGRectMake(0, 0, s.width, s.height);
    scale_ = profile.scale;
    nativeScale_ = profile.scale;
    // A reset, and so a rotation, discards values set by hand, including this one.
    maximumFramesPerSecond_ = kDefaultMaximumFramesPerSecond;
}

}  // namespace platform

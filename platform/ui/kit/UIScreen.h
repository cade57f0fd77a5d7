#pragma once
// The main screen: bounds in points (width and height swap with the interface orientation),
// scale and native bounds in pixels, the native scale (the panel's pixels per point, which
// differs from the scale on displayed-zoom screens) and the highest frame rate (60 frames per
// second). Set from the device profile; tests may set them.

#include <memory>

#include "platform/ui/kit/UIDevice.h"
#include "platform/util/Geometry.h"

namespace platform {

class UIScreen {
public:
    static const std::shared_ptr<UIScreen>& mainScreen();

    CGRect bounds() const { return bounds_; }
    void setBounds(CGRect bounds);
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    double nativeScale() const { return nativeScale_; }
    void setNativeScale(double scale) { nativeScale_ = scale; }
    long maximumFramesPerSecond() const { return maximumFramesPerSecond_; }
    void setMaximumFramesPerSecond(long fps) { maximumFramesPerSecond_ = fps; }
    // The bounds less the status bar at the top (portrait profile height).
    CGRect applicationFrame() const;
    // Portrait pixels.
    CGRect nativeBounds() const;
    // Applies the current device profile in the given orientation.
    void resetToProfile(UIInterfaceOrientation orientation = UIInterfaceOrientation::Portrait);

private:
    UIScreen();
    CGRect bounds_;
    double scale_ = 3;
    double nativeScale_ = 3;
    long maximumFramesPerSecond_ = kDefaultMaximumFramesPerSecond;
    static constexpr long kDefaultMaximumFramesPerSecond = 60;
};

}  // namespace platform

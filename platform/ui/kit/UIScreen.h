#pragma once
// The main screen: bounds in points (width and height swap with the interface orientation),
// scale and native bounds in pixels. Set from the device profile; tests may set them.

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
};

}  // namespace platform

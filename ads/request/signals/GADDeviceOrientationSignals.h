#pragma once
// The orientation signals of one window, fixed when made: the interface orientation of the
// window's scene, the window's size, the main screen's bounds and the main window's supported
// orientations. Written into a request as "u_so", "ios_key_window_w", "ios_key_window_h",
// "u_sso", "u_w" and "u_h".
// Made on the main thread; read anywhere.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/util/Geometry.h"

namespace platform {
class UIWindow;
}

class GADDeviceOrientationSignals {
public:
    // The signals of the main window.
    GADDeviceOrientationSignals();
    explicit GADDeviceOrientationSignals(const std::shared_ptr<platform::UIWindow>& window);

    // The screen as it is shown now.
    platform::CGRect standardizedOrientedScreenBounds() const;
    // The window in portrait terms.
    platform::CGSize standardizedPortraitWindowSize() const;
    platform::CGSize standardizedOrientedWindowSize() const { return standardizedOrientedWindowSize_; }
    bool orientationLandscape() const { return orientationLandscape_; }
    // Unknown (0) when the window has no scene.
    platform::UIInterfaceOrientation interfaceOrientation() const { return interfaceOrientation_; }

    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& signals) const;

private:
    std::optional<std::string> supportedInterfaceOrientationsForKeyWindow_;
    platform::CGRect standardizedMainScreenPortraitBounds_{};
    bool orientationLandscape_ = false;
    platform::UIInterfaceOrientation interfaceOrientation_ = platform::UIInterfaceOrientation::Unknown;
    platform::CGSize standardizedOrientedWindowSize_{};
};

// "any" with both portrait and landscape bits, "l" with landscape only, "p" with portrait only,
// none otherwise.
std::optional<std::string> GADOrientationMaskSignalString(platform::UIInterfaceOrientationMask mask);
// The main screen's bounds in portrait terms, at the origin.
platform::CGRect GADOrientedMainScreenBounds();

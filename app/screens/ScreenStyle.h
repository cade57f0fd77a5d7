#pragma once
// What the main screen's parts share of their look: translucent stand-ins for the system's
// materials, and the device test that picks the tablet sizes.
// Main thread only.

#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIDevice.h"

namespace app {

inline platform::UIColor ultraThinMaterial() { return platform::UIColor::colorWithWhite(1, 0.3); }
inline platform::UIColor thinMaterial() { return platform::UIColor::colorWithWhite(1, 0.45); }
inline platform::UIColor regularMaterial() { return platform::UIColor::colorWithWhite(1, 0.6); }

inline bool isPad() {
    return platform::UIDevice::currentDevice().userInterfaceIdiom() == platform::UIUserInterfaceIdiom::Pad;
}

}  // namespace app

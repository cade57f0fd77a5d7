#pragma once
// The interface orientation of a view's scene, read live or from the orientation signal cache.
// Main thread only.

#include <memory>

#include "platform/ui/kit/UIDevice.h"

namespace platform {
class UIView;
}

// The orientation of the view's window's scene, else of the main window's scene, else the
// application's status-bar orientation.
platform::UIInterfaceOrientation GADInterfaceOrientationForView(const std::shared_ptr<platform::UIView>& view);
// The cached orientation signals of the view's window, else of the main window; the status-bar
// orientation when there is neither window.
platform::UIInterfaceOrientation GADInterfaceOrientationFromSignalCache(const std::shared_ptr<platform::UIView>& view);

#pragma once
// The window scene that shows a view controller, for the full-screen side. Main thread only.

#include <memory>

namespace platform {
class UIViewController;
class UIWindowScene;
}  // namespace platform

// The scene of the window that shows the controller; none when it is shown in no window.
std::shared_ptr<platform::UIWindowScene> GADWindowSceneForViewController(
    const std::shared_ptr<platform::UIViewController>& viewController);

#pragma once
// Finding where the application shows things: its main window (with and without scenes), the
// view controller to present from, the orientations it allows and whether the status bar is
// hidden. The SDK never owns these objects; it only reads them.
// Main thread only.

#include <memory>

#include "platform/ui/kit/UIDevice.h"

namespace platform {
class UIView;
class UIViewController;
class UIWindow;
}  // namespace platform

// The key window of the most active connected scene when scene-based lookup is on (logging
// "GADMainWindow found a different window than keyWindow when using scenes." when it is not the
// application's key window); otherwise the application's key window; failing both, the
// delegate's window.
std::shared_ptr<platform::UIWindow> GADMainWindow();

// The last controller of the presentation chain that starts at `controller`.
std::shared_ptr<platform::UIViewController> GADTopPresentedViewController(
    const std::shared_ptr<platform::UIViewController>& controller);
// GADTopPresentedViewController of the window's root controller; of the main window's when null.
std::shared_ptr<platform::UIViewController> GADTopViewControllerOfMainWindow(
    const std::shared_ptr<platform::UIWindow>& window);
// The top presented controller, or the main window's when that one's view is in no window; null
// when the answer is an alert.
std::shared_ptr<platform::UIViewController> GADTopViewControllerForPresentation(
    const std::shared_ptr<platform::UIViewController>& controller);
// The window of the controller's view, else of its presenters' views, nearest first.
std::shared_ptr<platform::UIWindow> GADWindowOfViewController(
    const std::shared_ptr<platform::UIViewController>& controller);

// The application delegate's answer for the main window when it gives a non-zero one (and the
// application does not declare split-screen support), else the application's own.
platform::UIInterfaceOrientationMask GADSupportedInterfaceOrientationsOfMainWindow();
bool GADMainWindowSupportsOrientationMask(platform::UIInterfaceOrientationMask mask);

// As the status-bar manager of the view's window scene tells; false without one.
bool GADIsStatusBarHidden(const std::shared_ptr<platform::UIView>& view);

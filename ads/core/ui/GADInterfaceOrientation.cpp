/*
 * Tells which way the interface is turned for a view, either by asking a window scene directly or
 * by reading cached orientation signals. Both lookups start from the view's own window, move on to
 * the main window and end at the application's status-bar orientation. They differ in what sends
 * them onwards: the live lookup needs a scene, while the cached one is content with a window.
 */
#include "ads/core/ui/GADInterfaceOrientation.h"

#include "ads/core/ui/GADMainWindow.h"
#include "ads/request/signals/GADDeviceOrientationSignalCache.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIWindow.h"

using platform::UIInterfaceOrientation;

namespace {

std::shared_ptr<platform::UIWindow> windowOfViewOrMainWindow(const std::shared_ptr<platform::UIView>& view) {
    auto window = view ? view->window() : nullptr;
    return window ? window : GADMainWindow();
}

}  // namespace

UIInterfaceOrientation GADInterfaceOrientationForView(const std::shared_ptr<platform::UIView>& view) {
    auto window = view ? view->window() : nullptr;
    auto scene = window ? window->windowScene() : nullptr;
    // A view whose window has no scene also ends up here, so the main window's scene can answer
    // for it.
    if (!scene) {
        auto mainWindow = GADMainWindow();
        scene = mainWindow ? mainWindow->windowScene() : nullptr;
    }
    if (scene) return scene->interfaceOrientation();
    return platform::UIApplication::sharedApplication()->statusBarOrientation();
}

UIInterfaceOrientation GADInterfaceOrientationFromSignalCache(const std::shared_ptr<platform::UIView>& view) {
    auto window = windowOfViewOrMainWindow(view);
    if (!window) return platform::UIApplication::sharedApplication()->statusBarOrientation();
    return GADDeviceOrientationSignalCache::sharedInstance()->signalsForWindow(window)->interfaceOrientation();
}

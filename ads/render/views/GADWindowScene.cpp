/*
 * Looks up the window showing a view controller and returns that window's scene, or null without a
 * window.
 */
#include "ads/render/views/GADWindowScene.h"

#include "ads/core/ui/GADMainWindow.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIWindow.h"

std::shared_ptr<platform::UIWindowScene> GADWindowSceneForViewController(
    const std::shared_ptr<platform::UIViewController>& viewController) {
    auto window = GADWindowOfViewController(viewController);
    return window ? window->windowScene() : nullptr;
}

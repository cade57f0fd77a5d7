/*
 * Looks the controller up afresh on each call and stores nothing, so the answer follows the
 * current window.
 */
#include "app/screens/RootViewController.h"

#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIWindow.h"

namespace app {

std::shared_ptr<platform::UIViewController> rootViewController() {
    const auto scenes = platform::UIApplication::sharedApplication()->connectedScenes();
    if (scenes.empty()) return nullptr;
    // The cast gives null for another kind of scene; later scenes are not tried.
    auto scene = std::dynamic_pointer_cast<platform::UIWindowScene>(scenes.front());
    if (!scene) return nullptr;
    const auto windows = scene->windows();
    if (windows.empty() || !windows.front()) return nullptr;
    return windows.front()->rootViewController();
}

}  // namespace app

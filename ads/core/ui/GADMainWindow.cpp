/*
 * Finds the window, the view controller and the orientations to work with by walking the
 * application's scenes, windows and presentation chains. GADMainWindow is the base: the
 * top-controller lookups fall back to it and the orientation lookup starts from it. Controllers
 * are searched in two directions, along the presented controllers to find one to present from, and
 * back through the presenters to find a window. Window and controller results can be null, and
 * callers have to check for that.
 */
#include "ads/core/ui/GADMainWindow.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADSceneHelpers.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

using platform::UIApplication;
using platform::UIViewController;
using platform::UIWindow;
using platform::UIWindowScene;

namespace {

// Chooses the scene first and then looks for a key window in that scene alone. When it has none
// the result is null, even if a less active scene has a key window.
std::shared_ptr<UIWindow> keyWindowOfMostActiveScene(const UIApplication& application) {
    std::shared_ptr<UIWindowScene> best;
    // Equal to the rank of a scene in an unrecognised state, so the strict comparison below never
    // picks such a scene, while a background scene at 0 can still be chosen.
    int bestRank = -1;
    for (const auto& scene : application.connectedScenes()) {
        auto windowScene = std::dynamic_pointer_cast<UIWindowScene>(scene);
        if (!windowScene) continue;
        // Strictly higher, so the first scene wins a tie.
        int rank = GADSceneActivationRank(*windowScene);
        if (rank > bestRank) {
            best = windowScene;
            bestRank = rank;
        }
    }
    if (!best) return nullptr;
    for (const auto& window : best->windows()) {
        if (window->isKeyWindow()) return window;
    }
    return nullptr;
}

// A controller whose view was never loaded is in no window; asking must not load it.
std::shared_ptr<UIWindow> windowOfLoadedView(UIViewController& controller) {
    return controller.isViewLoaded() ? controller.view()->window() : nullptr;
}

}  // namespace

std::shared_ptr<UIWindow> GADMainWindow() {
    auto application = UIApplication::sharedApplication();
    std::shared_ptr<UIWindow> window;
    if (GADApplication::sharedInstance()->useSceneBasedMainWindow()) {
        window = keyWindowOfMostActiveScene(*application);
        // The difference is only reported; the scene's window is kept. A null result also counts
        // as different when the application has a key window, and then goes on to the delegate's
        // window below.
        if (window != application->keyWindow()) {
            GADLogErrorEvent(nullptr, "GADMainWindow found a different window than keyWindow when using scenes.");
        }
    } else {
        window = application->keyWindow();
    }
    if (!window && application->delegate()) window = application->delegate()->window();
    return window;
}

// A controller that presents nothing is returned itself, and null gives null. With A presenting B
// and B presenting C, the answer for A is C.
std::shared_ptr<UIViewController> GADTopPresentedViewController(const std::shared_ptr<UIViewController>& controller) {
    auto top = controller;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

std::shared_ptr<UIViewController> GADTopViewControllerOfMainWindow(const std::shared_ptr<UIWindow>& window) {
    auto chosen = window ? window : GADMainWindow();
    // Only a missing window leads to the main window; a given window without a root controller
    // gives null.
    return chosen ? GADTopPresentedViewController(chosen->rootViewController()) : nullptr;
}

std::shared_ptr<UIViewController> GADTopViewControllerForPresentation(const std::shared_ptr<UIViewController>& controller) {
    auto top = GADTopPresentedViewController(controller);
    // A controller whose view is in no window is not on screen to present from, so the search
    // starts again from the main window's root.
    if (!top || !windowOfLoadedView(*top)) top = GADTopViewControllerOfMainWindow(nullptr);
    // Tested after the fallback, so that an alert found by either route gives null.
    if (std::dynamic_pointer_cast<platform::UIAlertController>(top)) return nullptr;
    return top;
}

// Passes over controllers whose view is not loaded or is in no window. If a sheet that is not
// loaded yet was presented by a controller in window W, the answer is W.
std::shared_ptr<UIWindow> GADWindowOfViewController(const std::shared_ptr<UIViewController>& controller) {
    for (auto current = controller; current; current = current->presentingViewController()) {
        if (auto window = windowOfLoadedView(*current)) return window;
    }
    return nullptr;
}

platform::UIInterfaceOrientationMask GADSupportedInterfaceOrientationsOfMainWindow() {
    auto application = UIApplication::sharedApplication();
    auto window = GADMainWindow();
    auto delegate = application->delegate();
    if (!GADSettings::sharedInstance()->boolForKey("application_supports_split_screen") && delegate &&
        delegate->respondsToSupportedInterfaceOrientationsForWindow()) {
        platform::UIInterfaceOrientationMask mask =
            delegate->supportedInterfaceOrientationsForWindow(*application, window.get());
        // A zero mask allows no orientation at all, so it is taken as no answer and the
        // application is asked instead.
        if (mask != 0) return mask;
    }
    return application->supportedInterfaceOrientationsForWindow(window.get());
}

// One shared orientation is enough: a portrait-only application passes for a mask of portrait and
// landscape together. A zero mask always gives false.
bool GADMainWindowSupportsOrientationMask(platform::UIInterfaceOrientationMask mask) {
    return (GADSupportedInterfaceOrientationsOfMainWindow() & mask) != 0;
}

bool GADIsStatusBarHidden(const std::shared_ptr<platform::UIView>& view) {
    auto window = view ? view->window() : nullptr;
    auto scene = window ? window->windowScene() : nullptr;
    return scene && scene->isStatusBarHidden();
}

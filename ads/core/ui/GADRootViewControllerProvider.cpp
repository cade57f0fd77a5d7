/*
 * Resolves the controller to present from, using two weakly held sources: the one the application
 * gave and one derived from the ad view's window. A flag, set by notifications or directly, marks
 * an intermission; while it is set, new controllers are parked and the derived one is not
 * refreshed. The end notification clears the flag and applies a parked controller. As the
 * references are weak, a controller that has gone away simply lets the lookup move on to the next
 * source.
 */
#include "ads/core/ui/GADRootViewControllerProvider.h"

#include "ads/core/ui/GADMainWindow.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

using platform::UIViewController;

// The private constructor leaves this as the way to create an instance, so each one is owned by a
// shared_ptr, as shared_from_this in registerIntermissionMessageSource requires.
std::shared_ptr<GADRootViewControllerProvider> GADRootViewControllerProvider::make() {
    return std::shared_ptr<GADRootViewControllerProvider>(new GADRootViewControllerProvider());
}

std::shared_ptr<UIViewController> GADRootViewControllerProvider::publisherProvidedViewControllerOrTopViewController() {
    // Returned as given, even if it is presenting something; topViewController is the one that
    // follows the presentation chain.
    if (auto controller = publisherProvidedViewController_.lock()) return controller;
    return topViewController();
}

std::shared_ptr<UIViewController> GADRootViewControllerProvider::topViewController() {
    if (auto controller = publisherProvidedViewController_.lock()) return GADTopViewControllerForPresentation(controller);
    // During an intermission the last derived controller stays the starting point. The walk along
    // its presented controllers below still runs, and if it has gone away the main window's top
    // controller is used.
    if (!intermissionInProgress_) {
        auto view = view_.lock();
        std::shared_ptr<platform::UIWindow> window;
        // The ad view may itself be a window and is then used directly. Without a view the window
        // stays null, which selects the main window.
        if (view) window = std::dynamic_pointer_cast<platform::UIWindow>(view);
        if (view && !window) window = view->window();
        lastViewBasedController_ = GADTopViewControllerOfMainWindow(window);
    }
    return GADTopViewControllerForPresentation(lastViewBasedController_.lock());
}

void GADRootViewControllerProvider::updateViewController(const std::shared_ptr<UIViewController>& controller) {
    if (intermissionInProgress_) {
        nextPublisherProvidedViewController_ = controller;
        return;
    }
    publisherProvidedViewController_ = controller;
    // An update applied directly replaces anything still parked, so an older controller cannot
    // come back at the next intermission's end.
    nextPublisherProvidedViewController_.reset();
}

void GADRootViewControllerProvider::updateView(const std::shared_ptr<platform::UIView>& view) { view_ = view; }

void GADRootViewControllerProvider::updateIntermissionInProgress(bool inProgress) {
    intermissionInProgress_ = inProgress;
}

void GADRootViewControllerProvider::registerIntermissionMessageSource(const std::shared_ptr<platform::Object>& source) {
    intermissionObservers_ = std::make_unique<GADObserverCollection>();
    std::weak_ptr<GADRootViewControllerProvider> weakSelf =
        std::static_pointer_cast<GADRootViewControllerProvider>(shared_from_this());
    intermissionObservers_->addObserverForName(kGADIntermissionBeginWillNotification, source, nullptr,
                                               [weakSelf](const GADNotification&) {
                                                   if (auto self = weakSelf.lock()) self->intermissionInProgress_ = true;
                                               });
    intermissionObservers_->addObserverForName(kGADIntermissionEndDidNotification, source, nullptr,
                                               [weakSelf](const GADNotification&) {
                                                   if (auto self = weakSelf.lock()) self->intermissionDidEnd();
                                               });
}

void GADRootViewControllerProvider::intermissionDidEnd() {
    // Cleared first, since updateViewController would otherwise park the controller again instead
    // of applying it.
    intermissionInProgress_ = false;
    if (auto next = nextPublisherProvidedViewController_.lock()) updateViewController(next);
}

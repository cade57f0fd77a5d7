/*
 * Gives a plain view controller the presenter interface by forwarding presentation and dismissal
 * to the shared UIKit functions. The controller stores its presenter as an associated value and
 * the presenter points back weakly, so the pair forms no ownership cycle. Creation goes through
 * make, which looks up that association first to keep one presenter per controller.
 */
#include "ads/formats/fullscreen/GADViewControllerPresenter.h"

#include "ads/core/logging/GADEventLog.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/views/GADWindowScene.h"
#include "platform/ui/kit/UIViewController.h"

namespace {
// Only the address serves as the key, so setting and looking up must both use this one variable;
// its value is not read.
const char kPresenterAssociationKey = 0;
}

std::shared_ptr<GADViewControllerPresenter> GADPresenterForViewController(
    const std::shared_ptr<platform::UIViewController>& viewController) {
    if (!viewController) return nullptr;
    return viewController->associatedValue<GADViewControllerPresenter>(&kPresenterAssociationKey);
}

GADViewControllerPresenter::GADViewControllerPresenter(std::weak_ptr<platform::UIViewController> viewController,
                                                       std::shared_ptr<GADEventContext> context)
    : viewController_(std::move(viewController)), context_(std::move(context)) {}

std::shared_ptr<GADViewControllerPresenter> GADViewControllerPresenter::make(
    const std::shared_ptr<platform::UIViewController>& viewController, std::shared_ptr<GADEventContext> context) {
    // Built before the duplicate check because the error message names its class; when the check
    // fails, this new presenter is dropped and the existing one stays attached.
    auto presenter = std::make_shared<GADViewControllerPresenter>(viewController, std::move(context));
    // Without a controller there is nothing to attach to, so the caller alone holds the returned
    // presenter.
    if (!viewController) return presenter;
    if (auto existing = GADPresenterForViewController(viewController)) {
        GADLogErrorEventWithFormat(nullptr, "Tried to create a GADViewControllerPresenter for %@, but it already has one (%@).",
                                   presenter->className(), existing->className());
        return nullptr;
    }
    viewController->setAssociatedValue(&kPresenterAssociationKey, presenter);
    return presenter;
}

bool GADViewControllerPresenter::canPresentFromViewController(const std::shared_ptr<platform::UIViewController>&,
                                                              platform::Error*) {
    // Accepts any controller, null included, and leaves the error untouched; the checks of
    // GADCanPresentFromViewController are not made here.
    return true;
}

void GADViewControllerPresenter::presentFromViewController(
    const std::shared_ptr<platform::UIViewController>& presentingViewController, std::function<void()> completion) {
    // The locked pointer keeps the controller alive for the length of this call.
    auto shown = viewController_.lock();
    if (!shown) return;
    GADPresentViewController(shown, presentingViewController, std::move(completion));
}

void GADViewControllerPresenter::relinquishScreenWithCompletion(std::function<void()> completion) {
    GADDismissViewController(viewController_.lock(), std::move(completion));
}

std::shared_ptr<platform::UIWindowScene> GADViewControllerPresenter::windowScene() {
    return GADWindowSceneForViewController(viewController_.lock());
}

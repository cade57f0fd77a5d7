/*
 * Dismisses message and mail composers once they report that they are finished. Both callbacks
 * ignore the outcome and lead to one helper, which hands the dismissal to the main thread.
 */
#include "ads/render/click/GADComposeViewControllerDelegate.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"

namespace {

void dismissComposer(platform::UIViewController& controller) {
    // Held weakly so that the queued block does not keep the composer alive; one that is gone by
    // then needs no dismissal.
    std::weak_ptr<platform::UIViewController> weakController =
        std::static_pointer_cast<platform::UIViewController>(controller.shared_from_this());
    GADRunOnMainThread([weakController] {
        if (auto composer = weakController.lock()) GADDismissViewControllerPresenter(composer, nullptr);
    });
}

}  // namespace

const std::shared_ptr<GADComposeViewControllerDelegate>& GADComposeViewControllerDelegate::sharedInstance() {
    // Allocated and never deleted, so the reference handed out stays valid even while other
    // statics are destroyed at exit.
    static const auto* instance =
        new std::shared_ptr<GADComposeViewControllerDelegate>(std::make_shared<GADComposeViewControllerDelegate>());
    return *instance;
}

void GADComposeViewControllerDelegate::messageComposeViewControllerDidFinish(
    platform::MFMessageComposeViewController& controller, platform::MessageComposeResult) {
    dismissComposer(controller);
}

void GADComposeViewControllerDelegate::mailComposeControllerDidFinish(platform::MFMailComposeViewController& controller,
                                                                      platform::MFMailComposeResult,
                                                                      const std::optional<platform::Error>&) {
    dismissComposer(controller);
}

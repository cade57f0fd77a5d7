/*
 * Presents and dismisses full-screen content and announces each step, which is what the tracking
 * of full-screen episodes relies on. The presenter functions post the announcements and leave the
 * screen work to the presenter; the view controller functions find or make a presenter and then
 * take the same path. The last two functions do the actual UIKit calls and block touches during
 * the transition. A presentation goes through ad will, presenter will and presenter did; a
 * dismissal through will and did.
 */
#include "ads/formats/fullscreen/GADPresenterFunctions.h"

#include <exception>

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/formats/fullscreen/GADViewControllerPresenter.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

using platform::UIViewController;

namespace {

void dispatchToMain(std::function<void()> completion) {
    // Queued even when the caller is already on the main thread, so the completion runs after the
    // calling function has returned, not inside it.
    if (completion) platform::DispatchQueue::main()->async(std::move(completion));
}

std::string describe(const std::shared_ptr<UIViewController>& controller) {
    return controller ? controller->className() : std::string("(null)");
}

}  // namespace

std::shared_ptr<platform::Object> GADPresenterObject(const std::shared_ptr<GADPresenting>& presenter) {
    // Announcements need an Object, so the cast goes across to it; the result is null for a null
    // presenter or one whose class is not an Object.
    return std::dynamic_pointer_cast<platform::Object>(presenter);
}

void GADPresentWithPresenter(const std::shared_ptr<GADPresenting>& presenter,
                             const std::shared_ptr<UIViewController>& presentingViewController,
                             const std::shared_ptr<platform::Object>& ad, std::function<void()> completion) {
    // Taken before the announcements, so the reported latency includes the time their observers
    // spend.
    const int64_t start = GADMillisecondsSinceBoot();
    auto presenterObject = GADPresenterObject(presenter);
    if (!presenterObject) {
        // Announced without a presenter, the ad itself would count as one that never leaves.
        GADLogErrorEventWithFormat(nullptr, "Tried to register a nil presenter %@.", std::string("(null)"));
        dispatchToMain(std::move(completion));
        return;
    }
    // A presentation without an ad is announced for the application itself.
    std::shared_ptr<platform::Object> announced = ad ? ad : GADApplication::sharedInstance();
    // The ad is the object of this announcement and the presenter travels in the user info; the
    // next one has the presenter as its object.
    GADPostNotification(kGADAdPresentWillNotification, announced, {}, {{kGADPresenterUserInfoKey, presenterObject}});
    GADPostNotification(kGADPresenterPresentWillNotification, presenterObject);
    // The presenter may keep this completion, so a strong capture could keep it alive through
    // itself. If it is gone by then, the announcement goes out with a null object.
    std::weak_ptr<platform::Object> weakPresenter = presenterObject;
    presenter->presentFromViewController(
        presentingViewController, [weakPresenter, start, completion = std::move(completion)] {
            platform::Value::Dictionary userInfo{
                {kGADPresenterLatencyKey, platform::Value(GADElapsedMilliseconds(start, GADMillisecondsSinceBoot()))}};
            GADPostNotification(kGADPresenterPresentDidNotification, weakPresenter.lock(), userInfo);
            // Runs after the did announcement, the reverse of the order in a dismissal.
            if (completion) completion();
        });
}

void GADDismissPresenterWithCompletion(const std::shared_ptr<GADPresenting>& presenter,
                                       std::function<void()> completion) {
    if (!presenter) {
        // Nothing was on screen, so nothing is announced, but the caller still gets its
        // completion.
        dispatchToMain(std::move(completion));
        return;
    }
    auto presenterObject = GADPresenterObject(presenter);
    GADPostNotification(kGADPresenterDismissWillNotification, presenterObject);
    // The announcement holds the presenter until the dismissal is over.
    presenter->relinquishScreenWithCompletion([presenterObject, completion = std::move(completion)] {
        // The caller's completion comes first, so whatever it does happens before observers hear
        // that the presenter is gone.
        if (completion) completion();
        GADPostNotification(kGADPresenterDismissDidNotification, presenterObject);
    });
}

void GADDismissPresenter(const std::shared_ptr<GADPresenting>& presenter) {
    GADDismissPresenterWithCompletion(presenter, nullptr);
}

void GADPresentViewControllerWithPresenter(const std::shared_ptr<UIViewController>& viewController,
                                           const std::shared_ptr<UIViewController>& presentingViewController,
                                           const std::shared_ptr<platform::Object>& contextSource,
                                           std::function<void()> completion) {
    // A controller that already has a presenter keeps it, so that its later dismissal is announced
    // for the same object as its presentation.
    std::shared_ptr<GADPresenting> presenter = GADPresenterForViewController(viewController);
    if (!presenter && viewController) {
        std::shared_ptr<GADEventContext> context = GADApplication::sharedInstance()->context();
        if (auto source = std::dynamic_pointer_cast<GADEventContextSource>(contextSource)) {
            // The source's own context wins; the application's is used when the source is null,
            // has no context or cannot supply one.
            if (auto own = source->context()) context = own;
        }
        presenter = GADViewControllerPresenter::make(viewController, context);
    }
    // For a null controller without a presenter none is made, and this call then logs the error
    // and queues the completion.
    GADPresentWithPresenter(presenter, presentingViewController, contextSource, std::move(completion));
}

void GADDismissViewControllerPresenter(const std::shared_ptr<UIViewController>& viewController,
                                       std::function<void()> completion) {
    std::shared_ptr<GADPresenting> presenter = GADPresenterForViewController(viewController);
    if (!presenter) {
        GADLogErrorEventWithFormat(nullptr, "Attempting to dismiss a view controller that has no presenter. View controller: %@",
                                   describe(viewController));
        return;
    }
    GADDismissPresenterWithCompletion(presenter, std::move(completion));
}

// Reports the first obstacle found. The null test must come first because the later ones use the
// controller, and the error pointer may be null when the caller wants only the answer.
bool GADCanPresentFromViewController(const std::shared_ptr<UIViewController>& viewController, platform::Error* error) {
    const char* message = nullptr;
    if (!viewController) {
        message = "Cannot present from a nil view controller.";
    } else if (viewController->presentedViewController()) {
        message = "The provided view controller is already presenting another view controller.";
    } else if (!viewController->view()->window()) {
        message = "The provided view controller is not being presented.";
    }
    if (!message) return true;
    if (error) *error = GADPresentationErrorWithCode(17, std::string(message));
    return false;
}

void GADPresentViewController(const std::shared_ptr<UIViewController>& viewController,
                              const std::shared_ptr<UIViewController>& presentingViewController,
                              std::function<void()> completion) {
    if (!viewController || !presentingViewController) {
        GADLogErrorEventWithFormat(nullptr, "Invalid call. Root view controller:%@, View controller: %@",
                                   describe(presentingViewController), describe(viewController));
        dispatchToMain(std::move(completion));
        return;
    }
    auto view = viewController->view();
    // Remembered rather than assumed to be true, so a view whose touches were already off stays
    // that way after the transition.
    const bool userInteraction = view->isUserInteractionEnabled();
    // Must be read before the call: afterwards, a controller that was on screen all along would
    // look the same as one just accepted.
    const bool alreadyPresented = viewController->presentingViewController() != nullptr;
    view->setUserInteractionEnabled(false);
    try {
        // The completion is copied into the block, not moved, because the handler below still
        // needs it if the call throws.
        presentingViewController->presentViewController(
            viewController, true, [view, userInteraction, completion] {
                view->setUserInteractionEnabled(userInteraction);
                if (completion) completion();
            });
    } catch (const std::exception& exception) {
        GADLogErrorEventWithFormat(nullptr, "Exception caught while presenting view controller. Exception: %@",
                                   std::string(exception.what()));
        dispatchToMain(completion);
        return;
    }
    // UIKit sets the presenting controller during the call, so one that is still null means
    // refusal. If it was set beforehand it proves nothing about this call, so touches are restored
    // at once instead of waiting for a completion that may not come.
    if (alreadyPresented || viewController->presentingViewController()) {
        if (alreadyPresented) view->setUserInteractionEnabled(userInteraction);
        return;
    }
    // UIKit refused the presentation and will never complete it: the episode announced for this
    // controller would otherwise last for good (refresh paused, idle timer off).
    view->setUserInteractionEnabled(userInteraction);
    GADLogErrorEventWithFormat(nullptr, "View controller presentation was refused. Root view controller:%@, View controller: %@",
                               describe(presentingViewController), describe(viewController));
    std::shared_ptr<platform::Object> presenter = GADPresenterForViewController(viewController);
    // A controller can be its own presenter; it is then the object the episode was announced with,
    // and the end must name the same one.
    if (!presenter && std::dynamic_pointer_cast<GADPresenting>(viewController)) presenter = viewController;
    if (presenter) GADPostNotification(kGADPresenterDismissDidNotification, presenter);
}

void GADDismissViewController(const std::shared_ptr<UIViewController>& viewController,
                              std::function<void()> completion) {
    if (!viewController) {
        GADLogErrorEvent(nullptr, "Invalid call. View controller is nil.");
        dispatchToMain(std::move(completion));
        return;
    }
    auto presenting = viewController->presentingViewController();
    // UIKit also reports a presenting controller for a child inside a presented container. There
    // the presented controller is the container, and going on would take down more than was asked
    // for, so only the completion is queued.
    if (!presenting || presenting->presentedViewController() != viewController) {
        dispatchToMain(std::move(completion));
        return;
    }
    // The dismissal already under way ends the presentation.
    if (GADSettings::sharedInstance()->boolForKey("check_being_dismissed") && viewController->isBeingDismissed()) return;
    auto view = viewController->view();
    const bool userInteraction = view->isUserInteractionEnabled();
    view->setUserInteractionEnabled(false);
    // The block holds the view, so its touch setting can be put back after the controller has left
    // the screen and a reused controller responds again.
    presenting->dismissViewControllerAnimated(true, [view, userInteraction, completion = std::move(completion)] {
        view->setUserInteractionEnabled(userInteraction);
        if (completion) completion();
    });
}

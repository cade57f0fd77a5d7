/*
 * Loads an HTML consent form into a view, presents it once over a view controller and reports the
 * outcome. A load wraps its finished view in a form object; presenting checks form and controller,
 * marks the form used, stores the completion and gives the view to a new controller. The view's
 * dismiss completion leads back to the form, which runs the stored completion. Two further entry
 * points build on this: one loads and presents in a single call, the other presents the form
 * cached by the shared consent information.
 */
#include "consent/UMPConsentForm.h"

#include "consent/UMPConsentInformation.h"
#include "consent/UMPConsentViewController.h"
#include "consent/UMPError.h"
#include "consent/UMPMainWindowView.h"
#include "consent/UMPTelemetry.h"
#include "consent/UMPView.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

// Posts even when already on the main thread, so the completion does not run inside the call that
// caused it.
void deliverOnMain(const UMPConsentForm::ErrorCompletionHandler& completion, std::optional<platform::Error> error) {
    if (!completion) return;
    platform::DispatchQueue::main()->async([completion, error = std::move(error)] { completion(error); });
}

// Follows the chain of presented controllers to its end, since one that is already presenting
// cannot present another. Null when there is no main window or it has no root controller.
std::shared_ptr<platform::UIViewController> topmostController() {
    auto window = UMPMainWindow();
    std::shared_ptr<platform::UIViewController> controller = window ? window->rootViewController() : nullptr;
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return controller;
}

}  // namespace

UMPConsentForm::UMPConsentForm(std::shared_ptr<UMPView> view) : view_(std::move(view)) {}

void UMPConsentForm::loadWithCompletionHandler(LoadCompletionHandler completion) {
    loadWithOrigin("l", std::move(completion));
}

// The origin only names the telemetry event: "l" gives "load_form_l", "lp" gives "load_form_lp".
// The completion is called directly, and when there is no HTML that happens before this method
// returns.
void UMPConsentForm::loadWithOrigin(const std::string& origin, LoadCompletionHandler completion) {
    const double start = platform::Clock::current().monotonic();
    LoadCompletionHandler finish = [origin, start, completion = std::move(completion)](
                                       std::shared_ptr<UMPConsentForm> form, std::optional<platform::Error> error) {
        // The completion runs before the time is taken, so the reported milliseconds include the
        // caller's own work in it.
        if (completion) completion(std::move(form), error);
        UMPPostTelemetry("load_form_" + origin, error, UMPMillisecondsSince(start));
    };

    auto information = UMPConsentInformation::sharedInstance();
    const std::string html = information->wallHTML();
    // With nothing to load, the error text tells whether a valid response had been received.
    if (html.empty()) {
        finish(nullptr, UMPErrorWithCode(UMPFormErrorCodeUnavailable, information->receivedValidResponse()
                                                                          ? ump_text::kFormUnavailableAfterResponse
                                                                          : ump_text::kFormUnavailableWithoutResponse));
        return;
    }
    const platform::CGRect screen = platform::UIScreen::mainScreen()->bounds();
    auto view = UMPView::make({{0, 0}, screen.size});
    // The view has no other owner while it loads; its load completion keeps it until the first
    // outcome (at the latest the time-out), then lets go.
    view->loadHTMLForm(html, platform::URL::fromString(information->baseURLString()),
                       [view, finish](std::optional<platform::Error> error) {
                           if (error) return finish(nullptr, error);
                           finish(std::make_shared<UMPConsentForm>(view), std::nullopt);
                       });
}

// The checks run before any state changes, so a form refused because of its controller can be
// presented later from another one.
void UMPConsentForm::presentFromViewController(const std::shared_ptr<platform::UIViewController>& given,
                                               ErrorCompletionHandler completion) {
    ErrorCompletionHandler finish = [completion = std::move(completion)](std::optional<platform::Error> error) {
        deliverOnMain(completion, std::move(error));
    };
    if (hasPresented_) return finish(UMPErrorWithCode(UMPFormErrorCodeAlreadyUsed, ump_text::kAlreadyPresented));
    if (view_->pageEndedError()) return finish(*view_->pageEndedError());
    // The search for the topmost controller only replaces a null argument; a given controller that
    // is already presenting is refused, not swapped.
    std::shared_ptr<platform::UIViewController> controller = given ? given : topmostController();
    if (!controller) return finish(UMPErrorWithCode(UMPFormErrorCodeInvalidViewController, ump_text::kNilViewController));
    if (controller->presentedViewController()) {
        return finish(UMPErrorWithCode(UMPFormErrorCodeInvalidViewController, ump_text::kAlreadyPresenting));
    }
    if (!controller->view()->window()) {
        return finish(UMPErrorWithCode(UMPFormErrorCodeInvalidViewController, ump_text::kNotPresented));
    }
    // Both members are set before the view is presented: the flag turns away a second call, and
    // the dismissal needs the stored completion.
    hasPresented_ = true;
    completionHandler_ = std::move(finish);
    view_->updateFormState();
    presentView(view_, controller);
    auto information = UMPConsentInformation::sharedInstance();
    // A form can be presented only once, so using up the cached one starts loading its successor
    // at once.
    if (information->cachedForm().get() == this) information->loadCachedFormAsync();
}

void UMPConsentForm::presentView(const std::shared_ptr<UMPView>& view,
                                 const std::shared_ptr<platform::UIViewController>& controller) {
    auto consentController = std::make_shared<UMPConsentViewController>(view);
    // Held weakly, so the view's stored completion does not keep the presenter alive. If the
    // presenter has gone, there is nothing to dismiss and the outcome is reported directly.
    std::weak_ptr<platform::UIViewController> weakPresenter = controller;
    // The form must outlive its presentation even when the caller lets go of it; the view drops
    // this completion once it has run, which ends the cycle.
    std::shared_ptr<UMPConsentForm> self = shared_from_this();
    view->setDismissCompletion([self, weakPresenter](std::optional<platform::Error> error) {
        auto presenter = weakPresenter.lock();
        if (!presenter) return self->dismissedViewWithError(error);
        // The outcome is reported only after the dismissal has completed, so the caller's
        // completion can present something else from the same controller.
        presenter->dismissViewControllerAnimated(true, [self, error] { self->dismissedViewWithError(error); });
    });
    std::weak_ptr<UMPView> weakView = view;
    controller->presentViewController(consentController, true, [weakView] {
        if (auto presented = weakView.lock()) presented->notifyFormPresented();
    });
}

void UMPConsentForm::dismissedViewWithError(std::optional<platform::Error> error) {
    std::weak_ptr<UMPConsentForm> weak = weak_from_this();
    platform::runOnMainThread([weak, error = std::move(error)] {
        auto self = weak.lock();
        if (!self || !self->completionHandler_) return;
        // Moved out and cleared before the call, so the completion runs at most once: a second
        // dismissal finds it empty and returns. The explicit null matters because a moved-from
        // std::function has an unspecified value.
        ErrorCompletionHandler handler = std::move(self->completionHandler_);
        self->completionHandler_ = nullptr;
        handler(error);
    });
}

void UMPConsentForm::loadAndPresentIfRequiredFromViewController(const std::shared_ptr<platform::UIViewController>& controller,
                                                                ErrorCompletionHandler completion) {
    // When ads can already be requested no form is needed, and this counts as success: the
    // completion gets no error.
    if (UMPConsentInformation::sharedInstance()->canRequestAds()) return deliverOnMain(completion, std::nullopt);
    loadWithOrigin("lp", [controller, completion](std::shared_ptr<UMPConsentForm> form, std::optional<platform::Error> error) {
        if (error || !form) {
            if (completion) completion(error);
            return;
        }
        // This local pointer may be the form's last owner; from here the dismiss completion set
        // while presenting keeps it alive.
        form->presentFromViewController(controller, completion);
    });
}

void UMPConsentForm::presentPrivacyOptionsFormFromViewController(
    const std::shared_ptr<platform::UIViewController>& controller, ErrorCompletionHandler completion) {
    auto information = UMPConsentInformation::sharedInstance();
    if (!information->receivedValidResponse()) {
        // The retry does not delay this call: the caller gets its error now and has to call again
        // after a response has come.
        information->retryConsentInfoUpdateAsync();
        return deliverOnMain(completion, UMPErrorWithCode(UMPFormErrorCodeUnavailable, ump_text::kPrivacyFormWithoutResponse));
    }
    if (information->privacyOptionsRequirementStatus() != UMPPrivacyOptionsRequirementStatus::Required) {
        return deliverOnMain(completion, UMPErrorWithCode(UMPFormErrorCodeUnavailable, ump_text::kPrivacyFormNotRequired));
    }
    auto form = information->cachedForm();
    // A cached form that was already presented is treated like a missing one, and the caller is
    // told that the form is still loading.
    if (form && !form->hasPresented()) return form->presentFromViewController(controller, std::move(completion));
    deliverOnMain(completion, UMPErrorWithCode(UMPFormErrorCodeUnavailable, ump_text::kPrivacyFormLoading));
}

/*
 * Runs a consent form page in a web view: it loads the HTML, turns the page's navigations into
 * native actions and answers with small scripts. Page requests enter through
 * webViewDecidePolicyForNavigationAction, which cancels a recognised action URL and hands it to
 * handlePageAction. Two stored handlers end the two phases, load and dismissal; each is taken out
 * before it is called, so competing outcomes find nothing left to call. Queued work holds the view
 * weakly and is dropped once the view is gone. Create the view with make(), because without it
 * there is no host and no web view to work on.
 */
#include "consent/UMPView.h"

#include "consent/UMPAppIcon.h"
#include "consent/UMPConsentInformation.h"
#include "consent/UMPError.h"
#include "consent/UMPMainWindowView.h"
#include "consent/UMPPageAction.h"
#include "consent/UMPRequestSignals.h"
#include "consent/UMPWebViewHost.h"
#include "platform/core/DispatchQueue.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScene.h"

using platform::Value;

namespace {

// A value that cannot be written as JSON becomes "{}", so the page function still gets an object
// as its argument.
std::string jsonOrEmptyObject(const Value& value) {
    return UMPIsValidJSONObject(value) ? value.toJSON() : std::string("{}");
}

// A missing argument list, a missing key and a value that is not a string all give nullopt, so
// callers treat them alike. An empty string counts as present.
std::optional<std::string> stringArgument(const UMPPageAction& action, std::string_view key) {
    if (!action.arguments) return std::nullopt;
    auto it = action.arguments->find(key);
    if (it == action.arguments->end()) return std::nullopt;
    if (const std::string* s = it->second.asString()) return *s;
    return std::nullopt;
}

}  // namespace

UMPView::UMPView(platform::CGRect frame) : UIView(frame) {
    setBackgroundColor(platform::UIColor::clear());
    // Shown, the form keeps filling its controller when the window changes size.
    setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth | platform::UIViewAutoresizingFlexibleHeight);
}

std::shared_ptr<UMPView> UMPView::make(platform::CGRect frame) {
    auto view = std::make_shared<UMPView>(frame);
    view->host_ = UMPWebViewHost::make(frame);
    view->host_->webView()->setNavigationDelegate(view);
    UMPSharedMainWindowView()->addSubview(view->host_);
    UMPAppIcon::startComputing();
    return view;
}

// The host may be waiting in the shared main-window view, which would keep it in the view tree
// after this view is gone, so it is taken out explicitly. A view built without make() has no host
// to clean up.
UMPView::~UMPView() {
    if (!host_) return;
    host_->webView()->setNavigationDelegate(std::weak_ptr<platform::WKNavigationDelegate>());
    host_->webView()->setUIDelegate(std::weak_ptr<platform::WKUIDelegate>());
    host_->removeFromSuperview();
}

const std::shared_ptr<platform::WKWebView>& UMPView::webView() const { return host_->webView(); }

std::weak_ptr<UMPView> UMPView::weakSelf() { return std::static_pointer_cast<UMPView>(sharedView()); }

void UMPView::layoutSubviews() {
    UIView::layoutSubviews();
    // While the host waits in the shared view its frame is not derived from this view's bounds, so
    // it is resized only as a child.
    if (host_ && host_->superview().get() == this) host_->setFrame(bounds());
}

// A null window means the view is leaving its window. The superview checks make repeated calls
// harmless: going straight from one window to another leaves the host where it is, and on leaving,
// only a host still held here is sent back.
void UMPView::willMoveToWindow(platform::UIWindow* newWindow) {
    if (!host_) return;
    if (newWindow) {
        if (host_->superview().get() != this) {
            addSubview(host_);
            host_->setFrame(bounds());
        }
    } else if (host_->superview().get() == this) {
        UMPSharedMainWindowView()->addSubview(host_);
    }
}

void UMPView::loadHTMLForm(const std::string& html, const std::optional<platform::URL>& baseURL,
                           ErrorHandler completion) {
    // Stored before the load starts, so that even an immediate failure finds it. The timer below
    // is not cancelled when the load ends; with the handler cleared, it has nothing left to call.
    loadCompletionHandler_ = std::move(completion);
    formHTML_ = html;
    formBaseURL_ = baseURL;
    webView()->loadHTMLString(html, baseURL);
    std::weak_ptr<UMPView> weak = weakSelf();
    platform::DispatchQueue::main()->after(UMPFormLoadTimeout, [weak] {
        if (auto self = weak.lock()) self->loadCompletedWithError(UMPErrorWithCode(UMPFormErrorCodeTimeout, ump_text::kFormTimedOut));
    });
}

void UMPView::loadCompletedWithError(std::optional<platform::Error> error) {
    std::weak_ptr<UMPView> weak = weakSelf();
    platform::runOnMainThread([weak, error = std::move(error)] {
        auto self = weak.lock();
        if (!self || !self->loadCompletionHandler_) return;
        // Taken out and cleared before the call, so a handler that starts another load can store a
        // new one without losing it afterwards. The explicit null matters because a moved-from
        // std::function has an unspecified state, and the check above relies on it being empty.
        ErrorHandler handler = std::move(self->loadCompletionHandler_);
        self->loadCompletionHandler_ = nullptr;
        handler(error);
    });
}

// The flag is not reset afterwards; handlePageAction reads it to decide whether a reloaded page
// must be told again that it is on screen.
void UMPView::notifyFormPresented() {
    presented_ = true;
    runPageFunction("UMP_messagePresented", std::nullopt);
}

// Makes two separate decisions from one text: whether it is recorded as consent, and whether it
// stands for an error. A missing status is never recorded but is still judged by fromStatus().
std::optional<platform::Error> UMPView::formStatusForStatusString(const std::optional<std::string>& status) {
    const UMPStatusOutcome outcome = UMPStatusOutcome::fromStatus(status);
    // Only a consent decision changes the stored status: an error or an unknown text must not
    // wipe a status the user gave earlier.
    if (status && UMPConsentStatusForSignal(*status) != UMPConsentStatus::Unknown) {
        UMPConsentInformation::sharedInstance()->setConsentStatusFromString(*status);
    }
    if (outcome.isError()) return UMPErrorWithCode(UMPFormErrorCodeInternal, outcome.errorText);
    return std::nullopt;
}

// The arguments are worked out first, so a consent decision is handed to UMPConsentInformation
// before the dismiss completion is even queued.
void UMPView::dismissWithStatusString(const std::optional<std::string>& status) {
    finishDismissal(formStatusForStatusString(status));
}

// Queued even when already on the main thread, so the completion runs after the current web view
// callback has returned. A second dismissal finds no completion unless a new one was set.
void UMPView::finishDismissal(std::optional<platform::Error> error) {
    std::weak_ptr<UMPView> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak, error = std::move(error)] {
        auto self = weak.lock();
        if (!self || !self->dismissCompletion_) return;
        ErrorHandler completion = std::move(self->dismissCompletion_);
        self->dismissCompletion_ = nullptr;
        completion(error);
    });
}

void UMPView::showBrowser(const platform::URL& url) {
    platform::UIApplication::sharedApplication()->openURL(url.absoluteString(), {}, nullptr);
}

// The argument is pasted into the script as it is, so it must already be valid JSON. The timer
// lets the evaluated script end before the page function runs: "UMP_messagePresented" without an
// argument becomes setTimeout(function(){UMP_messagePresented();}, 1);
void UMPView::runPageFunction(const std::string& name, const std::optional<std::string>& argumentJSON) {
    const std::string script = argumentJSON ? "setTimeout(function(){" + name + "(" + *argumentJSON + ");}, 1);"
                                            : "setTimeout(function(){" + name + "();}, 1);";
    webView()->evaluateJavaScript(script, nullptr);
}

void UMPView::configureAppAssets() {
    std::weak_ptr<UMPView> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Collected when the block runs rather than when it was queued, so the page gets the
        // stored infos as they are at that moment.
        Value assets = Value::dictionary({{"app_name", Value(UMPDisplayName())},
                                          {"app_icon", Value(UMPAppIcon::dataURL())},
                                          {"stored_infos_map", Value(UMPConsentInformation::sharedInstance()->storedInfos())}});
        self->runPageFunction("UMP_configureFormWithAppAssets", jsonOrEmptyObject(assets));
    });
}

void UMPView::registerForegroundObservers() {
    if (foregroundObservers_) return;
    // The engaged optional is itself the "already registered" mark, so later status updates do not
    // add a second pair of observers.
    foregroundObservers_.emplace();
    std::weak_ptr<UMPView> weak = weakSelf();
    auto onForeground = [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->updateAuthorizationStatusWithReason(UMPAuthorizationUpdateReason::Foreground);
    };
    auto center = platform::NotificationCenter::defaultCenter();
    foregroundObservers_->push_back(
        center->addObserver(platform::UIApplicationWillEnterForegroundNotification, nullptr, nullptr, onForeground));
    foregroundObservers_->push_back(
        center->addObserver(platform::UISceneWillEnterForegroundNotification, nullptr, nullptr, onForeground));
}

void UMPView::updateAuthorizationStatusWithReason(UMPAuthorizationUpdateReason reason) {
    std::weak_ptr<UMPView> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak, reason] {
        auto self = weak.lock();
        if (!self) return;
        // Observers start with the first status sent, so that from then on each return to the
        // foreground sends the page a fresh one; the permission may have changed in the meantime.
        if (platform::UIDevice::currentDevice().systemVersionAtLeast("14.0")) self->registerForegroundObservers();
        Value status = Value::dictionary({{"attmas", Value(UMPTrackingCode())},
                                          {"reason", Value(static_cast<int64_t>(reason))}});
        self->runPageFunction("UMP_setTransparencyAuthorizationStatus", jsonOrEmptyObject(status));
    });
}

// The page gets its answer as a status update with reason Presentation (1): at once when no prompt
// is to be requested, otherwise after the user's answer. The status passed to the completion is
// ignored, since the update reads UMPTrackingCode() again.
void UMPView::requestIDFAConsent() {
    std::weak_ptr<UMPView> weak = weakSelf();
    platform::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (UMPTrackingCode() == 100 || !platform::ATTrackingManager::isAvailable()) {
            return self->updateAuthorizationStatusWithReason(UMPAuthorizationUpdateReason::Presentation);
        }
        platform::ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(
            [weak](platform::ATTrackingManagerAuthorizationStatus) {
                // The answer comes on a queue of the system's choice.
                platform::DispatchQueue::main()->async([weak] {
                    if (auto view = weak.lock()) view->updateAuthorizationStatusWithReason(UMPAuthorizationUpdateReason::Presentation);
                });
            });
    });
}

// Both updates are queued, in this order. A script run directly after this call, as
// notifyFormPresented() does, is therefore handed to the page before them.
void UMPView::updateFormState() {
    configureAppAssets();
    updateAuthorizationStatusWithReason(UMPAuthorizationUpdateReason::Presentation);
}

void UMPView::webViewDecidePolicyForNavigationAction(platform::WKWebView&, const platform::WKNavigationAction& action,
                                                     DecisionHandler decisionHandler) {
    const auto& url = action.request().url();
    std::optional<UMPPageAction> pageAction = url ? UMPPageAction::fromURLString(url->absoluteString()) : std::nullopt;
    // Ordinary navigations, including the load of the form's own HTML, are no page actions and
    // must be let through.
    if (!pageAction) {
        decisionHandler(platform::WKNavigationActionPolicy::Allow);
        return;
    }
    // The web view waits for exactly one decision, so it is given before the action runs and does
    // not depend on what the action sets off.
    decisionHandler(platform::WKNavigationActionPolicy::Cancel);
    handlePageAction(*pageAction);
}

// Action names are compared exactly, and a name without a branch here is ignored.
void UMPView::handlePageAction(const UMPPageAction& action) {
    auto information = UMPConsentInformation::sharedInstance();
    if (action.name == "load_complete") {
        const UMPStatusOutcome outcome = UMPStatusOutcome::fromStatus(stringArgument(action, "status"));
        // A page loaded again after its process ended starts blank: when it is on screen, it
        // hears again what a shown form hears.
        if (!loadCompletionHandler_ && presented_ && webProcessEnds_ > 0 && !outcome.isError()) {
            updateFormState();
            notifyFormPresented();
        }
        // For a shown form that was loaded again the handler is already gone, so this call has no
        // effect and only the branch above matters.
        loadCompletedWithError(outcome.isError()
                                   ? std::optional<platform::Error>(UMPErrorWithCode(UMPFormErrorCodeInternal, outcome.errorText))
                                   : std::nullopt);
    } else if (action.name == "dismiss") {
        dismissWithStatusString(stringArgument(action, "status"));
    } else if (action.name == "configure_app_assets") {
        configureAppAssets();
    } else if (action.name == "browser") {
        // A missing or unparsable address opens nothing, and the page is not told.
        if (auto text = stringArgument(action, "url")) {
            if (auto url = platform::URL::fromString(*text)) showBrowser(*url);
        }
    } else if (action.name == "write") {
        information->handleWriteAction(action.arguments);
    } else if (action.name == "clear") {
        information->handleClearAction(action.arguments);
    } else if (action.name == "request_idfa_consent") {
        requestIDFAConsent();
    } else if (action.name == "start_transparency_status_updates") {
        updateAuthorizationStatusWithReason(UMPAuthorizationUpdateReason::PageRequest);
    } else if (action.name == "mark_form_void") {
        information->revokeWallHTML();
    }
}

void UMPView::webViewDidFailNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&,
                                       const platform::Error& error) {
    loadCompletedWithError(error);
}

void UMPView::webViewDidFailProvisionalNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&,
                                                  const platform::Error& error) {
    loadCompletedWithError(error);
}

// The first end raises the count from 0 to 1 and reloads the kept HTML, leaving a pending load
// completion and its running time-out in place: the reload gets no extra time. The second end
// stores the error, and from then on further ends return at once.
void UMPView::webViewWebContentProcessDidTerminate(platform::WKWebView&) {
    if (pageEndedError_) return;
    if (++webProcessEnds_ == 1) {
        webView()->loadHTMLString(formHTML_, formBaseURL_);
        return;
    }
    pageEndedError_ = UMPErrorWithCode(UMPFormErrorCodeInternal, ump_text::kFormWebProcessEnded);
    if (loadCompletionHandler_) {
        loadCompletedWithError(pageEndedError_);
    } else if (dismissCompletion_) {
        finishDismissal(pageEndedError_);
    }
}

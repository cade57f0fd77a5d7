/*
 * Loads a configured web page, shows it full screen and answers the messages it sends. An opening
 * runs from presentInspectorFromViewController through the page load to a queued presentation,
 * while normal closes and errors meet in dismissInspectorAndCallCompletionHandlerWithError and end
 * in finishClosing. isOpen_, closing_ and openingNumber_ tie the queued steps of one opening
 * together and belong to the main thread. setUpOnMainThread has to run before an opening, and
 * later openings reuse the web view and controller it makes.
 */
#include "ads/devtools/inspector/GADInspector.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/ui/GADMainWindow.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"
#include "ads/core/util/GADJSON.h"
#include "ads/devtools/ooct/GADOutOfContextTester.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADCloseButtonMonitor.h"
#include "ads/formats/fullscreen/GADCustomCloseActionMonitor.h"
#include "ads/formats/fullscreen/GADPresenterFunctions.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/click/GADURLOpener.h"
#include "ads/render/mraid/GADMRAIDParameters.h"
#include "ads/render/web/GADWebViewConfiguration.h"
#include "ads/render/web/GADWebViewController.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URLError.h"
#include "platform/sheets/CMMotionManager.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/web/WKWebView.h"

namespace {

constexpr int64_t kInspectorPresentationErrorCode = 17;

// The result points into the notification's own userInfo, so it must not outlive the notification;
// the handlers here use it before they return. A notification without the parameters key gives
// null.
const platform::Value::Dictionary* parametersOf(const GADNotification& notification) {
    auto found = notification.userInfo.find(kGADActionParametersKey);
    return found == notification.userInfo.end() ? nullptr : found->second.asDictionary();
}

std::string actionNotification(const char* action) { return std::string(kGADActionReceivedPrefix) + action; }

}  // namespace

const std::shared_ptr<GADInspector>& GADInspector::sharedInstance() {
    // Never destroyed: gesture timers and blocks queued for the main thread may still reach it
    // while the process exits.
    static auto* instance = new std::shared_ptr<GADInspector>([] {
        auto inspector = std::make_shared<GADInspector>();
        std::weak_ptr<GADInspector> weakInspector = inspector;
        // Handed over after make_shared has returned, because self() needs a shared pointer that
        // already owns the object. The set-up must not call sharedInstance: if this block runs at
        // once, the static is still being initialised and entering it again is undefined.
        GADRunOnMainThread([weakInspector] {
            if (auto self = weakInspector.lock()) self->setUpOnMainThread();
        });
        return inspector;
    }());
    return *instance;
}

GADInspector::GADInspector()
    : motion_(std::make_shared<platform::CMMotionManager>()),
      context_(GADEventContext::make(GADEventContext::rootContext(), "ad_inspector")) {}

GADInspector::~GADInspector() { disableGestures(); }

std::shared_ptr<GADInspector> GADInspector::self() { return std::static_pointer_cast<GADInspector>(shared_from_this()); }

// Reached both from the block handed over at creation and from presentInspectorFromViewController,
// whichever comes first. webViewController_ marks the work as done, so a later call returns
// without registering a second set of observers.
void GADInspector::setUpOnMainThread() {
    if (webViewController_) return;
    // Made before the web view, because webViewControllerShouldStartLoadWithRequest uses this
    // handler unchecked when the page sends a message.
    actionURLHandler_ = GADActionURLHandler::make(self());
    auto configuration = GADJSONDictionaryFromString(GADSettings::sharedInstance()->stringForKey("inspector_wv_config"));
    webViewController_ = GADWebViewController::make(platform::CGRectZero, context_,
                                                    GADWebViewConfiguration(configuration.value_or(platform::Value::Dictionary{})),
                                                    std::static_pointer_cast<GADWebViewControllerDelegate>(self()));
    fullScreenViewController_ = platform::UIViewController::make();
    fullScreenViewController_->setView(webViewController_->webView());
    fullScreenViewController_->setModalPresentationStyle(platform::UIModalPresentationStyle::FullScreen);
    closeButton_ = GADCloseButton::make(context_);
    closeButton_->setAccessibilityLabel(kGADInspectorCloseButtonLabel);
    closeButton_->setUseCustomCloseImage(false);
    customCloseMonitor_ = GADCustomCloseActionMonitor::make(closeButton_, self(), false);
    closeButtonMonitor_ = GADCloseButtonMonitor::make(closeButton_, webViewController_->webView());
    attachInspectorObservers();
    listenToGesture(gesture());
}

// Page messages are matched with this object as source and the press with the button as source, so
// events of other web views or buttons are not taken for the inspector's. The blocks hold the
// inspector weakly, since a strong capture kept in its own observers_ would keep it alive through
// itself.
void GADInspector::attachInspectorObservers() {
    std::weak_ptr<GADInspector> weakSelf = self();
    auto closeWithoutError = [weakSelf](const GADNotification&) {
        if (auto self = weakSelf.lock()) self->dismissInspectorAndCallCompletionHandlerWithError(std::nullopt);
    };
    auto handler = [weakSelf](void (GADInspector::*handle)(const GADNotification&)) {
        return [weakSelf, handle](const GADNotification& notification) {
            if (auto self = weakSelf.lock()) ((*self).*handle)(notification);
        };
    };
    std::shared_ptr<platform::Object> source = self();
    observers_.addObserverForName(actionNotification("close"), source, nullptr, closeWithoutError);
    observers_.addObserverForName(kGADCloseButtonPressDidNotification, closeButton_, nullptr, closeWithoutError);
    observers_.addObserverForName(actionNotification("inspectorNetworkExtras"), source, nullptr,
                                  handler(&GADInspector::handleInspectorNetworkExtras));
    observers_.addObserverForName(actionNotification("open.browser"), source, nullptr,
                                  handler(&GADInspector::handleOpenSafari));
    observers_.addObserverForName(actionNotification("inspectorStorage"), source, nullptr,
                                  handler(&GADInspector::handleSetInspectorUIStorage));
    // Of these observers only this one names the main queue: its handler makes outOfContextTester_
    // on first use without a lock, so the work has to stay on one thread.
    observers_.addObserverForName(actionNotification("inspectorOutOfContextTest"), source,
                                  platform::OperationQueue::mainQueue(), handler(&GADInspector::handleOutOfContextTest));
}

// Works in two stages: the first checks and records the opening and starts the page load, the
// second presents the controller in a later block. A call from another thread is queued whole, so
// the checks and the state changes below run together on the main thread.
void GADInspector::presentInspectorFromViewController(std::shared_ptr<platform::UIViewController> viewController,
                                                      std::optional<std::string> openAction,
                                                      GADInspectorCompletion completion) {
    if (!platform::DispatchQueue::isMainThread()) {
        std::weak_ptr<GADInspector> weakSelf = self();
        platform::DispatchQueue::main()->async([weakSelf, viewController, openAction, completion] {
            if (auto self = weakSelf.lock()) self->presentInspectorFromViewController(viewController, openAction, completion);
        });
        return;
    }
    setUpOnMainThread();  // the set-up queued at creation may not have run yet
    if (!viewController) viewController = GADRootViewControllerProvider::make()->topViewController();
    std::optional<std::string> refusal;
    if (!viewController || !viewController->isViewLoaded()) {
        refusal = "Ad Inspector cannot be opened because the passed view controller is not loaded yet.";
    } else if (isOpen_) {
        refusal = "Ad Inspector cannot be opened because it is already open.";
    }
    if (refusal) {
        if (completion) completion(GADPresentationErrorWithCode(kInspectorPresentationErrorCode, *refusal));
        return;
    }

    isOpen_ = true;
    closing_ = false;
    // Each accepted opening gets a new number, and queued blocks keep the one they were made
    // under. If opening 3 is closed and opening 4 begins before the block of 3 runs, that block
    // compares 4 with 3 and gives up; the block of 4 does the presenting.
    const uint64_t opening = ++openingNumber_;
    // Stored before the page URL is read, because an invalid URL closes the opening from here and
    // finishClosing takes the completion from this member.
    completionHandler_ = std::move(completion);
    openAction_ = openAction.value_or(kGADInspectorOpenActionUnknown);

    if (std::optional<platform::URL> url = GADURLWithString(GADSettings::sharedInstance()->stringForKey("inspector_url_string"))) {
        webViewController_->loadRequest(platform::URLRequest(*url));
        updateInspectorInfo();
    } else {
        dismissInspectorAndCallCompletionHandlerWithError(GADInternalErrorWithCode(22, "Invalid Ad Inspector URL."));
    }

    // The button outlives an opening and customCloseMonitor_ works on it, so each opening starts
    // again from the same image setting.
    closeButton_->setUseCustomCloseImage(false);
    std::weak_ptr<GADInspector> weakSelf = self();
    platform::DispatchQueue::main()->async([weakSelf, viewController, opening] {
        auto self = weakSelf.lock();
        // An opening that already ended (or is ending) is not shown any more.
        if (!self || !self->isOpen_ || self->closing_ || self->openingNumber_ != opening) return;
        // A presentation that cannot happen would leave the inspector open with nothing on screen
        // and nothing to close it by.
        // What the view controller shows may be on its way out (the debug menu that opened the
        // inspector): the presentation then follows it.
        auto shown = viewController ? viewController->presentedViewController() : nullptr;
        const bool shownIsLeaving = shown && shown->isBeingDismissed();
        platform::Error error;
        if (!shownIsLeaving && !GADCanPresentFromViewController(viewController, &error)) {
            self->dismissInspectorAndCallCompletionHandlerWithError(error);
            return;
        }
        GADPresentViewControllerWithPresenter(self->fullScreenViewController_, viewController, nullptr, nullptr);
    });
}

// Common exit of the inspector. With an error the alert comes first and finishClosing waits for
// its button; without one finishClosing follows directly. closing_ is set before either, so a
// close arriving while the alert is up is dropped, and isOpen_ stays true so that a new opening is
// refused until this one has ended.
void GADInspector::dismissInspectorAndCallCompletionHandlerWithError(std::optional<platform::Error> error) {
    std::weak_ptr<GADInspector> weakSelf = self();
    GADRunOnMainThread([weakSelf, error] {
        auto self = weakSelf.lock();
        // A second close of the same opening (the page and the button at once) has nothing to add.
        if (!self || self->closing_) return;
        if (self->isOpen_) self->closing_ = true;
        if (self->isOpen_ && error) {
            self->displayAlertControllerForError(*error, [weakSelf, error] {
                if (auto self = weakSelf.lock()) self->finishClosing(error);
            });
        } else {
            self->finishClosing(error);
        }
    });
}

void GADInspector::finishClosing(std::optional<platform::Error> error) {
    std::weak_ptr<GADInspector> weakSelf = self();
    // Remembered because the dismissal reports back later: an answer meant for opening 5 must not
    // reset the flags of opening 6 or use up its completion.
    const uint64_t opening = openingNumber_;
    auto finish = [weakSelf, error, opening] {
        auto self = weakSelf.lock();
        if (!self || self->openingNumber_ != opening) return;
        self->isOpen_ = false;
        self->closing_ = false;
        // The flags are reset and the member is emptied before the call, so the completion may
        // itself open the inspector again, and the new completion it stores is not overwritten
        // here.
        if (auto completion = std::exchange(self->completionHandler_, nullptr)) completion(error);
    };
    // Not presented yet (the pending presentation sees the opening end and is dropped): there is
    // nothing to dismiss, and waiting for a dismissal would leave the inspector open for good.
    if (!fullScreenViewController_ || !fullScreenViewController_->presentingViewController()) {
        finish();
        return;
    }
    // The inspector counts as open until the dismissal calls finish, so no new opening can present
    // fullScreenViewController_ while it is still leaving.
    GADDismissViewControllerPresenter(fullScreenViewController_, finish);
}

// Logs the error and then calls completion in one of two ways: at once when the settings hold no
// title or no controller can show an alert, otherwise from the alert's button. A new branch must
// call it too, because finishClosing hangs on it and the inspector would stay open.
void GADInspector::displayAlertControllerForError(const platform::Error& error, std::function<void()> completion) {
    GADLogErrorEventWithFormat(context_,
                               "An error occurred when presenting Ad Inspector. Error Domain: %@ Error Code: %ld Error "
                               "Localized Description: %@",
                               error.domain(), error.code(), error.localizedDescription());
    const auto& settings = GADSettings::sharedInstance();
    const std::string title = settings->stringForKey("inspector_error_alert_title");
    std::shared_ptr<platform::UIViewController> top =
        title.empty() ? nullptr : GADTopViewControllerForPresentation(nullptr);
    if (!top) {
        completion();
        return;
    }
    auto alert = std::make_shared<platform::UIAlertController>(title, error.localizedDescription(),
                                                               platform::UIAlertControllerStyle::Alert);
    alert->addAction({settings->stringForKey("inspector_error_alert_confirm_button_title"),
                      platform::UIAlertActionStyle::Default,
                      [completion = std::move(completion)] { GADRunOnMainThread(completion); }});
    top->presentViewController(alert, true);
}

// Both values must be present before either is written, so a new expiry is not stored beside older
// extras.
void GADInspector::handleInspectorNetworkExtras(const GADNotification& notification) {
    const platform::Value::Dictionary* parameters = parametersOf(notification);
    std::optional<std::string> expires = GADMRAIDParameterString(parameters, "expires");
    std::optional<std::string> extras = GADMRAIDParameterString(parameters, "extras");
    if (!expires || !extras) return;
    const auto& storage = GADSQLStorage::sharedInstance();
    storage->setString(*expires, "inspector_expiration");
    storage->setString(*extras, "inspector_extras");
}

void GADInspector::handleOpenSafari(const GADNotification& notification) {
    std::optional<std::string> text = GADMRAIDParameterString(parametersOf(notification), "u");
    std::optional<platform::URL> url = GADURLWithString(text);
    if (url) GADURLOpener::sharedInstance().openURL(*url, nullptr);
}

void GADInspector::handleSetInspectorUIStorage(const GADNotification& notification) {
    std::optional<std::string> data = GADMRAIDParameterString(parametersOf(notification), "persistentData");
    if (!data) return;
    GADSQLStorage::sharedInstance()->setString(*data, "inspector_ui_storage");
    updateInspectorInfo();
}

// A message without an ad unit, with an unknown format or with an action other than load and show
// is dropped. A missing action is an empty optional, which equals neither word.
void GADInspector::handleOutOfContextTest(const GADNotification& notification) {
    if (!outOfContextTester_) outOfContextTester_ = GADOutOfContextTester::make();
    const platform::Value::Dictionary* parameters = parametersOf(notification);
    std::optional<std::string> action = GADMRAIDParameterString(parameters, "action");
    std::optional<std::string> adUnitID = GADMRAIDParameterString(parameters, "adUnitId");
    if (!adUnitID) return;
    std::weak_ptr<GADInspector> weakSelf = self();
    if (action == "load") {
        // The page's names are on the left and the tester's on the right: "APP_OPEN_AD" becomes
        // "app_open_ad". The match is exact, so "banner" in lower case finds nothing.
        static const std::map<std::string, std::string> kAdTypes{
            {"BANNER", "banner"},         {"NATIVE", "native"},
            {"INTERSTITIAL", "interstitial"}, {"REWARDED", "rewarded"},
            {"REWARDED_INTERSTITIAL", "rewarded_interstitial"}, {"APP_OPEN_AD", "app_open_ad"}};
        auto adType = kAdTypes.find(GADMRAIDParameterString(parameters, "format").value_or(""));
        if (adType == kAdTypes.end()) return;
        std::optional<platform::Value::Dictionary> configuration;
        std::optional<std::string> width = GADMRAIDParameterString(parameters, "width");
        std::optional<std::string> height = GADMRAIDParameterString(parameters, "height");
        // A size is passed for banners alone, and only when both sides are given: width "320" and
        // height "50" arrive as the numbers 320 and 50, while a width without a height leaves
        // configuration empty.
        if (adType->second == "banner" && width && height) {
            configuration = platform::Value::Dictionary{{"width", platform::Value(platform::Value(*width).doubleValue())},
                                                        {"height", platform::Value(platform::Value(*height).doubleValue())}};
        }
        outOfContextTester_->loadOutOfContextAdWithAdUnitID(
            *adUnitID, adType->second, std::move(configuration),
            [weakSelf](std::shared_ptr<platform::Object>, std::optional<platform::Error>) {
                if (auto self = weakSelf.lock()) self->updateInspectorInfo();
            });
    } else if (action == "show") {
        outOfContextTester_->showOutOfContextAdWithAdUnitID(*adUnitID);
        updateInspectorInfo();
    }
}

// Gives a copy made under the lock, so the caller can read it while another thread sets new data.
std::optional<platform::Value::Dictionary> GADInspector::serverData() const {
    std::lock_guard<std::mutex> lock(serverDataLock_);
    return serverData_;
}

void GADInspector::setServerData(std::optional<platform::Value::Dictionary> serverData) {
    std::lock_guard<std::mutex> lock(serverDataLock_);
    serverData_ = std::move(serverData);
}

// The record sent when the opening began may have come before the page was there to take it, so it
// is sent again once the load has finished.
void GADInspector::webViewControllerDidFinishLoad(GADWebViewController&) {
    std::weak_ptr<GADInspector> weakSelf = self();
    GADRunOnMainThread([weakSelf] {
        if (auto self = weakSelf.lock()) self->updateInspectorInfo();
    });
}

void GADInspector::webViewControllerDidFailLoadWithError(GADWebViewController&, const platform::Error& error) {
    // A load replaced by the next one (an opening right after a close) is cancelled, not failed:
    // closing for it would end the new opening.
    if (error.domain() == platform::kURLErrorDomain && error.code() == platform::URLErrorCancelled) return;
    dismissInspectorAndCallCompletionHandlerWithError(error);
}

void GADInspector::webViewControllerWebContentProcessDidTerminate(GADWebViewController&) {
    dismissInspectorAndCallCompletionHandlerWithError(GADInternalErrorWithCode(22, "Ad Inspector closed unexpectedly."));
}

// Tells the page's messages from its navigation. The scheme is compared in lower case because URL
// schemes ignore case, so "RARU" counts too; such a request goes to actionURLHandler_ and gets
// false, which keeps the web view on its current page. Other schemes load normally, and a request
// without a URL is refused.
bool GADInspector::webViewControllerShouldStartLoadWithRequest(GADWebViewController&, const platform::URLRequest& request,
                                                               platform::WKNavigationType) {
    const std::optional<platform::URL>& url = request.url();
    if (!url) return false;
    if (GADLowercasedASCII(url->scheme().value_or("")) != "raru") return true;
    actionURLHandler_->handleActionURLRequest(request);
    return false;
}

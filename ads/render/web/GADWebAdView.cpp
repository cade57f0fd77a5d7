/*
 * Shows an ad's web page in a view and connects the page with the SDK. A load stores a completion
 * handler, and the controller's delegate events, or an immediate refusal, finish it through
 * loadCompletedWithError; a non-empty handler is what marks a load as pending. SDK events wait in
 * a serial queue that is suspended when a load starts and resumed when one finishes, so they reach
 * a page that is ready. Navigations are sorted into those the page may make itself and those
 * handed to the action handler, judged by scheme, load time and touch. Create instances through
 * make, because setUp needs a view already held by a shared pointer.
 */
#include "ads/render/web/GADWebAdView.h"

#include <algorithm>

#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADInterfaceOrientation.h"
#include "ads/core/ui/GADLayoutHelpers.h"
#include "ads/core/ui/GADMainWindowView.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/actions/GADEventScript.h"
#include "ads/render/views/GADGestureRecognizer.h"
#include "ads/render/views/GADTestLabel.h"
#include "ads/render/web/GADWebViewController.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIWindow.h"

using platform::Value;

namespace {

constexpr int64_t kCancelledNavigationCode = -999;
constexpr double kTestLabelMargin = 4;

// Both conditions guard setMediaPlaybackSuspended, whose web view call exists from iOS 15 on.
bool mediaControlsAvailable(const GADWebViewConfiguration& configuration) {
    return configuration.mediaVisibilityControlsEnabled() &&
           platform::UIDevice::currentDevice().systemVersionAtLeast("15.0");
}

}  // namespace

// The angle is what the page will read as window.orientation: 3 gives 90 and 4 gives -90. Any
// other value than 1 to 4, such as an unknown orientation, gives no script.
std::optional<std::string> GADOrientationScriptForInterfaceOrientation(long interfaceOrientation) {
    long angle = 0;
    switch (interfaceOrientation) {
        case 1:
            angle = 0;
            break;
        case 2:
            angle = 180;
            break;
        case 3:
            angle = 90;
            break;
        case 4:
            angle = -90;
            break;
        default:
            return std::nullopt;
    }
    // The getter is defined before the event is sent, so a listener that reads window.orientation
    // sees the new angle at once.
    return "window.__defineGetter__('orientation',function(){return " + std::to_string(angle) +
           ";});(function(){var event = document.createEvent('Events');event.initEvent('orientationchange', true, "
           "false);window.dispatchEvent(event);})();";
}

std::shared_ptr<GADWebAdView> GADWebAdView::make(platform::CGRect frame, const GADWebViewConfiguration& configuration,
                                                 std::shared_ptr<GADEventContext> context) {
    // setUp hands out shared and weak pointers to the view, which do not exist yet while the
    // constructor runs.
    auto view = std::make_shared<GADWebAdView>(frame, configuration, std::move(context));
    view->setUp();
    return view;
}

std::shared_ptr<GADWebAdView> GADWebAdView::make(platform::CGRect frame, std::shared_ptr<GADEventContext> context) {
    return make(frame, GADWebViewConfiguration(Value::Dictionary{}), std::move(context));
}

GADWebAdView::GADWebAdView(platform::CGRect frame, const GADWebViewConfiguration& configuration,
                           std::shared_ptr<GADEventContext> context)
    : GADView(frame, std::move(context)), configuration_(configuration) {}

GADWebAdView::~GADWebAdView() {
    // setUp may not have run, hence the null checks here and below.
    if (eventQueue_) eventQueue_->cancelAllOperations();
    // A page parked in the placeholder goes with its view.
    if (webViewController_ && webViewController_->webView()) webViewController_->webView()->removeFromSuperview();
}

std::shared_ptr<GADWebAdView> GADWebAdView::sharedWebAdView() {
    return std::static_pointer_cast<GADWebAdView>(sharedView());
}

void GADWebAdView::setUp() {
    const auto& settings = GADSettings::sharedInstance();
    if (settings->boolForKey("wvc_scroll_enabled")) {
        auto scrollView = platform::UIView::make<platform::UIScrollView>(platform::CGRectZero);
        scrollView->setScrollsToTop(false);
        addSubview(scrollView);
    }
    std::shared_ptr<GADWebAdView> self = sharedWebAdView();
    // The delegate is passed weakly because the view owns the controller; a strong one would keep
    // both alive forever.
    webViewController_ = GADWebViewController::make(bounds(), context(), configuration_,
                                                    std::weak_ptr<GADWebViewControllerDelegate>(self));
    const auto& webView = webViewController_->webView();
    placeholderViewEnabled_ = settings->boolForKey("ad_placeholder_enabled");
    // With the placeholder on, the page starts out in the main window's view instead of this one,
    // and willMoveToWindow brings it over once this view gets a window.
    if (placeholderViewEnabled_) {
        GADInstallMainWindowView()->addSubview(webView);
    } else {
        addSubview(webView);
    }
    webView->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                 platform::UIViewAutoresizingFlexibleHeight);
    // Not opaque and with a clear background, the page lets whatever lies behind the ad show
    // through where it draws nothing.
    webView->setOpaque(false);
    webView->setBackgroundColor(platform::UIColor::clear());
    webView->setClipsToBounds(true);
    webView->scrollView().setBounces(false);
    webView->scrollView().setScrollEnabled(configuration_.scrollEnabled());
    setBackgroundColor(platform::UIColor::clear());

    eventQueue_ = platform::OperationQueue::make("com.zivire.vorov.n.web-ad-view.events");
    // One operation at a time, and suspended from the start: events sent before the page has
    // loaded pile up in order until webViewControllerDidFinishLoad lets them go.
    eventQueue_->setMaxConcurrentOperationCount(1);
    eventQueue_->setSuspended(true);

    gestureRecognizer_ = std::make_shared<GADGestureRecognizer>();
    gestureRecognizer_->setDelegate(std::shared_ptr<platform::UIGestureRecognizerDelegate>(self));
    addGestureRecognizer(gestureRecognizer_);

    actionURLHandler_ = GADActionURLHandler::make(self);
}

// Both kinds of load begin here, before the controller is asked for anything. Events still waiting
// for the previous page are dropped, and new ones wait for the new page.
void GADWebAdView::startLoad(LoadCompletion completion) {
    eventQueue_->cancelAllOperations();
    eventQueue_->setSuspended(true);
    setLoadCompletionHandler(std::move(completion));
}

void GADWebAdView::loadHTMLString(const std::string& html, const std::optional<platform::URL>& baseURL,
                                  LoadCompletion completion) {
    startLoad(std::move(completion));
    // The controller refuses a load before networking is allowed by calling its completion at
    // once, and only then; every later call of it is reported to this view as a delegate event.
    // Without passing the refusal on, the load would never complete.
    auto starting = std::make_shared<bool>(true);
    auto refusal = std::make_shared<std::optional<platform::Error>>();
    webViewController_->loadHTMLString(html, baseURL, [starting, refusal](std::optional<platform::Error> error) {
        if (*starting) *refusal = std::move(error);
    });
    *starting = false;
    // The handler is checked as well, since a delegate event during the call may already have
    // finished the load.
    if (*refusal && loadCompletionHandler_) loadCompletedWithError(*refusal);
}

void GADWebAdView::loadURL(const platform::URL& url, LoadCompletion completion) {
    startLoad(std::move(completion));
    // No completion goes along with the request; the outcome arrives through the delegate methods
    // below.
    webViewController_->loadRequest(platform::URLRequest(url));
}

void GADWebAdView::setLoadCompletionHandler(LoadCompletion completion) {
    // A missing completion becomes one that does nothing. Left empty, the load would look finished
    // already, and its end would skip the timestamp and the orientation script.
    loadCompletionHandler_ = completion ? std::move(completion) : [](std::optional<platform::Error>) {};
}

void GADWebAdView::loadCompletedWithError(const std::optional<platform::Error>& error) {
    if (!loadCompletionHandler_) {
        GADLogErrorEvent(context(), "Method must not be called multiple times.");
        return;
    }
    // Media stays suspended after a load until visibilityChanged reports the ad as visible.
    if (mediaControlsAvailable(configuration_)) setMediaPlaybackSuspended(true);
    // Set for failed loads too. Navigation checks read it: 0 means that no load has completed yet.
    loadCompletedTimestamp_ = GADSecondsSinceBoot();
    LoadCompletion completion = std::move(loadCompletionHandler_);
    // Cleared before the call, so the completion may itself start another load and store a new
    // handler without having it wiped afterwards. A moved-from function need not be empty, hence
    // the explicit null.
    loadCompletionHandler_ = nullptr;
    completion(error);
    if (error) return;
    const auto orientation = static_cast<long>(GADInterfaceOrientationForView(sharedView()));
    if (std::optional<std::string> script = GADOrientationScriptForInterfaceOrientation(orientation)) {
        evaluateScript(*script);
    }
}

void GADWebAdView::setMediaPlaybackSuspended(bool suspended) {
    std::weak_ptr<GADWebAdView> weakSelf = sharedWebAdView();
    platform::DispatchQueue::main()->async([weakSelf, suspended] {
        auto self = weakSelf.lock();
        if (!self || !self->webViewController_) return;
        self->webViewController_->webView()->setAllMediaPlaybackSuspended(suspended);
    });
}

void GADWebAdView::evaluateScript(const std::string& script, GADScriptCompletion completion) {
    GADWebViewController::EvaluationCompletion evaluated;
    if (completion) {
        // The caller learns just whether an error came back; the value of the script is dropped.
        evaluated = [completion = std::move(completion)](const std::optional<platform::Value>&,
                                                         const std::optional<platform::Error>& error) {
            completion(!error);
        };
    }
    webViewController_->asyncEvaluateJavaScriptFromString(script, std::move(evaluated));
}

void GADWebAdView::asyncEvaluateFunction(const std::string& name, const std::optional<Value::Dictionary>& parameters) {
    // Goes straight to the page without passing through the event queue, so unlike an SDK event it
    // does not wait for a load to finish.
    evaluateScript(GADJSReceiveMessageScript(name, parameters));
}

void GADWebAdView::dispatchSDKEvent(const std::string& name, const std::optional<Value::Dictionary>& parameters) {
    dispatchSDKEvents({{name, parameters}});
}

// Sends a batch as one script in one queue operation, so its events stay together and either all
// wait or all are dropped.
void GADWebAdView::dispatchSDKEvents(const std::vector<SDKEvent>& events) {
    if (events.empty()) return;
    const auto limit = static_cast<size_t>(
        std::max<int64_t>(0, GADSettings::sharedInstance()->integerForKey("wv_max_queued_scripts")));
    // The limit counts operations, not events, and applies while the queue is suspended. With a
    // limit of 10, a batch of three is accepted when 9 operations wait and dropped whole when 10
    // do.
    if (eventQueue_->isSuspended() && eventQueue_->operationCount() >= limit) {
        for (const auto& event : events) {
            GADLogErrorEventWithFormat(context(), "Event queue is full. Dropping the event.\nname: %@\nparameters: %@",
                                       event.name, event.parameters ? Value(*event.parameters) : Value());
        }
        return;
    }
    std::string script;
    for (const auto& event : events) {
        const std::string call = GADJSReceiveMessageScript(event.name, GADSDKEventParameters(event.parameters));
        // In a batch each call gets its own try block, so one that raises does not stop those
        // after it. A single event has none after it and is sent bare.
        script += events.size() == 1 ? call : "try { " + call + " } catch (e) {}\n";
    }
    // The operation only hands over to the main queue, where the view lives; one operation at a
    // time on a serial hand-over keeps the events in dispatch order.
    std::weak_ptr<GADWebAdView> weakSelf = sharedWebAdView();
    eventQueue_->addOperation([weakSelf, script = std::move(script)] {
        platform::DispatchQueue::main()->async([weakSelf, script] {
            if (auto self = weakSelf.lock()) self->evaluateScript(script);
        });
    });
}

void GADWebAdView::bufferNotificationsUntilAdAvailableToDelegate(const std::shared_ptr<platform::Object>& ad) {
    // Paused before the observer is added, so actions the page sends meanwhile are held back until
    // this ad posts that it has been attached.
    actionURLHandler_->pauseBufferedActions();
    std::weak_ptr<GADWebAdView> weakSelf = sharedWebAdView();
    bufferObservers_.addObserverForName(kGADAdAttachedFormatNotification, ad, nullptr,
                                        [weakSelf](const GADNotification&) {
                                            auto self = weakSelf.lock();
                                            if (self) self->actionURLHandler_->resumeBufferedActions();
                                        });
}

void GADWebAdView::visibilityChanged(bool visible) {
    // The page receives the flag as the text "1" or "0", not as a boolean.
    dispatchSDKEvent(kGADAdVisibilityChangedEvent, Value::Dictionary{{"visible", visible ? "1" : "0"}});
    if (mediaControlsAvailable(configuration_)) setMediaPlaybackSuspended(!visible);
}

// Tells a user's click from a navigation the page made by itself. It takes a touch and more than
// the set delay since the load completed: with a delay of 1 second and a load completed at 100, a
// navigation at 101 is no click, one at 101.5 after a touch is.
bool GADWebAdView::isNavigationValidClick(platform::WKNavigationType navigationType) const {
    if (navigationType == platform::WKNavigationType::BackForward ||
        navigationType == platform::WKNavigationType::Reload) {
        return false;
    }
    const double delay = GADSettings::sharedInstance()->doubleForKey("force_web_view_load");
    if (!(GADSecondsSinceBoot() - loadCompletedTimestamp_ > delay)) return false;
    return touched_;
}

void GADWebAdView::positionTestAdLabel() {
    const auto& webView = webViewController_ ? webViewController_->webView() : nullptr;
    if (!webView) return;
    // Created on first need. If no label could be made, the next call tries again.
    if (!testAdLabel_) {
        testAdLabel_ = GADCreateTestLabel(webView, testAdLabelText_);
        if (!testAdLabel_) return;
        // The label is a child of the page's view, not of this one, so it moves along when
        // willMoveToWindow changes the parent.
        webView->addSubview(testAdLabel_);
        GADPositionViewInView(testAdLabel_, webView, static_cast<long>(GADViewPosition::TopCenter),
                              platform::UIEdgeInsets{kTestLabelMargin, 0, 0, 0});
    }
    // Repeated on each call, because views added to the page later would otherwise cover the
    // label.
    webView->bringSubviewToFront(testAdLabel_);
}

void GADWebAdView::willMoveToWindow(platform::UIWindow* newWindow) {
    GADView::willMoveToWindow(newWindow);
    const auto& webView = webViewController_->webView();
    if (newWindow) {
        // Adding a subview takes it out of its former parent, so this also fetches the page from
        // the placeholder. The test avoids adding it again when it is already here.
        if (webView->superview().get() != this) addSubview(webView);
    } else if (placeholderViewEnabled_) {
        // Leaving a window parks the page in the main window's view again. Without the placeholder
        // it simply stays a child of this view.
        GADInstallMainWindowView()->addSubview(webView);
    }
    if (shouldRenderTestAdLabel_) positionTestAdLabel();
}

void GADWebAdView::layoutSubviews() {
    GADView::layoutSubviews();
    // The autoresizing mask follows size changes of the current parent, but does not fit a page
    // that arrives from the placeholder with another size.
    webViewController_->webView()->setFrame(bounds());
}

platform::CGSize GADWebAdView::intrinsicContentSize() const {
    return webViewController_->webView()->scrollView().contentSize();
}

bool GADWebAdView::gestureRecognizerShouldReceiveTouch(platform::UIGestureRecognizer&, const platform::UITouch&) {
    // The recognizer serves as a touch sensor. It is asked when a touch begins, so the flag is set
    // before the navigation that the touch causes is judged.
    touched_ = true;
    return true;
}

bool GADWebAdView::gestureRecognizerShouldRecognizeSimultaneously(platform::UIGestureRecognizer&,
                                                                  platform::UIGestureRecognizer&) {
    // Letting others recognize at the same time keeps the page's own taps and scrolling working
    // beside this recognizer.
    return true;
}

void GADWebAdView::webViewControllerDidStartLoad(GADWebViewController&) {}

void GADWebAdView::webViewControllerDidFinishLoad(GADWebViewController&) {
    // Resumed before the completion runs, so events sent from inside it are not held to the queue
    // limit. A failed load leaves the queue suspended.
    eventQueue_->setSuspended(false);
    // Later navigations inside the page also finish here, with no handler pending; the check keeps
    // them from being logged as a repeated completion.
    if (loadCompletionHandler_) loadCompletedWithError(std::nullopt);
}

void GADWebAdView::webViewControllerDidFailLoadWithError(GADWebViewController&, const platform::Error& error) {
    // A cancelled navigation normally does not count as a failed load: the handler stays pending
    // for the outcome of a later one. The setting turns it into an ordinary network error.
    if (error.code() == kCancelledNavigationCode &&
        !GADSettings::sharedInstance()->boolForKey("use_cancelled_url_error")) {
        return;
    }
    if (!loadCompletionHandler_) return;
    loadCompletedWithError(GADErrorWithCode(GADErrorNetworkError, error.localizedDescription()));
}

void GADWebAdView::webViewControllerWebContentProcessDidTerminate(GADWebViewController&) {
    // Posted whether or not a load is pending, so an ad already on screen also learns that its
    // page has died.
    GADPostNotification(kGADAdViewTerminateNotification, sharedView());
    if (loadCompletionHandler_) {
        loadCompletedWithError(GADInternalErrorWithCode(GADInternalErrorGeneral, "Web content process terminated."));
    }
}

void GADWebAdView::webViewControllerOpenNewTabWithRequest(GADWebViewController&, const platform::URLRequest& request) {
    actionURLHandler_->handleActionURLRequest(request);
}

// Returning true lets the page navigate in place; false stops it, with or without handing the
// request to the action handler. The order matters, since each test relies on the ones before it.
bool GADWebAdView::webViewControllerShouldStartLoadWithRequest(GADWebViewController& controller,
                                                               const platform::URLRequest& request,
                                                               platform::WKNavigationType navigationType) {
    const std::optional<platform::URL>& url = request.url();
    if (!url) return false;
    // Lowercased so that "HTTPS" is treated as web too. A URL without a scheme yields an empty one
    // and goes to the action handler.
    const std::string scheme = GADLowercasedASCII(url->scheme().value_or(""));
    if (scheme == "about") return true;
    if (scheme != "http" && scheme != "https") {
        actionURLHandler_->handleActionURLRequest(request);
        return false;
    }
    // Until a load has completed, web requests belong to the ad's own loading, redirects included,
    // and must pass.
    if (loadCompletedTimestamp_ == 0) return true;
    // A request that differs from the current page in its fragment alone, such as page#top on
    // page, is refused and not treated as a click.
    if (GADURLsEqualWithoutFragment(url, controller.webView()->URL())) return false;
    if (!isNavigationValidClick(navigationType)) return true;
    const std::optional<platform::URL>& mainDocument = request.mainDocumentURL();
    // A main document other than the requested URL means the request is for a frame inside the
    // page, which loads in place even after a touch.
    if (mainDocument && mainDocument->absoluteString() != url->absoluteString()) return true;
    actionURLHandler_->handleActionURLRequest(request);
    return false;
}

/*
 * Runs scripts in an off-screen web page and passes the page's messages to native handlers. Page
 * state belongs to the main thread, where loads, scripts and delegate callbacks meet; the map of
 * registered handlers has its own lock. The script buffer doubles as the loading flag: while it
 * exists scripts are queued, and once the first load finishes or fails it is gone for good and
 * scripts go straight to the page. Function calls and SDK events become scripts and take the same
 * path. Navigations with the message scheme are cancelled and dispatched instead.
 */
#include "ads/render/web/GADJSContext.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADQueryParameters.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/ui/GADMainWindowView.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/actions/GADEventScript.h"
#include "ads/render/web/GADJSFunction.h"

namespace {

// Lists the scripts for the error log, each quoted on its own line with commas between them,
// inside one pair of brackets.
template <typename Buffered>
std::string joined(const std::vector<Buffered>& scripts) {
    std::string text = "(";
    for (size_t i = 0; i < scripts.size(); ++i) text += (i ? ",\n    \"" : "\n    \"") + scripts[i].script + "\"";
    return text + "\n)";
}

// The web view controller's completion that tells only whether the script ran.
GADWebViewController::EvaluationCompletion ranCompletion(GADScriptCompletion completion) {
    // No completion stays null, so the controller does not get a wrapper around an empty function,
    // which would throw when called.
    if (!completion) return nullptr;
    return [completion = std::move(completion)](const std::optional<platform::Value>&,
                                                 const std::optional<platform::Error>& error) { completion(!error); };
}

}  // namespace

std::shared_ptr<GADJSContext> GADJSContext::make(const GADWebViewConfiguration& configuration,
                                                 std::shared_ptr<GADEventContext> eventContext,
                                                 const std::shared_ptr<platform::Object>& messageSource) {
    // The constructor is private, which rules out make_shared here.
    std::shared_ptr<GADJSContext> context(new GADJSContext(std::move(eventContext)));
    std::shared_ptr<platform::Object> source = messageSource ? messageSource : context;
    // Stored weakly, so a context that is its own source does not own itself through this member.
    context->messageSource_ = source;
    context->actionURLHandler_ = GADActionURLHandler::make(source);
    std::weak_ptr<GADJSContext> weakContext = context;
    // Works on a copy, so the caller's configuration keeps its own process setting.
    GADWebViewConfiguration pageConfiguration = configuration;
    pageConfiguration.setSharesSDKPagesProcess(true);
    // Cannot be done in the constructor, because the controller needs a shared pointer to the
    // context as its delegate. The weak capture lets a context dropped early go without making a
    // page. Loads and scripts use the controller unchecked, so they rely on this block having run
    // first.
    GADRunOnMainThread([weakContext, configuration = std::move(pageConfiguration)] {
        auto self = weakContext.lock();
        if (!self) return;
        self->webViewController_ = GADWebViewController::make(
            platform::CGRectMake(0, 0, 100, 100), self->eventContext_, configuration,
            std::static_pointer_cast<GADWebViewControllerDelegate>(self));
        // A page runs only while its web view is in a window: park it in the hidden placeholder.
        if (auto webView = self->webViewController_->webView()) GADInstallMainWindowView()->addSubview(webView);
    });
    return context;
}

GADJSContext::GADJSContext(std::shared_ptr<GADEventContext> eventContext) : eventContext_(std::move(eventContext)) {}

GADJSContext::~GADJSContext() {
    if (!webViewController_) return;
    auto detach = [](std::shared_ptr<GADWebViewController>& controller) {
        // The placeholder's view tree also holds the web view, so releasing the controller alone
        // would leave it there.
        if (auto webView = controller->webView()) webView->removeFromSuperview();
        controller.reset();
    };
    if (platform::DispatchQueue::isMainThread()) {
        detach(webViewController_);
        return;
    }
    // The web view must end on the main thread.
    platform::DispatchQueue::main()->async(
        [controller = std::move(webViewController_), detach]() mutable { detach(controller); });
}

std::shared_ptr<GADWebViewController> GADJSContext::webViewController() const { return webViewController_; }

void GADJSContext::loadWithHTMLString(const std::string& html, const std::optional<platform::URL>& baseURL,
                                      LoadCompletion completion) {
    auto self = std::static_pointer_cast<GADJSContext>(shared_from_this());
    GADRunOnMainThread([self, html, baseURL, completion] {
        // Stored before the load starts, so the delegate callback finds it. There is one slot: a
        // load begun before the previous one ends replaces its completion.
        self->loadHTMLURLCompletionHandler_ = completion;
        self->webViewController_->loadHTMLString(html, baseURL, nullptr);
    });
}

void GADJSContext::loadWithRequest(const platform::URLRequest& request, LoadCompletion completion) {
    auto self = std::static_pointer_cast<GADJSContext>(shared_from_this());
    GADRunOnMainThread([self, request, completion] {
        self->loadHTMLURLCompletionHandler_ = completion;
        self->webViewController_->loadRequest(request);
    });
}

void GADJSContext::evaluateScript(const std::string& script, GADScriptCompletion completion) {
    // On the main thread the script is not copied into a block first: it may carry megabytes.
    if (platform::DispatchQueue::isMainThread()) {
        evaluateScriptOnMainThread(script, std::move(completion));
        return;
    }
    auto self = std::static_pointer_cast<GADJSContext>(shared_from_this());
    // The block keeps the context alive until the script is handed over, and the main queue keeps
    // the order of calls made from one thread.
    platform::DispatchQueue::main()->async(
        [self, script, completion] { self->evaluateScriptOnMainThread(script, completion); });
}

void GADJSContext::evaluateScriptOnMainThread(const std::string& script, GADScriptCompletion completion) {
    // Neither the buffer nor the controller is locked, so this choice is valid on the main thread
    // only.
    if (bufferedScripts_) {
        bufferedScripts_->push_back({script, std::move(completion)});
    } else {
        webViewController_->asyncEvaluateJavaScriptFromString(script, ranCompletion(std::move(completion)));
    }
}

void GADJSContext::asyncEvaluateFunction(const std::string& name,
                                         const std::optional<platform::Value::Dictionary>& parameters) {
    // Goes through evaluateScript, so a message sent before the page has loaded waits in the
    // buffer like any other script.
    evaluateScript(GADJSReceiveMessageScript(name, parameters));
}

void GADJSContext::dispatchSDKEvent(const std::string& name, const std::optional<platform::Value::Dictionary>& parameters) {
    asyncEvaluateFunction(name, GADSDKEventParameters(parameters));
}

std::shared_ptr<GADJSFunction> GADJSContext::functionWithName(const std::string& name) {
    std::shared_ptr<platform::Object> source = messageSource_.lock();
    if (!source) return nullptr;
    return GADJSFunction::make(name, std::static_pointer_cast<GADJSContext>(shared_from_this()), source);
}

void GADJSContext::registerMessageSource(const std::shared_ptr<platform::Object>& source, const std::string& key) {
    auto handler = GADActionURLHandler::make(source);
    // Guards only the map; the handler is made beforehand. The first registration creates the map,
    // which turns on routing by "ad_mid", and a key used again replaces its handler.
    std::lock_guard<std::mutex> guard(handlersLock_);
    if (!sharedActionURLHandlers_) sharedActionURLHandlers_.emplace();
    (*sharedActionURLHandlers_)[key] = std::move(handler);
}

void GADJSContext::unregisterMessageHandlerForKey(const std::string& key) {
    std::lock_guard<std::mutex> guard(handlersLock_);
    // The map stays even when its last entry goes, so messages naming a removed key are dropped
    // and do not fall back to the context's own handler.
    if (sharedActionURLHandlers_) sharedActionURLHandlers_->erase(key);
}

void GADJSContext::webViewControllerDidFinishLoad(GADWebViewController&) {
    auto self = std::static_pointer_cast<GADJSContext>(shared_from_this());
    // Taken out and cleared before the call, so a completion that starts another load can store
    // its own handler without losing it afterwards. The explicit null is needed because a
    // moved-from std::function has an unspecified value.
    if (LoadCompletion completion = std::move(loadHTMLURLCompletionHandler_)) {
        loadHTMLURLCompletionHandler_ = nullptr;
        completion(std::nullopt);
    }
    // Reached after the completion, so scripts the completion evaluates during a first load still
    // join the end of the buffer. Later loads find no buffer and stop here.
    if (!bufferedScripts_) return;
    std::vector<BufferedScript> scripts = std::move(*bufferedScripts_);
    bufferedScripts_.reset();
    // Holds the context strongly, so the buffered scripts are still handed over, oldest first, if
    // its last owner lets go meanwhile.
    platform::DispatchQueue::main()->async([self, scripts] {
        for (const BufferedScript& buffered : scripts) {
            self->webViewController_->asyncEvaluateJavaScriptFromString(buffered.script, ranCompletion(buffered.completion));
        }
    });
}

void GADJSContext::webViewControllerDidFailLoadWithError(GADWebViewController&, const platform::Error& error) {
    webViewDidFailWithError(error);
}

void GADJSContext::webViewDidFailWithError(const platform::Error& error) {
    // Logged first, while the buffer still holds the scripts to list.
    GADLogErrorEventWithFormat(eventContext_, "Failed to load. Buffered scripts will not be run.\nerror: %@\nbuffered scripts: %@",
                               error.localizedDescription(), joined(bufferedScripts_.value_or(std::vector<BufferedScript>{})));
    // The load's completion hears of the failure before the scripts do. Scripts it evaluates while
    // the buffer exists are dropped with the others.
    if (LoadCompletion completion = std::move(loadHTMLURLCompletionHandler_)) {
        loadHTMLURLCompletionHandler_ = nullptr;
        completion(error);
    }
    std::vector<BufferedScript> dropped = std::move(bufferedScripts_).value_or(std::vector<BufferedScript>{});
    // Taking the value leaves the optional filled with a moved-from vector; only the reset ends
    // buffering. It precedes the completions so that a script evaluated from one goes to the page
    // and not into a buffer nobody will empty.
    bufferedScripts_.reset();
    for (const BufferedScript& buffered : dropped) {
        // Each dropped script's caller is told that it did not run, so nobody is left waiting.
        if (buffered.completion) buffered.completion(false);
    }
}

void GADJSContext::webViewControllerWebContentProcessDidTerminate(GADWebViewController&) {
    // Keeps the context alive through both steps, since a listener to the notification may release
    // it.
    auto self = std::static_pointer_cast<GADJSContext>(shared_from_this());
    GADPostNotification(kGADWebContextTerminateNotification, self);
    webViewDidFailWithError(GADInternalErrorWithCode(22, "Web content process terminated."));
}

void GADJSContext::webViewControllerOpenNewTabWithRequest(GADWebViewController&, const platform::URLRequest&) {
    GADLogErrorEventWithFormat(eventContext_, "Creating new web views from JS contexts not supported.");
}

bool GADJSContext::webViewControllerShouldStartLoadWithRequest(GADWebViewController&, const platform::URLRequest& request,
                                                               platform::WKNavigationType) {
    if (!request.url()) return false;
    // Other schemes load as ordinary pages. A message is dispatched and its navigation refused, so
    // the current page stays loaded.
    if (!GADURLHasScheme(*request.url(), "raru")) return true;
    dispatchActionRequest(request);
    return false;
}

// Starts from the context's own handler and changes it only when a map exists and "ad_mid" is not
// empty. With a handler registered under "7", "ad_mid=7" picks that one, "ad_mid=8" picks none and
// the message is dropped, and an empty "ad_mid" keeps the context's own.
void GADJSContext::dispatchActionRequest(const platform::URLRequest& request) {
    std::shared_ptr<GADActionURLHandler> handler = actionURLHandler_;
    {
        std::lock_guard<std::mutex> guard(handlersLock_);
        if (sharedActionURLHandlers_) {
            auto query = GADQueryParametersFromURL(request.url(), GADQueryNameCase::AsWritten);
            auto messageID = query.find("ad_mid");
            if (messageID != query.end() && !messageID->second.empty()) {
                auto registered = sharedActionURLHandlers_->find(messageID->second);
                handler = registered == sharedActionURLHandlers_->end() ? nullptr : registered->second;
            }
        }
    }
    // Called after the lock is released, since a handler that registers or unregisters a source
    // would otherwise deadlock on the non-recursive mutex. The local shared pointer keeps it alive
    // if its key is removed meanwhile.
    if (handler) handler->handleActionURLRequest(request);
}

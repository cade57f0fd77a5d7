/*
 * Runs one web view for a delegate: it sets the view up, injects the user scripts, starts loads,
 * and turns navigation callbacks and messages from the page into delegate calls. make() creates
 * the controller and then builds the web view, which has to exist before any other method is used.
 * loadCompletion_ holds the completion of the pending HTML load; it is cleared before it is
 * called, so it runs at most once, whether the load finishes, fails or gives way to another. The
 * delegate is held weakly: once it is gone, navigations are allowed and other events go nowhere.
 */
#include "ads/render/web/GADWebViewController.h"

#include "ads/core/app/GADApplication.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/network/GADNetwork.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "platform/core/DispatchQueue.h"
#include "platform/web/WKScriptMessage.h"
#include "platform/web/WKScriptMessageHandler.h"
#include "platform/web/WKUserContentController.h"

namespace {

// Posts once the frame's load event fires. The handler name in this text has to equal
// kGADIframeDidLoadHandlerName, under which build() registers the receiver; otherwise the message
// reaches no one.
constexpr const char* kIframeLoadScript =
    "window.addEventListener('load', function(){window.webkit.messageHandlers.gad_iframe_did_load.postMessage('loaded');});";
constexpr const char* kMRAIDURLMacro = "@MRAID_URL@";
constexpr int64_t kAtDocumentStart = 0;
constexpr int64_t kAtDocumentEnd = 1;
constexpr const char* kSDKPagesProcessGroup = "sdk-pages";

// Holds its controller weakly: the content controller keeps its handlers alive.
class GADWKScriptMessageHandler : public platform::WKScriptMessageHandler {
public:
    explicit GADWKScriptMessageHandler(std::weak_ptr<GADWebViewController> controller)
        : controller_(std::move(controller)) {}
    void userContentControllerDidReceiveScriptMessage(platform::WKUserContentController&,
                                                      const platform::WKScriptMessage& message) override {
        // A message that arrives after the controller has gone is dropped.
        if (auto controller = controller_.lock()) controller->didReceiveScriptMessage(message);
    }

private:
    std::weak_ptr<GADWebViewController> controller_;
};

// The search resumes after the inserted text, so a replacement that itself contains the pattern is
// not expanded again: replacing "a" by "aa" in "aba" gives "aabaa" and ends. The pattern must not
// be empty, since an empty one matches at every position and the loop would not finish.
std::string replacingAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Builds a script that defines a read-only global on window. For the name X and a dictionary with
// a = 1, reading window.X gives an object whose a is 1. The getter evaluates the literal afresh on
// every read, so a page that alters the object it got does not alter what the next reader sees. A
// dictionary that cannot be turned into JSON is logged and gives no script.
std::optional<std::string> environmentScript(const char* global, const platform::Value::Dictionary& environment) {
    platform::Error error;
    std::optional<std::string> json = GADJSONStringFromObject(platform::Value(environment), &error);
    if (!json) {
        GADLogger::sharedInstance().logFeature("0", "error", std::string("Error converting ") + global +
                                                                 " to JSON. Error: %@",
                                               error.localizedDescription());
        return std::nullopt;
    }
    return "Object.defineProperty(window,'" + std::string(global) + "',{get:function(){return " + *json + ";}});";
}

}  // namespace

std::shared_ptr<GADWebViewController> GADWebViewController::make(platform::CGRect frame,
                                                                  std::shared_ptr<GADEventContext> context,
                                                                  const GADWebViewConfiguration& configuration,
                                                                  std::weak_ptr<GADWebViewControllerDelegate> delegate) {
    // Building is a second step because build() calls weak_from_this() and shared_from_this(),
    // which work only once a shared_ptr owns the object. In the constructor the first would give
    // an empty pointer and the second would throw.
    std::shared_ptr<GADWebViewController> controller(new GADWebViewController(std::move(context), std::move(delegate)));
    controller->build(frame, configuration);
    return controller;
}

GADWebViewController::GADWebViewController(std::shared_ptr<GADEventContext> context,
                                           std::weak_ptr<GADWebViewControllerDelegate> delegate)
    : context_(std::move(context)), delegate_(std::move(delegate)) {}

void GADWebViewController::build(platform::CGRect frame, const GADWebViewConfiguration& configuration) {
    platform::WKWebViewConfiguration webConfiguration;
    webConfiguration.suppressesIncrementalRendering = configuration.suppressIncrementalRendering();
    webConfiguration.allowsInlineMediaPlayback = true;
    webConfiguration.setProcessPool(platform::WKWebViewConfiguration::sharedProcessPool());
    webConfiguration.dataDetectorTypes = configuration.dataDetectorType();
    webConfiguration.allowsAirPlayForMediaPlayback = true;
    webConfiguration.mediaTypesRequiringUserActionForPlayback = configuration.mediaTypesRequiringUserAction();
    if (configuration.sharesSDKPagesProcess()) webConfiguration.webProcessGroup = kSDKPagesProcessGroup;

    // One handler object serves both message names; didReceiveScriptMessage tells them apart by
    // name.
    auto handler = std::make_shared<GADWKScriptMessageHandler>(weak_from_this());
    const auto& contentController = webConfiguration.userContentController();
    contentController->addScriptMessageHandler(handler, kGADRARUHandlerName);
    if (configuration.loadOnIframeScriptEnabled()) {
        // The false puts the script into subframes as well as the main frame. It is added here,
        // ahead of the web view, so it precedes the scripts from injectUserScripts.
        contentController->addUserScript(platform::WKUserScript(
            kIframeLoadScript, platform::WKUserScriptInjectionTime::AtDocumentStart, false));
        contentController->addScriptMessageHandler(handler, kGADIframeDidLoadHandlerName);
        // Remembered for the destructor, which takes out only the handlers that were registered.
        iframeHandlerRegistered_ = true;
    }
    webConfiguration.defaultWebpagePreferences().preferredContentMode =
        static_cast<platform::WKContentMode>(configuration.preferredContentMode());
    // A negative policy means none was configured, and the preference keeps the platform's value;
    // 0 is a real choice and is passed on.
    if (configuration.inactiveSchedulingPolicy() >= 0) {
        webConfiguration.preferences().inactiveSchedulingPolicy =
            static_cast<platform::WKInactiveSchedulingPolicy>(configuration.inactiveSchedulingPolicy());
    }

    webView_ = platform::WKWebView::make(frame, webConfiguration);
    if (GADSettings::sharedInstance()->boolForKey("wv_inspectable")) webView_->setInspectable(true);
    webView_->setUIDelegate(std::static_pointer_cast<platform::WKUIDelegate>(shared_from_this()));
    webView_->setNavigationDelegate(std::static_pointer_cast<platform::WKNavigationDelegate>(shared_from_this()));
    if (configuration.customUserAgent() && !configuration.customUserAgent()->empty()) {
        webView_->setCustomUserAgent(*configuration.customUserAgent());
    }
    webView_->scrollView().setContentInsetAdjustmentBehavior(platform::UIScrollViewContentInsetAdjustmentBehavior::Never);
    // Comes last because addUserScript reaches the content controller through webView_. It also
    // has to happen before the first load, as a user script takes effect only in pages loaded
    // after it was added.
    injectUserScripts(configuration);
}

// The iframe-load script (when enabled) is already in place; the rest follow in this order.
void GADWebViewController::injectUserScripts(const GADWebViewConfiguration& configuration) {
    const auto& settings = GADSettings::sharedInstance();
    const std::string& mraidURL = configuration.MRAIDURLString();
    // Both an MRAID URL in the configuration and a version in the settings are needed; with either
    // one empty the page gets no MRAID_ENV.
    if (!mraidURL.empty() && !settings->stringForKey("gad:mraid:version").empty()) {
        if (std::optional<std::string> script = MRAIDEnvironmentScript()) addUserScript(*script, kAtDocumentStart, true);
    }
    const std::string redirect = settings->stringForKey("mraid_redirect_script");
    // This does not depend on the version check above: a page can get the redirect script without
    // MRAID_ENV. When both are injected, the environment is added first, so at document start it
    // is defined before the redirect script runs.
    if (!mraidURL.empty() && !redirect.empty()) {
        addUserScript(replacingAll(redirect, kMRAIDURLMacro, mraidURL), kAtDocumentStart,
                      settings->boolForKey("mraid_redirect_main_frame_only"));
    }
    const std::string viewport = settings->stringForKey("wv_viewport_script");
    if (!viewport.empty()) addUserScript(viewport, kAtDocumentEnd, true);
    if (configuration.omidJsSessionServiceEnabled()) {
        // Neither value is required. With both unset the script still defines the global, as an
        // object without keys.
        if (std::optional<std::string> script =
                OMIDEnvironmentScript(configuration.contentURL(), configuration.omidCreativeType())) {
            addUserScript(*script, kAtDocumentStart, true);
        }
    }
    const std::string resize = settings->stringForKey("wv_resize_script");
    // Takes both the configuration's flag and a script in the settings; the flag alone injects
    // nothing.
    if (configuration.resizeScriptEnabled() && !resize.empty()) addUserScript(resize, kAtDocumentEnd, false);
    const std::string touchCallout = settings->stringForKey("wk_touch_callout_script");
    // The string "0" switches this script off just as an empty setting does.
    if (!touchCallout.empty() && touchCallout != "0") addUserScript(touchCallout, kAtDocumentEnd, false);
    // Injected in list order, between the SDK's own scripts, each with its own time and frame
    // choice.
    for (const GADWKScriptConfiguration& entry : configuration.scriptConfigurations()) {
        addUserScript(entry.script, entry.injectionTime, entry.forMainFrameOnly);
    }
    const std::string contentSize = settings->stringForKey("dynamic_content_size_script");
    if (configuration.collectDynamicContentSize() && !contentSize.empty()) {
        addUserScript(contentSize, kAtDocumentEnd, true);
    }
    const std::string permissions = settings->stringForKey("override_webview_permission_api_script");
    if (!permissions.empty()) addUserScript(permissions, kAtDocumentStart, false);
}

std::optional<std::string> GADWebViewController::MRAIDEnvironmentScript() {
    return environmentScript("MRAID_ENV",
                             {{"version", platform::Value(GADSettings::sharedInstance()->stringForKey("gad:mraid:version"))},
                              {"sdk", platform::Value("Zuvedo Rivudi Vav")},
                              {"sdkVersion", platform::Value("12.1.0")}});
}

std::optional<std::string> GADWebViewController::OMIDEnvironmentScript(const std::optional<std::string>& contentURL,
                                                                       const std::optional<std::string>& creativeType) {
    platform::Value::Dictionary environment;
    // An unset value leaves its key out altogether, so a page can tell it from an empty string.
    if (creativeType) environment["creativeType"] = platform::Value(*creativeType);
    if (contentURL) environment["contentUrl"] = platform::Value(*contentURL);
    return environmentScript("RAZE_OMID_JAVASCRIPT_SESSION_SERVICE_ENV", environment);
}

GADWebViewController::~GADWebViewController() {
    // webView_ is null when build() did not get as far as making the web view; then there is
    // nothing to detach.
    if (!webView_) return;
    // The delegates are cleared first so that nothing done to the web view below can call back
    // into a controller that is being destroyed.
    webView_->setNavigationDelegate({});
    webView_->setUIDelegate({});
    webView_->removeFromSuperview();
    const auto& contentController = webView_->configuration().userContentController();
    // The content controller keeps its handlers alive, and the web view may outlive this object if
    // someone else holds it, so the handlers are taken out by name.
    contentController->removeScriptMessageHandlerForName(kGADRARUHandlerName);
    if (iframeHandlerRegistered_) contentController->removeScriptMessageHandlerForName(kGADIframeDidLoadHandlerName);
}

// Only 1 means document end. Any other number, such as 0, 2 or -1 from a configuration entry, is
// taken as document start.
void GADWebViewController::addUserScript(const std::string& script, int64_t injectionTime, bool forMainFrameOnly) {
    const auto time = injectionTime == kAtDocumentEnd ? platform::WKUserScriptInjectionTime::AtDocumentEnd
                                                      : platform::WKUserScriptInjectionTime::AtDocumentStart;
    webView_->configuration().userContentController()->addUserScript(
        platform::WKUserScript(script, time, forMainFrameOnly));
}

namespace {

// The networking gate of both loads; the error when networking is not allowed yet.
std::optional<platform::Error> networkingRefusal(const char* method) {
    // No error means the load may go ahead. The method name serves only the log message.
    if (GADEarlyNetworkingAllowed()) return std::nullopt;
    GADLogger::sharedInstance().logFeature("0", "error", "SDK tried to call %@ before being initialized.",
                                           std::string(method));
    return GADErrorWithCode(2, "SDK tried to perform a networking task before being initialized.");
}

}  // namespace

void GADWebViewController::loadRequest(const platform::URLRequest& request) {
    if (std::optional<platform::Error> error = networkingRefusal("-[GADWebViewController loadRequest:]")) {
        // Takes the same path as a real failure: a pending HTML completion gets the error, then
        // the delegate is told. No navigation exists yet, and the null is harmless because that
        // method ignores the argument. The delegate is thus called before loadRequest returns.
        webViewDidFailNavigation(*webView_, nullptr, *error);
        return;
    }
    // Ends a pending HTML load first. Otherwise its completion would still be stored when this
    // request finishes and would report the wrong page.
    resetLoadState();
    webView_->loadRequest(request);
}

void GADWebViewController::loadHTMLString(const std::string& html, const std::optional<platform::URL>& baseURL,
                                          LoadCompletion completion) {
    if (std::optional<platform::Error> error =
            networkingRefusal("-[GADWebViewController loadHTMLString:baseURL:completionHandler:]")) {
        // A refused HTML load answers only its own completion, before returning; unlike
        // loadRequest it tells the delegate nothing and leaves a pending load as it was.
        if (completion) completion(*error);
        return;
    }
    // The previous completion has to be called before the next line stores the new one, or it
    // would be overwritten without an answer.
    resetLoadState();
    loadCompletion_ = std::move(completion);
    webView_->loadHTMLString(html, baseURL);
}

// Answers the pending completion, if there is one, with internal error 22. The web view itself is
// not stopped here; the callers start the new load right after.
void GADWebViewController::resetLoadState() {
    if (!loadCompletion_) return;
    LoadCompletion completion = std::move(loadCompletion_);
    // A moved-from std::function is in an unspecified state, so it is set to null explicitly; the
    // test at the top of this method relies on that.
    loadCompletion_ = nullptr;
    completion(GADInternalErrorWithCode(22, "Load cancelled."));
}

void GADWebViewController::didFinishLoadCompletelyWithError(const std::optional<platform::Error>& error) {
    // Loads started with loadRequest store no completion, so for them this does nothing and the
    // outcome reaches the delegate alone.
    if (!loadCompletion_) return;
    LoadCompletion completion = std::move(loadCompletion_);
    // Cleared before the call, so a completion that starts another HTML load can store its own
    // handler here without losing it on return.
    loadCompletion_ = nullptr;
    completion(error);
}

// Runs the script in a later turn of the main queue, even when called on the main thread, so the
// caller's current work ends first and scripts start in the order they were passed in. An empty
// script is the exception: its completion gets internal error 4 before this method returns.
void GADWebViewController::asyncEvaluateJavaScriptFromString(std::string script, EvaluationCompletion completion) {
    if (script.empty()) {
        if (completion) completion(std::nullopt, GADInternalErrorWithCode(4));
        return;
    }
    std::weak_ptr<GADWebViewController> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->async([weakSelf, script = std::move(script), completion] {
        auto self = weakSelf.lock();
        // If the controller is gone by now, the script does not run and the completion is not
        // called, so callers must not count on an answer.
        if (!self) return;
        // The completion gets either a value or an error, the other being empty. It is copied into
        // the callback and so does not depend on the controller staying alive.
        self->webView_->evaluateJavaScript(script, [completion](platform::Result<platform::Value> result) {
            if (!completion) return;
            if (result) {
                completion(std::move(result).value(), std::nullopt);
            } else {
                completion(std::nullopt, result.error());
            }
        });
    });
}

// Messages from the page come in two kinds: a frame's load notice, and a URL string that is handed
// to the delegate as if the page had tried to navigate to it. Other names are ignored.
void GADWebViewController::didReceiveScriptMessage(const platform::WKScriptMessage& message) {
    auto delegate = delegate_.lock();
    if (message.name() == kGADIframeDidLoadHandlerName) {
        // The script also runs in the main frame, whose notice is skipped here because
        // webViewDidFinishNavigation reports that load. Each iframe that loads does report, so the
        // delegate can hear of several finishes for one page.
        if (!message.frameInfo().isMainFrame() && delegate) delegate->webViewControllerDidFinishLoad(*this);
        return;
    }
    if (message.name() != kGADRARUHandlerName) return;
    const std::string* text = message.body().asString();
    if (!text) {
        GADLogger::sharedInstance().logFeature("0", "error", "RARUs must be of type NSString. Invalid RARU : %@",
                                               message.body().toJSON());
        return;
    }
    std::optional<platform::URL> url = platform::URL::fromString(*text);
    if (!url) {
        GADLogger::sharedInstance().logFeature("0", "error", "Cannot create URL from RARU string. String: %@", *text);
        return;
    }
    platform::URLRequest request(*url);
    // The request carries the page's own URL as main document, so the delegate can see which page
    // it came from.
    request.setMainDocumentURL(webView_->URL());
    // The answer is ignored because no navigation is waiting for it; the call itself delivers the
    // message.
    if (delegate) delegate->webViewControllerShouldStartLoadWithRequest(*this, request, platform::WKNavigationType::Other);
}

void GADWebViewController::webViewDecidePolicyForNavigationAction(platform::WKWebView& webView,
                                                                  const platform::WKNavigationAction& action,
                                                                  DecisionHandler decisionHandler) {
    std::optional<std::string> userAgent = action.request().valueForHTTPHeaderField("User-Agent");
    const auto& network = GADNetwork::sharedInstance();
    // Only while neither the request nor the network object has a user agent is the page asked for
    // its own. The answer comes through a callback that uses just the shared network object, so it
    // does not need this controller and the decision below does not wait for it.
    if (userAgent.value_or("").empty() && !network->userAgentString()) {
        webView.evaluateJavaScript("navigator.userAgent", [](platform::Result<platform::Value> result) {
            if (result && result->isString()) GADNetwork::sharedInstance()->setUserAgentString(*result->asString());
        });
    }
    // A user agent on the request replaces the stored one at each navigation, so the latest one
    // seen is kept.
    if (userAgent && !userAgent->empty()) network->setUserAgentString(userAgent);
    bool allow = true;
    if (auto delegate = delegate_.lock()) {
        allow = delegate->webViewControllerShouldStartLoadWithRequest(*this, action.request(), action.navigationType());
    }
    // The handler is called exactly once on every path through here, as WebKit demands. With no
    // delegate left the navigation is allowed.
    decisionHandler(allow ? platform::WKNavigationActionPolicy::Allow : platform::WKNavigationActionPolicy::Cancel);
}

void GADWebViewController::webViewDidCommitNavigation(platform::WKWebView&,
                                                      const std::shared_ptr<platform::WKNavigation>&) {
    // The start is reported at commit, when content begins to arrive, not when the load is
    // requested. A load that fails earlier therefore gives the delegate a failure without a start.
    if (auto delegate = delegate_.lock()) delegate->webViewControllerDidStartLoad(*this);
}

void GADWebViewController::webViewDidFinishNavigation(platform::WKWebView& webView,
                                                      const std::shared_ptr<platform::WKNavigation>&) {
    auto self = shared_from_this();  // the handler or the delegate may drop their controller
    // The load's own completion runs before the delegate hears of the finish;
    // webViewDidFailNavigation keeps the same order.
    didFinishLoadCompletelyWithError(std::nullopt);
    if (auto delegate = delegate_.lock()) delegate->webViewControllerDidFinishLoad(*this);
    // The loaded page may have another size, so the layout has to ask for it again. The self
    // pointer above keeps the controller, and with it its web view, alive until here.
    webView.invalidateIntrinsicContentSize();
}

void GADWebViewController::webViewDidFailNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&,
                                                    const platform::Error& error) {
    // Held for the same reason as on success: the completion may release the controller, and the
    // delegate call below still uses it.
    auto self = shared_from_this();
    didFinishLoadCompletelyWithError(error);
    if (auto delegate = delegate_.lock()) delegate->webViewControllerDidFailLoadWithError(*this, error);
}

void GADWebViewController::webViewDidFailProvisionalNavigation(platform::WKWebView& webView,
                                                               const std::shared_ptr<platform::WKNavigation>& navigation,
                                                               const platform::Error& error) {
    // WebKit reports a failure before commit, such as a host that cannot be reached, through this
    // callback. It ends the load just as a later failure does.
    webViewDidFailNavigation(webView, navigation, error);
}

void GADWebViewController::webViewWebContentProcessDidTerminate(platform::WKWebView&) {
    if (auto delegate = delegate_.lock()) delegate->webViewControllerWebContentProcessDidTerminate(*this);
}

std::shared_ptr<platform::WKWebView> GADWebViewController::webViewCreateWebViewWithConfiguration(
    platform::WKWebView&, const platform::WKWebViewConfiguration&, const platform::WKNavigationAction& action) {
    // Reached when a page asks for a new window, as with a link whose target is _blank. The
    // request goes to the delegate, and the null result tells WebKit that no new web view is
    // opened.
    if (auto delegate = delegate_.lock()) delegate->webViewControllerOpenNewTabWithRequest(*this, action.request());
    return nullptr;
}

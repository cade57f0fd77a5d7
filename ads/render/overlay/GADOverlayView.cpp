/*
 * Shows a web page over a native ad and passes messages from it to the ad's script. Load, show and
 * hide actions are observed on the native ad context for the life of the view, while hide and
 * message actions are observed on the view itself and renewed with each web view. A load keeps its
 * parameters until the web view reports back; on success their "id" becomes the overlay's
 * identifier and the script is told, on failure both are dropped. Instances must come from make,
 * which sets up the parts that need a shared pointer to the view.
 */
#include "ads/render/overlay/GADOverlayView.h"

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADLayoutHelpers.h"
#include "ads/render/actions/GADActionNames.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/render/web/GADWebViewController.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIColor.h"

using platform::Value;

namespace {

constexpr const char* kLoadHtmlAction = "com.zivire.ad.action.received.loadHtml";
constexpr const char* kShowOverlayAction = "com.zivire.ad.action.received.showOverlay";
constexpr const char* kHideOverlayAction = "com.zivire.ad.action.received.hideOverlay";
constexpr const char* kHideValidatorOverlayAction = "com.zivire.ad.action.received.hideValidatorOverlay";
constexpr const char* kSendMessageToSdkAction = "com.zivire.ad.action.received.sendMessageToSdk";
constexpr const char* kSendMessageToNativeJsFunction = "sendMessageToNativeJs";

// The result refers into userInfo, or to a shared empty dictionary when there are no parameters,
// so it must not be kept longer than userInfo lives.
const Value::Dictionary& parametersOf(const Value::Dictionary& userInfo) {
    static const Value::Dictionary none;
    auto it = userInfo.find(kGADActionParametersKey);
    return it != userInfo.end() && it->second.isDictionary() ? *it->second.asDictionary() : none;
}

std::optional<std::string> textFor(const Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

}  // namespace

std::shared_ptr<GADOverlayView> GADOverlayView::make(std::shared_ptr<GADEventContext> context,
                                                     const std::shared_ptr<GADNativeAdContext>& nativeAdContext,
                                                     std::string messageType) {
    auto view = std::make_shared<GADOverlayView>(std::move(context), nativeAdContext, std::move(messageType));
    // The handler and the observers need a shared pointer to the view, which does not exist yet
    // inside the constructor.
    view->actionURLHandler_ = GADActionURLHandler::make(view);
    view->observeNativeAdContext();
    return view;
}

GADOverlayView::GADOverlayView(std::shared_ptr<GADEventContext> context,
                               const std::shared_ptr<GADNativeAdContext>& nativeAdContext, std::string messageType)
    : platform::UIView(platform::CGRectZero),
      nativeAdContext_(nativeAdContext),
      context_(std::move(context)),
      HTMLLoadedMessageType_(std::move(messageType)) {
    // The view stays hidden until a show action arrives; loading a page does not reveal it.
    setHidden(true);
}

GADOverlayView::~GADOverlayView() {
    // Observers first: nothing may reach a view being taken down.
    overlayViewObservers_.reset();
    nativeAdContextObservers_.reset();
}

void GADOverlayView::observeNativeAdContext() {
    auto nativeAdContext = nativeAdContext_.lock();
    // Without a native ad context there is no sender to observe, but a page can still be loaded by
    // request.
    if (!nativeAdContext) return;
    nativeAdContextObservers_ = std::make_unique<GADObserverCollection>();
    // The view owns the observer collection, so the callbacks hold the view weakly to avoid
    // keeping it alive through its own observers.
    std::weak_ptr<GADOverlayView> weak = std::static_pointer_cast<GADOverlayView>(sharedView());
    const auto& main = platform::OperationQueue::mainQueue();
    nativeAdContextObservers_->addObserverForName(kLoadHtmlAction, nativeAdContext, main, [weak](const GADNotification& note) {
        if (auto self = weak.lock()) self->handleLoadOverlayWebViewWithUserInfo(note.userInfo);
    });
    nativeAdContextObservers_->addObserverForName(kShowOverlayAction, nativeAdContext, main, [weak](const GADNotification&) {
        if (auto self = weak.lock()) self->handleShowOverlayView();
    });
    nativeAdContextObservers_->addObserverForName(kHideOverlayAction, nativeAdContext, main, [weak](const GADNotification&) {
        if (auto self = weak.lock()) self->handleHideOverlayView();
    });
}

void GADOverlayView::loadOverlayWebViewWithRequest(const platform::URLRequest& request, const Value::Dictionary& userInfo) {
    // A request load starts with a new web view each time, whereas an HTML load reuses the present
    // one.
    addOverlaySubview();
    // Kept for webViewControllerDidFinishLoad, which takes the "id" from it.
    loadOverlayUserInfo_ = parametersOf(userInfo);
    overlayWebViewController_->loadRequest(request);
}

void GADOverlayView::addOverlaySubview() {
    // Clearing the old web view and its observers first means there is never more than one of
    // each, and a hide action is not handled twice.
    removeOverlaySubview();
    const GADWebViewConfiguration configuration(GADSettings::sharedInstance()->dictionaryForKey("native_overlay_wv_config"));
    std::shared_ptr<GADOverlayView> self = std::static_pointer_cast<GADOverlayView>(sharedView());
    overlayWebViewController_ = GADWebViewController::make(platform::CGRectZero, context_, configuration,
                                                           std::weak_ptr<GADWebViewControllerDelegate>(self));
    const auto& webView = overlayWebViewController_->webView();
    webView->scrollView().setBounces(false);
    // Not opaque and with a clear background, so the ad below shows through wherever the page
    // paints nothing.
    webView->setOpaque(false);
    webView->setBackgroundColor(platform::UIColor::clear());
    webView->setHidden(false);
    webView->setAccessibilityIdentifier(kGADOverlayWebViewAccessibilityIdentifier);
    addSubview(webView);
    GADFillSuperview(webView);

    overlayViewObservers_ = std::make_unique<GADObserverCollection>();
    std::weak_ptr<GADOverlayView> weak = self;
    const auto& main = platform::OperationQueue::mainQueue();
    // These two actions are observed with the view itself as the sender, not the native ad
    // context, and both simply hide the overlay.
    for (const char* name : {kHideOverlayAction, kHideValidatorOverlayAction}) {
        overlayViewObservers_->addObserverForName(name, self, main, [weak](const GADNotification&) {
            if (auto view = weak.lock()) view->handleHideOverlayView();
        });
    }
    overlayViewObservers_->addObserverForName(kSendMessageToSdkAction, self, main, [weak](const GADNotification& note) {
        if (auto view = weak.lock()) view->handleSendMessageToNativeJSWithUserInfo(note.userInfo);
    });
}

void GADOverlayView::removeOverlaySubview() {
    // The observers go before the web view, so no action is handled while the page is being taken
    // down.
    overlayViewObservers_.reset();
    if (overlayWebViewController_ && overlayWebViewController_->webView()) {
        overlayWebViewController_->webView()->removeFromSuperview();
    }
    overlayWebViewController_.reset();
}

void GADOverlayView::handleLoadOverlayWebViewWithUserInfo(const Value::Dictionary& userInfo) {
    const Value::Dictionary& parameters = parametersOf(userInfo);
    // Action parameters arrive with lower-cased names: these are the page's "overlayHtml" and "baseUrl".
    const std::optional<std::string> html = textFor(parameters, "overlayhtml");
    // A base URL that is missing or not text becomes "about:blank"; one that is given but cannot
    // be parsed rejects the load. A rejected load leaves the current page and its identifier as
    // they were.
    const std::optional<platform::URL> baseURL = GADURLWithString(textFor(parameters, "baseurl").value_or("about:blank"));
    if (!html || !baseURL) {
        GADLogErrorEventWithFormat(context_, "Ignoring overlay view load. Missing or invalid argument. %@", parameters);
        return;
    }
    // The web view is created on the first load only, so a later HTML load replaces the page in
    // place and keeps the observers.
    if (!overlayWebViewController_) addOverlaySubview();
    overlayWebViewController_->loadHTMLString(*html, baseURL, nullptr);
    loadOverlayUserInfo_ = parameters;
}

void GADOverlayView::handleShowOverlayView() {
    // The notice goes out before the view changes, here and when hiding, so an observer called
    // during the post still sees the earlier state.
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADOverlayVisibleNotification, sharedView());
    setHidden(false);
}

void GADOverlayView::handleHideOverlayView() {
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADOverlayHiddenNotification, sharedView());
    setHidden(true);
}

void GADOverlayView::handleSendMessageToNativeJSWithUserInfo(const Value::Dictionary& userInfo) {
    Value::Dictionary parameters = parametersOf(userInfo);
    // An "id" sent by the page wins; the overlay's own is filled in only when there is none. With
    // the identifier "7", a message without an id goes out with id "7".
    if (parameters.find("id") == parameters.end() && overlayIdentifier_) parameters["id"] = Value(*overlayIdentifier_);
    sendToNativeAdContext(parameters);
}

void GADOverlayView::sendToNativeAdContext(const Value::Dictionary& parameters) {
    // The native ad context is held weakly, so the overlay does not keep it alive, and messages
    // are dropped once it is gone.
    if (auto nativeAdContext = nativeAdContext_.lock()) {
        nativeAdContext->asyncEvaluateFunction(kSendMessageToNativeJsFunction, parameters);
    }
}

void GADOverlayView::webViewControllerDidFinishLoad(GADWebViewController&) {
    // The pending parameters are used up by the first finish after a load. A further finish
    // without a new load finds none, so it clears the identifier and its message carries no "id".
    overlayIdentifier_ = loadOverlayUserInfo_ ? textFor(*loadOverlayUserInfo_, "id") : std::nullopt;
    loadOverlayUserInfo_.reset();
    Value::Dictionary message{{"messageType", Value(HTMLLoadedMessageType_)}};
    if (overlayIdentifier_) message["id"] = Value(*overlayIdentifier_);
    sendToNativeAdContext(message);
}

void GADOverlayView::webViewControllerDidFailLoadWithError(GADWebViewController&, const platform::Error& error) {
    webViewDidFailWithError(error);
}

void GADOverlayView::webViewControllerWebContentProcessDidTerminate(GADWebViewController&) {
    // A page that had already loaded can lose its process too; it is handled as a failed load, so
    // its identifier is forgotten.
    webViewDidFailWithError(GADInternalErrorWithCode(GADInternalErrorGeneral, "Web content process terminated."));
}

void GADOverlayView::webViewDidFailWithError(const platform::Error& error) {
    GADLogErrorEventWithFormat(context_, "Failed to load overlay view load. %@", error);
    // Both are cleared so that later messages do not carry the id of a page that is gone. The web
    // view itself stays, and the next HTML load uses it again.
    overlayIdentifier_.reset();
    loadOverlayUserInfo_.reset();
}

void GADOverlayView::webViewControllerOpenNewTabWithRequest(GADWebViewController&, const platform::URLRequest&) {
    // The request is only logged and then dropped; the current page stays.
    GADLogErrorEvent(context_, "Creating new web views from overlay views not supported.");
}

bool GADOverlayView::webViewControllerShouldStartLoadWithRequest(GADWebViewController&, const platform::URLRequest& request,
                                                                 platform::WKNavigationType) {
    const std::optional<platform::URL>& url = request.url();
    if (!url) return false;
    // URLs with this scheme are actions and not pages: the handler gets the request and the
    // navigation is refused, so the page stays loaded. The scheme is compared in lower case, so
    // "RARU" matches as well, and a URL without a scheme loads normally.
    if (url->scheme() && GADLowercasedASCII(*url->scheme()) == "raru") {
        actionURLHandler_->handleActionURLRequest(request);
        return false;
    }
    return true;
}

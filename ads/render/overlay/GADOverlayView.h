#pragma once
// A web overlay over a native ad. The native ad's script context (the message source of the
// native ad page) asks for it with actions ("loadHtml", "showOverlay", "hideOverlay"); the overlay page loads into a web view of its own
// that fills this view, and talks back to the native context with "sendMessageToSdk" actions,
// which reach it as "sendMessageToNativeJs" calls. The view starts hidden.
//
// Contract:
//  - Made, used and released on the main thread; every observation names the main queue and
//    holds the view weakly, and ends with the view.
//  - The view is the message source of its overlay page's "raru" messages.
//  - Shown and hidden by action only; each change posts "com.zivire.ad.overlay.visible" or
//    "com.zivire.ad.overlay.hidden" (object: the view), which measurement and native code watch.
//  - A failed load is logged and forgets the pending load; the native context is not told.

#include <memory>
#include <optional>
#include <string>

#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/render/web/GADWebViewControllerDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/kit/UIView.h"

class GADActionURLHandler;
class GADNativeAdContext;
class GADWebViewController;

inline constexpr const char* kGADOverlayVisibleNotification = "com.zivire.ad.overlay.visible";
inline constexpr const char* kGADOverlayHiddenNotification = "com.zivire.ad.overlay.hidden";
inline constexpr const char* kGADOverlayWebViewAccessibilityIdentifier = "overlayWebView";
inline constexpr const char* kGADOverlayHTMLLoadedMessageType = "htmlLoaded";

class GADOverlayView : public platform::UIView,
                       public GADEventContextSource,
                       public GADWebViewControllerDelegate {
public:
    static std::shared_ptr<GADOverlayView> make(std::shared_ptr<GADEventContext> context,
                                                const std::shared_ptr<GADNativeAdContext>& nativeAdContext,
                                                std::string messageType = kGADOverlayHTMLLoadedMessageType);
    GADOverlayView(std::shared_ptr<GADEventContext> context, const std::shared_ptr<GADNativeAdContext>& nativeAdContext,
                   std::string messageType);
    ~GADOverlayView() override;

    std::shared_ptr<GADEventContext> context() const override { return context_; }
    // Null while no overlay web view exists.
    const std::shared_ptr<GADWebViewController>& overlayWebViewController() const { return overlayWebViewController_; }
    const std::optional<std::string>& overlayIdentifier() const { return overlayIdentifier_; }

    // Makes a new overlay web view and loads `request`; `userInfo` . "parameters" is kept until
    // the page has loaded (its "id" names the overlay).
    void loadOverlayWebViewWithRequest(const platform::URLRequest& request, const platform::Value::Dictionary& userInfo);

    void webViewControllerDidStartLoad(GADWebViewController& controller) override {}
    void webViewControllerDidFinishLoad(GADWebViewController& controller) override;
    void webViewControllerDidFailLoadWithError(GADWebViewController& controller, const platform::Error& error) override;
    void webViewControllerWebContentProcessDidTerminate(GADWebViewController& controller) override;
    void webViewControllerOpenNewTabWithRequest(GADWebViewController& controller,
                                                const platform::URLRequest& request) override;
    bool webViewControllerShouldStartLoadWithRequest(GADWebViewController& controller,
                                                     const platform::URLRequest& request,
                                                     platform::WKNavigationType navigationType) override;

private:
    void observeNativeAdContext();
    void addOverlaySubview();
    void removeOverlaySubview();
    void handleLoadOverlayWebViewWithUserInfo(const platform::Value::Dictionary& userInfo);
    void handleShowOverlayView();
    void handleHideOverlayView();
    void handleSendMessageToNativeJSWithUserInfo(const platform::Value::Dictionary& userInfo);
    void webViewDidFailWithError(const platform::Error& error);
    void sendToNativeAdContext(const platform::Value::Dictionary& parameters);

    std::weak_ptr<GADNativeAdContext> nativeAdContext_;
    std::unique_ptr<GADObserverCollection> nativeAdContextObservers_;
    std::unique_ptr<GADObserverCollection> overlayViewObservers_;
    std::shared_ptr<GADWebViewController> overlayWebViewController_;
    std::optional<platform::Value::Dictionary> loadOverlayUserInfo_;
    std::optional<std::string> overlayIdentifier_;
    std::shared_ptr<GADEventContext> context_;
    std::shared_ptr<GADActionURLHandler> actionURLHandler_;
    std::string HTMLLoadedMessageType_;
};

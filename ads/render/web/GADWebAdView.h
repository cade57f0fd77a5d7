#pragma once
// The view that shows an HTML creative. It owns the creative's web view (through its controller)
// and the creative's action handler, and it is the creative's message source: every action the
// creative sends is posted with this view as object. It decides which navigations are allowed,
// which are clicks or actions, holds the SDK's events back until the page has loaded, tells the
// creative when it is shown or hidden, and keeps the page alive in the hidden placeholder while
// the view is in no window.
//
// Contract:
//  - Made, used and released on the main thread; always through make().
//  - A load's completion handler is called once: with nothing when the page has loaded, with a
//    public error 2 when it failed (a cancelled navigation, -999, is ignored unless
//    use_cancelled_url_error is on), with internal error 22 when the page's process ended. A new
//    load drops the events still queued for the previous page.
//  - SDK events dispatched before the page has loaded are queued (at most wv_max_queued_scripts;
//    later ones are dropped with an error event) and run in dispatch order once it has; later
//    events run at once, still in dispatch order.
//  - A navigation counts as a click only after a touch and more than force_web_view_load seconds
//    (on the platform clock) after the load completed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "ads/render/views/GADView.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/render/web/GADWebViewConfiguration.h"
#include "ads/render/web/GADWebViewControllerDelegate.h"
#include "platform/ui/kit/UIGestureRecognizer.h"

class GADActionURLHandler;
class GADGestureRecognizer;
class GADTestLabel;
class GADWebViewController;
namespace platform {
class OperationQueue;
}

inline constexpr const char* kGADAdViewTerminateNotification = "com.zivire.ad-view.terminate.did";
inline constexpr const char* kGADAdAttachedFormatNotification = "com.zivire.ad.attached-format.did";
inline constexpr const char* kGADAdVisibilityChangedEvent = "onAdVisibilityChanged";

// The script that tells a page its orientation and fires its "orientationchange" event, for the
// interface orientations 1 to 4; none for any other.
std::optional<std::string> GADOrientationScriptForInterfaceOrientation(long interfaceOrientation);

class GADWebAdView : public GADView,
                     public GADJavascriptEvaluating,
                     public GADWebViewControllerDelegate,
                     public platform::UIGestureRecognizerDelegate {
public:
    using LoadCompletion = std::function<void(std::optional<platform::Error> error)>;

    static std::shared_ptr<GADWebAdView> make(platform::CGRect frame, const GADWebViewConfiguration& configuration,
                                              std::shared_ptr<GADEventContext> context);
    static std::shared_ptr<GADWebAdView> make(platform::CGRect frame, std::shared_ptr<GADEventContext> context);
    GADWebAdView(platform::CGRect frame, const GADWebViewConfiguration& configuration,
                 std::shared_ptr<GADEventContext> context);
    ~GADWebAdView() override;

    void loadHTMLString(const std::string& html, const std::optional<platform::URL>& baseURL,
                        LoadCompletion completion);
    void loadURL(const platform::URL& url, LoadCompletion completion);
    // Null stores a handler that does nothing, so that a load without one still completes.
    void setLoadCompletionHandler(LoadCompletion completion);
    void loadCompletedWithError(const std::optional<platform::Error>& error);

    // GADJavascriptEvaluating.
    void evaluateScript(const std::string& script, GADScriptCompletion completion = nullptr) override;
    void asyncEvaluateFunction(const std::string& name,
                               const std::optional<platform::Value::Dictionary>& parameters) override;
    void dispatchSDKEvent(const std::string& name,
                          const std::optional<platform::Value::Dictionary>& parameters) override;
    // Several SDK events that belong to one change, in one script evaluation and in this order:
    // the page has taken all of them in before anything it defers to its next microtask runs.
    // One creative handler that throws stops none of the others.
    struct SDKEvent {
        std::string name;
        std::optional<platform::Value::Dictionary> parameters;
    };
    void dispatchSDKEvents(const std::vector<SDKEvent>& events);

    // Holds the creative's buffered actions until "com.zivire.ad.attached-format.did" from the ad.
    void bufferNotificationsUntilAdAvailableToDelegate(const std::shared_ptr<platform::Object>& ad);
    void visibilityChanged(bool visible);
    bool isNavigationValidClick(platform::WKNavigationType navigationType) const;

    void positionTestAdLabel();
    bool shouldRenderTestAdLabel() const { return shouldRenderTestAdLabel_; }
    void setShouldRenderTestAdLabel(bool render) { shouldRenderTestAdLabel_ = render; }
    const std::optional<std::string>& testAdLabelText() const { return testAdLabelText_; }
    void setTestAdLabelText(std::optional<std::string> text) { testAdLabelText_ = std::move(text); }
    const std::shared_ptr<GADTestLabel>& testAdLabel() const { return testAdLabel_; }

    const std::shared_ptr<GADWebViewController>& webViewController() const { return webViewController_; }
    const GADWebViewConfiguration& configuration() const { return configuration_; }
    const std::shared_ptr<GADActionURLHandler>& actionURLHandler() const { return actionURLHandler_; }
    double loadCompletedTimestamp() const { return loadCompletedTimestamp_; }
    bool touched() const { return touched_; }

    // Views.
    void willMoveToWindow(platform::UIWindow* newWindow) override;
    void layoutSubviews() override;
    platform::CGSize intrinsicContentSize() const override;

    // UIGestureRecognizerDelegate.
    bool gestureRecognizerShouldReceiveTouch(platform::UIGestureRecognizer& recognizer,
                                             const platform::UITouch& touch) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(platform::UIGestureRecognizer& recognizer,
                                                        platform::UIGestureRecognizer& other) override;

    // GADWebViewControllerDelegate.
    void webViewControllerDidStartLoad(GADWebViewController& controller) override;
    void webViewControllerDidFinishLoad(GADWebViewController& controller) override;
    void webViewControllerDidFailLoadWithError(GADWebViewController& controller, const platform::Error& error) override;
    void webViewControllerWebContentProcessDidTerminate(GADWebViewController& controller) override;
    void webViewControllerOpenNewTabWithRequest(GADWebViewController& controller,
                                                const platform::URLRequest& request) override;
    bool webViewControllerShouldStartLoadWithRequest(GADWebViewController& controller,
                                                     const platform::URLRequest& request,
                                                     platform::WKNavigationType navigationType) override;

private:
    void setUp();
    void startLoad(LoadCompletion completion);
    void setMediaPlaybackSuspended(bool suspended);
    std::shared_ptr<GADWebAdView> sharedWebAdView();

    LoadCompletion loadCompletionHandler_;
    double loadCompletedTimestamp_ = 0;
    std::shared_ptr<platform::OperationQueue> eventQueue_;
    bool touched_ = false;
    std::shared_ptr<GADActionURLHandler> actionURLHandler_;
    GADObserverCollection bufferObservers_;
    std::shared_ptr<GADTestLabel> testAdLabel_;
    bool placeholderViewEnabled_ = false;
    bool shouldRenderTestAdLabel_ = false;
    std::shared_ptr<GADWebViewController> webViewController_;
    std::optional<std::string> testAdLabelText_;
    GADWebViewConfiguration configuration_;
    std::shared_ptr<GADGestureRecognizer> gestureRecognizer_;
};

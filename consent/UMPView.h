#pragma once
// The view that hosts a consent form page. The page talks to it by navigating to "consent://"
// URLs (load complete, dismiss, write or clear user-defaults keys, open a link, ask for tracking
// permission, …), which are cancelled and handled here; it talks to the page by running small
// scripts that call the page's "UMP_" functions.
//
// While the form loads, its web view waits in the shared main-window view (loaded but hidden);
// when this view enters a window the web view moves in, and when it leaves it moves back.
//
// Contract:
//  - Main thread only; page actions, the 60 s load time-out (on Clock) and every script run are
//    main-queue work.
//  - The load completion is called once: by the first of the page's "load_complete", a failed
//    navigation and the time-out (error 8); later ones are dropped.
//  - The dismiss completion is called at most once per dismissal and cleared.
//  - When the page's web process ends, the form is loaded again once (and, when shown, told
//    again that it is shown); a second end finishes the flow with error 5: the pending load
//    completion or, once shown, the dismiss completion gets it, and a form not yet shown keeps
//    it for its presentation (pageEndedError). The consent kept from earlier stays as it was.
//  - Timers and observers hold this view weakly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIView.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKWebView.h"

class UMPWebViewHost;
struct UMPPageAction;

inline constexpr double UMPFormLoadTimeout = 60;

// Reasons sent with "UMP_setTransparencyAuthorizationStatus".
enum class UMPAuthorizationUpdateReason : int64_t { Presentation = 1, Foreground = 2, PageRequest = 3 };

class UMPView : public platform::UIView, public platform::WKNavigationDelegate {
public:
    using ErrorHandler = std::function<void(std::optional<platform::Error>)>;

    // Use make(): the web view needs this view's shared pointer as its delegate.
    explicit UMPView(platform::CGRect frame);
    static std::shared_ptr<UMPView> make(platform::CGRect frame);
    ~UMPView() override;

    const std::shared_ptr<platform::WKWebView>& webView() const;
    const std::shared_ptr<UMPWebViewHost>& webViewHost() const { return host_; }

    void loadHTMLForm(const std::string& html, const std::optional<platform::URL>& baseURL, ErrorHandler completion);
    void loadCompletedWithError(std::optional<platform::Error> error);
    void notifyFormPresented();
    void dismissWithStatusString(const std::optional<std::string>& status);
    // The error a page status stands for (none for a success status); records the consent
    // status when the text is a consent decision.
    std::optional<platform::Error> formStatusForStatusString(const std::optional<std::string>& status);
    void showBrowser(const platform::URL& url);
    void configureAppAssets();
    void registerForegroundObservers();
    void updateAuthorizationStatusWithReason(UMPAuthorizationUpdateReason reason);
    void requestIDFAConsent();
    void updateFormState();

    const ErrorHandler& dismissCompletion() const { return dismissCompletion_; }
    void setDismissCompletion(ErrorHandler completion) { dismissCompletion_ = std::move(completion); }

    // UIView.
    void layoutSubviews() override;
    void willMoveToWindow(platform::UIWindow* newWindow) override;

    // WKNavigationDelegate.
    void webViewDecidePolicyForNavigationAction(platform::WKWebView& webView, const platform::WKNavigationAction& action,
                                                DecisionHandler decisionHandler) override;
    void webViewDidFailNavigation(platform::WKWebView& webView, const std::shared_ptr<platform::WKNavigation>& navigation,
                                  const platform::Error& error) override;
    void webViewDidFailProvisionalNavigation(platform::WKWebView& webView,
                                             const std::shared_ptr<platform::WKNavigation>& navigation,
                                             const platform::Error& error) override;
    void webViewWebContentProcessDidTerminate(platform::WKWebView& webView) override;

    // The error that ended the page for good, once its web process ended twice.
    const std::optional<platform::Error>& pageEndedError() const { return pageEndedError_; }

private:
    void handlePageAction(const UMPPageAction& action);
    void finishDismissal(std::optional<platform::Error> error);
    // Runs "setTimeout(function(){name(json);}, 1);" (or without argument) in the page.
    void runPageFunction(const std::string& name, const std::optional<std::string>& argumentJSON);
    std::weak_ptr<UMPView> weakSelf();

    std::shared_ptr<UMPWebViewHost> host_;
    ErrorHandler loadCompletionHandler_;
    std::optional<std::vector<platform::NotificationCenter::ObserverToken>> foregroundObservers_;
    ErrorHandler dismissCompletion_;
    // What the form was loaded from, to load it again when its web process ends.
    std::string formHTML_;
    std::optional<platform::URL> formBaseURL_;
    int webProcessEnds_ = 0;
    bool presented_ = false;
    std::optional<platform::Error> pageEndedError_;
};

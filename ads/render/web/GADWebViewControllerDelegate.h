#pragma once
// What a web view controller reports to its owner. The controller decides no policy itself: every
// navigation, every creative message and every new-window request comes here. Called on the main
// thread.

#include "platform/foundation/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/web/WKNavigationAction.h"

class GADWebViewController;

class GADWebViewControllerDelegate {
public:
    virtual ~GADWebViewControllerDelegate() = default;
    virtual void webViewControllerDidStartLoad(GADWebViewController& controller) = 0;
    virtual void webViewControllerDidFinishLoad(GADWebViewController& controller) = 0;
    virtual void webViewControllerDidFailLoadWithError(GADWebViewController& controller,
                                                       const platform::Error& error) = 0;
    virtual void webViewControllerWebContentProcessDidTerminate(GADWebViewController& controller) = 0;
    virtual void webViewControllerOpenNewTabWithRequest(GADWebViewController& controller,
                                                        const platform::URLRequest& request) = 0;
    // True lets the navigation go on. Creative messages come here too, with the type Other, and
    // the answer is then ignored.
    virtual bool webViewControllerShouldStartLoadWithRequest(GADWebViewController& controller,
                                                             const platform::URLRequest& request,
                                                             platform::WKNavigationType navigationType) = 0;
};

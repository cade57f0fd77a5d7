#pragma once
// The test network's creative shown in a web view of its own: it reports when the page has
// loaded (or failed) and when the person taps it or its close control. The page's taps arrive as
// navigations to "testnetwork-action://click" and "testnetwork-action://close", which never load.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/util/Geometry.h"
#include "platform/web/WKNavigationDelegate.h"

namespace platform {
class WKWebView;
}

namespace testnetwork {

class AdPage : public platform::WKNavigationDelegate, public std::enable_shared_from_this<AdPage> {
public:
    struct Handlers {
        std::function<void(std::optional<platform::Error>)> loaded;
        std::function<void()> clicked;
        std::function<void()> closed;
    };

    // Loads the creative's HTML with the tap script; `closable` adds a close control.
    static std::shared_ptr<AdPage> load(platform::CGRect frame, const std::string& html, bool closable, Handlers handlers);

    const std::shared_ptr<platform::WKWebView>& webView() const { return webView_; }

    void webViewDecidePolicyForNavigationAction(platform::WKWebView& webView, const platform::WKNavigationAction& action,
                                                DecisionHandler decisionHandler) override;
    void webViewDidFinishNavigation(platform::WKWebView& webView,
                                    const std::shared_ptr<platform::WKNavigation>& navigation) override;
    void webViewDidFailNavigation(platform::WKWebView& webView, const std::shared_ptr<platform::WKNavigation>& navigation,
                                  const platform::Error& error) override;
    void webViewDidFailProvisionalNavigation(platform::WKWebView& webView,
                                             const std::shared_ptr<platform::WKNavigation>& navigation,
                                             const platform::Error& error) override;

private:
    void finishLoad(std::optional<platform::Error> error);

    std::shared_ptr<platform::WKWebView> webView_;
    Handlers handlers_;
};

// The HTML the page loads: the creative, a script that turns taps into actions and, when
// closable, a close control.
std::string adPageHTML(const std::string& creativeHTML, bool closable);

}  // namespace testnetwork

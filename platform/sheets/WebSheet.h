#pragma once
// What the sheets that show a web page share: a root view with a bar of titled buttons across
// the top and the web view filling the rest, and a navigation delegate that reports each load's
// end (finished, or failed with its error) to a callback. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/ui/kit/UIView.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKWebView.h"

namespace platform {

struct WebSheetButton {
    std::string title;  // also the button's accessibility identifier
    std::function<void()> action;
};

inline constexpr double kWebSheetBarHeight = 44;

// The sheet's root view, sized to the main screen. The buttons are laid out from the left in
// the given order; the web view is resized to the space below the bar.
std::shared_ptr<UIView> makeWebSheetView(const std::shared_ptr<WKWebView>& webView,
                                         const std::vector<WebSheetButton>& buttons);

class WebLoadObserver : public WKNavigationDelegate {
public:
    // nullopt: the main frame finished loading; else the error it failed with.
    using Handler = std::function<void(const std::optional<Error>& error)>;
    explicit WebLoadObserver(Handler handler) : handler_(std::move(handler)) {}

    void webViewDidFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override;
    void webViewDidFailNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&, const Error& error) override;
    void webViewDidFailProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&,
                                             const Error& error) override;
    void webViewWebContentProcessDidTerminate(WKWebView&) override;

private:
    Handler handler_;
};

}  // namespace platform

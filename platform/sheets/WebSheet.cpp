/*
 * Builds the view of a sheet that shows a web page, and turns the web view's navigation callbacks
 * into calls of one handler. makeWebSheetView lays fixed-width buttons along a bar and puts the
 * caller's web view under it. WebLoadObserver is independent of that view: success and failure
 * reach the same handler, told apart by whether an error is present.
 */
#include "platform/sheets/WebSheet.h"

#include "platform/ui/kit/UIColor.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/web/WKError.h"

namespace platform {

namespace {
constexpr double kButtonWidth = 88;
constexpr double kButtonMargin = 8;
}  // namespace

std::shared_ptr<UIView> makeWebSheetView(const std::shared_ptr<WKWebView>& webView,
                                         const std::vector<WebSheetButton>& buttons) {
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto root = std::make_shared<UIView>(screen);
    root->setBackgroundColor(UIColor::white());
    // Each button starts 96 points after the one before it, so x runs 8, 104, 200.
    double x = kButtonMargin;
    for (const auto& spec : buttons) {
        auto button = std::make_shared<UIButton>(UIButtonType::System,
                                                 CGRectMake(x, 0, kButtonWidth, kWebSheetBarHeight));
        button->setTitle(spec.title, UIControlStateNormal);
        button->setAccessibilityIdentifier(spec.title);
        // The closure holds its own copy because the buttons vector is only borrowed for this
        // call.
        auto action = spec.action;
        button->addAction(UIControlEventTouchUpInside, [action](UIControl&) {
            if (action) action();
        });
        root->addSubview(button);
        x += kButtonWidth + kButtonMargin;
    }
    webView->setFrame(CGRectMake(0, kWebSheetBarHeight, screen.size.width, screen.size.height - kWebSheetBarHeight));
    root->addSubview(webView);
    return root;
}

void WebLoadObserver::webViewDidFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) {
    if (handler_) handler_(std::nullopt);
}

void WebLoadObserver::webViewDidFailNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&, const Error& error) {
    if (handler_) handler_(error);
}

void WebLoadObserver::webViewDidFailProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&,
                                                          const Error& error) {
    if (handler_) handler_(error);
}

// The process can also end after a page has loaded, so the handler may get an error after an
// earlier nullopt.
void WebLoadObserver::webViewWebContentProcessDidTerminate(WKWebView&) {
    if (handler_) handler_(makeWKError(WKErrorCode::WebContentProcessTerminated, "The web content process ended."));
}

}  // namespace platform

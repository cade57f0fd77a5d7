#pragma once
// A view that carries a web view through the view tree. The web view lives in a window of its
// own; this view keeps that window's frame on the view's place in its window (in window
// coordinates) and marks the web view hidden while the view is out of a window or effectively
// invisible, so the page keeps running wherever the view is moved.
// Main thread only.

#include <memory>

#include "platform/ui/kit/UIView.h"
#include "platform/web/WKWebView.h"

class UMPWebViewHost : public platform::UIView {
public:
    explicit UMPWebViewHost(platform::CGRect frame);
    const std::shared_ptr<platform::WKWebView>& webView() const { return webView_; }

    void geometryDidChange() override;
    void hiddenDidChange() override;
    void didMoveToWindow() override;
    // Places the web view again (after an ancestor moved or changed).
    void syncWebView();

private:
    std::shared_ptr<platform::WKWebView> webView_;
};

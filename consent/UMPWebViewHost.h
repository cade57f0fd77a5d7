#pragma once
// A view that carries a web view through the view tree: the web view is its subview and fills
// it. A web view's page is visible exactly while the web view is in a window and not hidden
// itself; this view also marks it hidden while the view is effectively invisible (an ancestor
// hidden or almost transparent, as the forms' hidden home is), so the page learns it is shown
// only when the form is.
// Main thread only.

#include <memory>

#include "platform/ui/kit/UIView.h"
#include "platform/web/WKWebView.h"

class UMPWebViewHost : public platform::UIView {
public:
    // Use make(): the web view becomes a subview once the host is shared.
    explicit UMPWebViewHost(platform::CGRect frame);
    static std::shared_ptr<UMPWebViewHost> make(platform::CGRect frame);
    const std::shared_ptr<platform::WKWebView>& webView() const { return webView_; }

    void geometryDidChange() override;
    void hiddenDidChange() override;
    void didMoveToWindow() override;
    // Sizes and shows or hides the web view again (after an ancestor moved or changed).
    void syncWebView();

private:
    std::shared_ptr<platform::WKWebView> webView_;
};

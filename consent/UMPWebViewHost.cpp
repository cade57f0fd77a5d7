/*
 * Carries a web view as a child and keeps its size and hidden flag in step with the host's place
 * in the view tree. The view callbacks lead to syncWebView(), which works both out afresh and so
 * can be repeated at will.
 */
#include "consent/UMPWebViewHost.h"

#include "platform/ui/kit/UIWindow.h"

UMPWebViewHost::UMPWebViewHost(platform::CGRect frame)
    : UIView(frame), webView_(platform::WKWebView::make(frame)) {
    setBackgroundColor(platform::UIColor::clear());
    // The form draws its own backdrop over the application.
    webView_->setBackgroundColor(platform::UIColor::clear());
    webView_->setOpaque(false);
    webView_->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth | platform::UIViewAutoresizingFlexibleHeight);
    webView_->scrollView().setBounces(false);
    webView_->scrollView().setContentInsetAdjustmentBehavior(platform::UIScrollViewContentInsetAdjustmentBehavior::Never);
}

std::shared_ptr<UMPWebViewHost> UMPWebViewHost::make(platform::CGRect frame) {
    auto host = std::make_shared<UMPWebViewHost>(frame);
    host->addSubview(host->webView_);
    host->syncWebView();
    return host;
}

void UMPWebViewHost::geometryDidChange() { syncWebView(); }
void UMPWebViewHost::hiddenDidChange() { syncWebView(); }
void UMPWebViewHost::didMoveToWindow() { syncWebView(); }

void UMPWebViewHost::syncWebView() {
    bool visible = window() != nullptr;
    // Starts at the host itself and climbs until something hides it. Alpha is tested per view, not
    // multiplied: two ancestors at 0.1 still count as visible although together they show only
    // 0.01.
    for (const UIView* view = this; visible && view; view = view->superview().get()) {
        if (view->isHidden() || view->alpha() < 0.02) visible = false;
    }
    if (!platform::CGRectEqualToRect(webView_->frame(), bounds())) webView_->setFrame(bounds());
    webView_->setHidden(!visible);
}

#include "consent/UMPWebViewHost.h"

#include "platform/ui/kit/UIWindow.h"

UMPWebViewHost::UMPWebViewHost(platform::CGRect frame)
    : UIView(frame), webView_(platform::WKWebView::make(frame)) {
    setBackgroundColor(platform::UIColor::clear());
    // The form draws its own backdrop over the application.
    webView_->setBackgroundColor(platform::UIColor::clear());
    webView_->setOpaque(false);
    webView_->scrollView().setBounces(false);
    webView_->scrollView().setContentInsetAdjustmentBehavior(platform::UIScrollViewContentInsetAdjustmentBehavior::Never);
}

void UMPWebViewHost::geometryDidChange() { syncWebView(); }
void UMPWebViewHost::hiddenDidChange() { syncWebView(); }
void UMPWebViewHost::didMoveToWindow() { syncWebView(); }

void UMPWebViewHost::syncWebView() {
    auto window = this->window();
    bool visible = window != nullptr;
    for (const UIView* view = this; visible && view; view = view->superview().get()) {
        if (view->isHidden() || view->alpha() < 0.02) visible = false;
    }
    if (window) webView_->setFrame(convertRectToView(bounds(), nullptr));
    webView_->setHidden(!visible);
}

// The web view as a page of text for the terminal screen.
#include <webkit2/webkit2.h>

#include "platform/ui/kit/UIWindow.h"
#include "platform/web/WKWebView.h"
#include "platform/web/gtk/PageChannel.h"
#include "platform/web/gtk/PageTextChannel.h"

namespace platform {

const PageText& WKWebView::pageText() const {
    if (!text_) {
        WebKitWebView* view = page_->view();
        // A key at the terminal is a person's press on the page: it goes through the window's
        // touches, as a press in the desktop window does.
        std::weak_ptr<const UIView> weak = sharedView();
        auto press = [weak](double x, double y) {
            auto me = weak.lock();
            auto window = me ? me->window() : nullptr;
            if (!window) return;
            const CGPoint origin = me->bounds().origin;
            window->tap(me->convertPointToView(CGPointMake(x + origin.x, y + origin.y), nullptr));
        };
        text_ = web::PageTextChannel::make(view, webkit_web_view_get_user_content_manager(view), press);
    }
    return text_->text();
}

void WKWebView::activatePageControl(int control) {
    if (text_) text_->activate(control);
}

}  // namespace platform

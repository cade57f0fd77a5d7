// The web view as a page of text for the terminal screen.
#include <webkit2/webkit2.h>

#include "platform/web/WKWebView.h"
#include "platform/web/gtk/PageChannel.h"
#include "platform/web/gtk/PageTextChannel.h"

namespace platform {

const PageText& WKWebView::pageText() const {
    if (!text_) {
        WebKitWebView* view = page_->view();
        text_ = web::PageTextChannel::make(view, webkit_web_view_get_user_content_manager(view));
    }
    return text_->text();
}

void WKWebView::activatePageControl(int control) {
    if (text_) text_->activate(control);
}

}  // namespace platform

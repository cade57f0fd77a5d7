#pragma once
// The web view's line to its page's text, for a screen that shows pages as text (the terminal):
// a script in a private world that reads what the page shows and reports it, and that finds a
// control for a key, which is then pressed as a person would. Internal to the web library.
//
// In the page: the visible text nodes in document order (elements not rendered, hidden or
// invisible left out, as are scripts, styles, frames and form fields that take typing), blocks
// and line breaks as boundaries, and the buttons, links with an address and inputs of type
// button, submit, reset and checkbox that are enabled, as numbered controls (see PageText.h).
// A mutation observer and the page's change, input, resize and load events schedule a report at
// most every 100 ms; a report equal to the last one is not sent. It starts in the document that
// is there when the channel is made and in every document of the main frame after it.
//
// Activating a control scrolls it into view and hands the middle of its first box (in the page's
// viewport) to the channel's press, which puts a person's press there: a touch through the web
// view's window, which reaches the page as the primary button pressed and released, so the page's
// own handlers run and a link navigates as a click does (through the navigation delegate, a user
// gesture).
//
// A page whose web process has ended shows nothing, until a later load brings a page again.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/terminal/PageText.h"

namespace platform::web {

class PageTextChannel : public std::enable_shared_from_this<PageTextChannel> {
public:
    // A press and release at a point of the page's viewport.
    using Press = std::function<void(double x, double y)>;
    // `view` and `manager` must outlive the channel.
    static std::shared_ptr<PageTextChannel> make(WebKitWebView* view, WebKitUserContentManager* manager, Press press);
    ~PageTextChannel();
    PageTextChannel(const PageTextChannel&) = delete;
    PageTextChannel& operator=(const PageTextChannel&) = delete;

    const PageText& text() const { return text_; }
    void activate(int control);

private:
    PageTextChannel(WebKitWebView* view, WebKitUserContentManager* manager, Press press);
    void install();
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data);
    static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);

    WebKitWebView* view_;
    WebKitUserContentManager* manager_;
    Press press_;
    std::string handlerName_;
    PageText text_;
};

}  // namespace platform::web

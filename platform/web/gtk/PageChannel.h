#pragma once
// The web view's own line into its page, apart from anything the page or the application's
// scripts can see: a script in a private world, put into every document of the main frame as it
// commits and again when it has loaded, that reports the document's scroll size and offset and
// carries out scrolling, the scroll lock and the suspension of media. Internal to the web library.
//
// What it does in the page:
//  - Reports {w, h, x, y} (the scrolling element's scroll size, the window's scroll offset) at
//    once, on scroll, on resize and when the document's size changes; the scroll view takes them.
//  - While scrolling is disabled, wheel, touch-move and scrolling keys are refused (default
//    prevented); scrolling from here still works, as a scroll view's offset can still be set.
//  - While media is suspended, every audio and video element of the document that plays is
//    paused at once (capture of "play" on the document); resuming plays again those that the
//    suspension paused and are still in the document. Elements never put into the document are
//    out of its reach.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/kit/UIScrollView.h"

namespace platform::web {

class PageChannel;

// The web view's scroll view: its offset and scroll lock go to the page, the page's reports come
// back into it.
class PageScrollView : public UIScrollView {
public:
    explicit PageScrollView(PageChannel& channel) : channel_(&channel) {}
    void setContentSize(CGSize) override {}  // the document decides
    void setContentOffset(CGPoint offset) override;
    void setScrollEnabled(bool enabled) override;
    void pageDidReport(CGSize size, CGPoint offset) {
        contentSizeDidChange(size);
        contentOffsetDidChange(offset);
    }
    void detach() { channel_ = nullptr; }

private:
    PageChannel* channel_;
};

class PageChannel : public std::enable_shared_from_this<PageChannel> {
public:
    // `view` and `manager` must outlive the channel.
    static std::shared_ptr<PageChannel> make(WebKitWebView* view, WebKitUserContentManager* manager);
    ~PageChannel();
    PageChannel(const PageChannel&) = delete;
    PageChannel& operator=(const PageChannel&) = delete;

    UIScrollView& scrollView() { return *scrollView_; }
    WebKitWebView* view() const { return view_; }

    void scrollTo(CGPoint offset);
    void setScrollLocked(bool locked);
    // `done` runs on the main loop once the page has applied it (or could not).
    void setMediaSuspended(bool suspended, std::function<void()> done);

private:
    PageChannel(WebKitWebView* view, WebKitUserContentManager* manager);
    // Runs `body` (statements using `page`, the page object, made first when missing) in the
    // private world; `done` (optional) once it ran.
    void run(const std::string& body, std::function<void()> done = nullptr);
    void install();
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data);
    static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);

    WebKitWebView* view_;
    WebKitUserContentManager* manager_;
    std::string handlerName_;
    std::shared_ptr<PageScrollView> scrollView_;
    bool mediaSuspended_ = false;
    bool scrollLocked_ = false;
};

}  // namespace platform::web

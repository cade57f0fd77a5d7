#pragma once
// A web view on the real engine: a page with a DOM, layout, timers and network. It is a view of
// the view tree; behind it the engine draws into a window of its own (offscreen) that follows
// the view, so that innerWidth, innerHeight, resize events and the page's visibility are real.
//
// Contract:
//  - Made and used on the main thread only (GTK is initialised on first use; without an X
//    display the process stops with a message saying so).
//  - Every callback (delegates, message handlers, script completions, observation) arrives on
//    the main thread, from the main run loop, never from inside the call that started the work.
//  - A script completion is called exactly once, also when the web view is released before the
//    script ends: then with error 3, without waiting for the engine, in the order of the calls.
//  - Observable keys (Object): "URL" (string or null), "title" (string), "loading" (bool),
//    "estimatedProgress" (double 0…1), "canGoBack" and "canGoForward" (bool), and the view's own
//    ("frame", "hidden", …).
//  - HTTPS certificates that the engine rejects are checked against the development certificate
//    authorities the main bundle lists under "DevelopmentTrustedCertificates" (full chain and
//    host name); only a certificate that passes is allowed, for its host, and the load retried.
//  - Geometry and visibility follow the tree: the page's viewport is the view's bounds size
//    (frame, bounds and transform changes resize it at once, in or out of a window); the page
//    is visible (document.visibilityState "visible", the offscreen window mapped) exactly while
//    the view is in a window and not hidden itself. Out of a window, or hidden, the page keeps
//    running and keeps its layout, but is hidden to itself, as on the phone: the engine then
//    throttles its repeating timers and pauses animation frames. Hidden ancestors and the
//    window's own visibility are not followed (no hook tells a view of them).
//  - In a window that a desktop window shows, the engine's widget leaves the offscreen window
//    for the desktop window, which places it where its view is drawn (see EmbeddedWidget.h):
//    the page then draws itself there and takes the mouse and keys itself. It comes back
//    offscreen when the view leaves the window or the desktop window lets go of it.
//  - The background colour is what the engine shows where the page draws none: a colour that is
//    not fully opaque makes the page's background transparent; no colour is the engine's white.
//  - The scroll view follows the main frame's document: its contentSize is the document's scroll
//    size and its contentOffset the page's scroll position, both reported by the page as they
//    change (so they arrive on the main loop, after a load or a scroll); setting the offset
//    scrolls the page, and a scroll view that is not scrollEnabled refuses the user's wheel,
//    touch-move and scrolling keys. A hidden page reports only when a document commits and
//    loads and when the offset is set: its scroll and resize events wait for rendering updates,
//    which a hidden page does not get. The other settings are kept only (see UIScrollView.h).
//  - Cookies, storage and caches are the configuration's website data store's.
//  - As a TerminalPage it reports what the page shows as text, with its controls (see
//    gtk/PageTextChannel.h). The page reports only once something has read its text: pages no
//    text screen shows do no work for it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/terminal/TerminalPage.h"
#include "platform/util/Geometry.h"
#include "platform/web/WKContentWorld.h"
#include "platform/web/WKFrameInfo.h"
#include "platform/web/WKNavigation.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKUIDelegate.h"
#include "platform/web/WKWebViewConfiguration.h"

namespace platform {

namespace web {
class PageChannel;
class PageTextChannel;
}

class WKWebView : public UIView, public TerminalPage {
public:
    using JavaScriptCompletion = std::function<void(Result<Value> result)>;

    // `configuration` is copied (its content controller and pool are shared).
    static std::shared_ptr<WKWebView> make(CGRect frame, const WKWebViewConfiguration& configuration = {});
    ~WKWebView() override;

    const WKWebViewConfiguration& configuration() const;

    std::shared_ptr<WKNavigationDelegate> navigationDelegate() const;
    void setNavigationDelegate(std::weak_ptr<WKNavigationDelegate> delegate);
    std::shared_ptr<WKUIDelegate> UIDelegate() const;
    void setUIDelegate(std::weak_ptr<WKUIDelegate> delegate);

    // Loads start at once; the returned navigation is the one the delegate hears about. A request
    // without a URL loads nothing and returns nullptr. The engine is handed the request's URL and
    // header fields; it loads with GET (no caller here needs another method or a body).
    std::shared_ptr<WKNavigation> loadRequest(const URLRequest& request);
    std::shared_ptr<WKNavigation> loadHTMLString(const std::string& html, const std::optional<platform::URL>& baseURL);
    std::shared_ptr<WKNavigation> reload();
    void stopLoading();

    std::optional<platform::URL> URL() const;
    std::string title() const;
    bool isLoading() const;
    double estimatedProgress() const;

    // Empty: the engine's own user agent.
    std::string customUserAgent() const;
    void setCustomUserAgent(std::string userAgent);
    bool isInspectable() const;
    void setInspectable(bool inspectable);

    // Runs `script` in the main frame of the page world; the completion receives its value
    // (numbers, strings, booleans, arrays, dictionaries, dates; undefined and null as null) or an
    // Error of kWKErrorDomain: 4 for an exception (its message in the description and under
    // kWKJavaScriptExceptionMessageErrorKey), 5 for a value that cannot be returned.
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion = nullptr);
    // The same in `frame` (nullptr: the main frame) and `world` (nullptr: the page world). A frame
    // that is not the main one is one a message came from (its frameInfo): the script reaches it
    // in any world the content controller serves (see WKUserContentController.h), and fails with
    // error 12 when the frame is gone. In an inner frame the page's content security policy
    // applies to the page world, since the script is run there by the frame's own eval.
    void evaluateJavaScript(const std::string& script, const WKFrameInfo* frame,
                            const std::shared_ptr<WKContentWorld>& world, JavaScriptCompletion completion);
    // Runs `functionBody` as the body of an async function whose parameters are the keys of
    // `arguments` (which must be identifiers), bound to their values; a returned promise is
    // awaited and its value, or its rejection as error 4, is the result. Data values cannot be
    // passed (error 5).
    void callAsyncJavaScript(const std::string& functionBody, const Value::Dictionary& arguments,
                             const WKFrameInfo* frame, const std::shared_ptr<WKContentWorld>& world,
                             JavaScriptCompletion completion);

    void setBackgroundColor(std::optional<UIColor> color) override;
    UIScrollView& scrollView();

    // History. goBack and goForward return the navigation the delegate hears about, or nullptr
    // when there is nowhere to go.
    bool canGoBack() const;
    bool canGoForward() const;
    std::shared_ptr<WKNavigation> goBack();
    std::shared_ptr<WKNavigation> goForward();

    // What the view shows, as an image of its bounds with its pixels (at the screen's scale), or
    // an Error of kWKErrorDomain (1) when the engine could not draw it. Called on the main thread,
    // from the main run loop; also when the view is released meanwhile.
    using SnapshotCompletion = std::function<void(Result<std::shared_ptr<UIImage>> image)>;
    void takeSnapshot(SnapshotCompletion completion);

    // Suspends (pauses, and keeps from playing) or resumes every audio and video element of the
    // main frame's document, also of documents loaded later while suspended; resuming plays again
    // what the suspension paused. `completion` runs once the page has done so.
    void setAllMediaPlaybackSuspended(bool suspended, std::function<void()> completion = nullptr);

    // Ends the web content process at once (for diagnostics and tests); the navigation delegate
    // hears of it as of a crash. Each web view has a process of its own, except that views of one
    // process group (see WKWebViewConfiguration.h) share one, and a view made for a page's new
    // window shares its opener's: those end together.
    void terminateWebContentProcess();

    Value valueForKey(std::string_view key) const override;

    // The view tree's hooks, which place the offscreen window.
    void geometryDidChange() override;
    void hiddenDidChange() override;
    void didMoveToWindow() override;

    // Touches that reach the view through its window reach the page as presses, moves and
    // releases of the primary mouse button at the touch's point: the page's handlers run and the
    // engine counts a user gesture (window.open, media play()). A cancelled touch (a recognizer
    // took it) is released off the page, so it follows no link and clicks no control; the page's
    // root element still sees a click, which a mouse cannot cancel.
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

    // TerminalPage: the first read starts the page's reports.
    const PageText& pageText() const override;
    void activatePageControl(int control) override;

    struct Impl;

private:
    explicit WKWebView(CGRect frame);
    std::shared_ptr<Impl> impl_;
    // Scrolling, media and snapshots (WKWebViewPage.cpp).
    std::shared_ptr<web::PageChannel> page_;
    // Made on the first read of the page's text (WKWebViewText.cpp).
    mutable std::shared_ptr<web::PageTextChannel> text_;
};

}  // namespace platform

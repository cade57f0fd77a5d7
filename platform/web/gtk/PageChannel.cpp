/*
 * Ties a native scroll view and a media switch to the page through scripts evaluated in a world of
 * their own. Commands go out through run(), which first makes sure that the page object exists in
 * the current document; reports come back as messages to onMessage(), which hands them to the
 * scroll view. The lock and media flags are also kept on this side, because a new document starts
 * with a fresh page object, and install() applies them again on commit and on finish. The
 * destructor cuts the ties to the scroll view and to both WebKit objects.
 */
#include "platform/web/gtk/PageChannel.h"

#include <cmath>
#include <utility>

#include "platform/foundation/Value.h"
#include "platform/web/gtk/JSCValueConversion.h"

namespace platform::web {

namespace {

// The handler's registration, its removal and the evaluation in run() must all name this same
// world, or the script would not find its port.
constexpr const char* kWorld = "sonvale-page";

// Defines window.__page in the private world once per document; `port` is the message channel.
constexpr const char* kPageScript = R"JS(
if (!window.__page) {
  const port = window.webkit.messageHandlers[PORT];
  const page = window.__page = {last: '', mediaSuspended: false, paused: [], scrollLocked: false};
  page.report = function(force) {
    const e = document.scrollingElement || document.documentElement;
    if (!e) return;
    const m = {w: e.scrollWidth, h: e.scrollHeight, x: window.scrollX, y: window.scrollY};
    const text = JSON.stringify(m);
    if (!force && text === page.last) return;
    page.last = text;
    port.postMessage(m);
  };
  const report = () => page.report(false);
  window.addEventListener('scroll', report, {passive: true});
  window.addEventListener('resize', report, {passive: true});
  const sizes = new ResizeObserver(report);
  sizes.observe(document.documentElement);
  const watchBody = () => { if (document.body) sizes.observe(document.body); };
  watchBody();
  document.addEventListener('DOMContentLoaded', watchBody);
  const refuse = (event) => { if (page.scrollLocked) event.preventDefault(); };
  window.addEventListener('wheel', refuse, {passive: false, capture: true});
  window.addEventListener('touchmove', refuse, {passive: false, capture: true});
  const scrollKeys = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End', ' ']);
  window.addEventListener('keydown', (event) => {
    const t = event.target;
    const editing = t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName || ''));
    if (!editing && scrollKeys.has(event.key)) refuse(event);
  }, {capture: true});
  document.addEventListener('play', (event) => {
    const m = event.target;
    if (!page.mediaSuspended || !(m instanceof HTMLMediaElement)) return;
    m.pause();
    if (!page.paused.includes(m)) page.paused.push(m);
  }, true);
  page.setMediaSuspended = function(suspended) {
    page.mediaSuspended = suspended;
    if (suspended) {
      for (const m of document.querySelectorAll('audio, video')) {
        if (!m.paused) { m.pause(); if (!page.paused.includes(m)) page.paused.push(m); }
      }
      return;
    }
    const again = page.paused;
    page.paused = [];
    for (const m of again) if (m.isConnected) m.play().catch(() => {});
  };
}
)JS";

std::string literal(const std::string& text) { return Value(text).toJSON(); }

// Covers a missing entry (null pointer), a value that is not a number, and NaN or infinity.
bool finite(const Value* v) { return v && v->isNumber() && std::isfinite(v->doubleValue()); }

// Carries the completion through the C callback's single pointer: run() allocates it and the
// callback takes it back and frees it.
struct RunCall {
    std::function<void()> done;
};

}  // namespace

// The new offset is taken at once and the page is asked afterwards; its report then has the last
// word. Asking for y = 5000 in a document that scrolls no further than 3000 shows 5000 here until
// the report brings 3000.
void PageScrollView::setContentOffset(CGPoint offset) {
    contentOffsetDidChange(offset);
    if (channel_) channel_->scrollTo(offset);
}

void PageScrollView::setScrollEnabled(bool enabled) {
    UIScrollView::setScrollEnabled(enabled);
    // The channel pointer is null after detach(), when someone still holds the scroll view but the
    // channel is gone.
    if (channel_) channel_->setScrollLocked(!enabled);
}

std::shared_ptr<PageChannel> PageChannel::make(WebKitWebView* view, WebKitUserContentManager* manager) {
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<PageChannel>(new PageChannel(view, manager));
}

PageChannel::PageChannel(WebKitWebView* view, WebKitUserContentManager* manager)
    : view_(view), manager_(manager), scrollView_(std::make_shared<PageScrollView>(*this)) {
    static uint64_t counter = 0;
    // Numbered per process (page1, page2 and so on), so channels that share a content manager
    // don't collide.
    handlerName_ = "page" + std::to_string(++counter);
    webkit_user_content_manager_register_script_message_handler_in_world(manager_, handlerName_.c_str(), kWorld);
    // The signal's detail limits the callback to messages of this channel's own handler.
    const std::string signal = "script-message-received::" + handlerName_;
    g_signal_connect(manager_, signal.c_str(), G_CALLBACK(onMessage), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
}

// The signal handlers hold a bare pointer to this object and the scroll view is shared, so it may
// outlive the channel. Both ties must be cut before the members go.
PageChannel::~PageChannel() {
    scrollView_->detach();
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(manager_, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(manager_, handlerName_.c_str(), kWorld);
}

void PageChannel::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // At the commit the new document exists, so media and scrolling are in hand early; when it
    // has loaded its size is final enough to report again.
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) static_cast<PageChannel*>(data)->install();
}

// Repeating this is harmless to a page object that already exists: its listeners are not added
// twice, just the state is set again. The report comes last and is forced, so it is sent even when
// the numbers equal the previous ones.
void PageChannel::install() {
    run(std::string("page.setMediaSuspended(") + (mediaSuspended_ ? "true" : "false") + "); page.scrollLocked = " +
        (scrollLocked_ ? "true" : "false") + "; page.report(true);");
}

void PageChannel::onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* channel = static_cast<PageChannel*>(data);
    auto message = valueFromJSC(webkit_javascript_result_get_js_value(result));
    if (!message) return;
    const Value *w = message->find("w"), *h = message->find("h"), *x = message->find("x"), *y = message->find("y");
    // One bad number drops the whole report, so size and offset change together or not at all.
    if (!finite(w) || !finite(h) || !finite(x) || !finite(y)) return;
    channel->scrollView_->pageDidReport(CGSizeMake(w->doubleValue(), h->doubleValue()),
                                        CGPointMake(x->doubleValue(), y->doubleValue()));
}

void PageChannel::scrollTo(CGPoint offset) {
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
    // The report is forced because a scroll may change nothing: a page already at its end, at
    // 3000, fires no scroll event when asked for 5000, and an unforced report would be held back
    // as a repeat. The scroll view would then keep 5000.
    run("window.scrollTo(" + Value(offset.x).toJSON() + ", " + Value(offset.y).toJSON() + "); page.report(true);");
}

void PageChannel::setScrollLocked(bool locked) {
    // Remembered first, so that a document committed later gets the lock from install().
    scrollLocked_ = locked;
    run(std::string("page.scrollLocked = ") + (locked ? "true" : "false") + ";");
}

void PageChannel::setMediaSuspended(bool suspended, std::function<void()> done) {
    mediaSuspended_ = suspended;
    run(std::string("page.setMediaSuspended(") + (suspended ? "true" : "false") + ");", std::move(done));
}

// Puts together one function call: the PORT constant, the setup that does its work once per
// document, then the body with page in scope. The enclosing function lets these constants be
// declared anew on each run; at the top level a second declaration would be a syntax error.
void PageChannel::run(const std::string& body, std::function<void()> done) {
    std::string script = "(() => { const PORT = " + literal(handlerName_) + ";\n" + kPageScript +
                         "\nconst page = window.__page;\n" + body + "\n})()";
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), kWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes the box back so that it is freed on return. The callback uses nothing of the
            // channel, which may be gone by the time the script has finished.
            std::unique_ptr<RunCall> call(static_cast<RunCall*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) g_object_unref(value);
            if (error) g_error_free(error);
            // Called after success and failure alike, for instance when the script threw, so a
            // caller waiting on it is not left hanging by an error.
            if (call->done) call->done();
        },
        new RunCall{std::move(done)});
}

}  // namespace platform::web

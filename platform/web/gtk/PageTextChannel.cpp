/*
 * Keeps a text version of the page in a web view by running a script in a private script world.
 * The script posts its list of items as a JSON string to a message handler, where it is parsed
 * into text_ and a layer change is signalled if it differs. Installing happens at creation and
 * again as loads progress, since each new document starts without the script. Activation goes the
 * other way: the page is asked for a control's position, and the answer arrives later in a
 * callback that calls the press function. Signal handlers hold a plain pointer to the channel,
 * while that callback holds a weak one.
 */
#include "platform/web/gtk/PageTextChannel.h"

#include <cmath>
#include <utility>

#include "platform/foundation/Value.h"
#include "platform/ui/animation/CATransaction.h"
#include "platform/web/gtk/JSCValueConversion.h"

namespace platform::web {

namespace {

// Registering, unregistering and evaluating must all name this same world. The page's own scripts
// run in another one, so they share the DOM but see neither window.__text nor the message handler.
constexpr const char* kWorld = "sonvale-text";

// Defines window.__text in the private world once per document; PORT is the message channel.
constexpr const char* kTextScript = R"JS(
if (!window.__text) {
  const port = window.webkit.messageHandlers[PORT];
  const text = window.__text = {controls: [], last: null, timer: 0};
  const skipped = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'HEAD', 'IFRAME', 'FRAME', 'OBJECT',
                           'EMBED', 'CANVAS', 'SELECT', 'TEXTAREA', 'svg']);
  const kindOf = (e) => {
    if (e.tagName === 'BUTTON') return 'button';
    if (e.tagName === 'A' && e.hasAttribute('href')) return 'link';
    if (e.tagName !== 'INPUT') return null;
    const type = (e.getAttribute('type') || '').toLowerCase();
    if (type === 'button' || type === 'submit' || type === 'reset') return 'button';
    return type === 'checkbox' ? 'checkbox' : null;
  };
  const labelOf = (e, kind) => {
    let own = '';
    if (kind !== 'checkbox') own = e.tagName === 'INPUT' ? e.value : e.innerText;
    return (own || '').trim() || e.getAttribute('aria-label') || e.getAttribute('title') || '';
  };
  const walk = (node, items) => {
    for (let n = node.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === Node.TEXT_NODE) {
        const parent = n.parentElement;
        if (parent && n.data.trim() && getComputedStyle(parent).visibility === 'visible') items.push({t: n.data});
        continue;
      }
      if (n.nodeType !== Node.ELEMENT_NODE || skipped.has(n.tagName)) continue;
      if (n.tagName === 'BR') { items.push({p: 1}); continue; }
      const style = getComputedStyle(n);
      if (style.display === 'none') continue;
      if (style.display !== 'contents' && n.getClientRects().length === 0) continue;
      const block = !style.display.startsWith('inline') && style.display !== 'contents';
      if (block) items.push({p: 1});
      const kind = kindOf(n);
      if (!kind) {
        walk(n.shadowRoot || n, items);
      } else if (!n.disabled && style.visibility === 'visible') {
        const c = text.controls.push(n) - 1;
        const item = {c, k: kind, t: labelOf(n, kind)};
        if (kind === 'checkbox') item.on = n.checked;
        items.push(item);
      } else if (kind !== 'checkbox' && style.visibility === 'visible') {
        const label = labelOf(n, kind);
        if (label) items.push({t: label});
      }
      if (block) items.push({p: 1});
    }
  };
  text.report = () => {
    text.timer = 0;
    text.controls = [];
    const items = [];
    if (document.body) walk(document.body, items);
    const message = JSON.stringify({items});
    if (message === text.last) return;
    text.last = message;
    port.postMessage(message);
  };
  text.schedule = () => { if (!text.timer) text.timer = setTimeout(text.report, 100); };
  new MutationObserver(text.schedule).observe(document, {subtree: true, childList: true, characterData: true, attributes: true});
  for (const type of ['change', 'input', 'load', 'resize', 'transitionend', 'animationend'])
    window.addEventListener(type, text.schedule, true);
  text.target = (c) => {
    const e = text.controls[c];
    if (!e || !e.isConnected) return null;
    e.scrollIntoView({block: 'nearest', inline: 'nearest'});
    const r = e.getClientRects()[0] || e.getBoundingClientRect();
    const x = r.left + r.width / 2, y = r.top + r.height / 2;
    if (!(x >= 0 && y >= 0 && x < window.innerWidth && y < window.innerHeight)) return null;
    return {x, y};
  };
}
)JS";

// The arrow function keeps PORT local and lets body use return to give the evaluation its result.
// The port goes through JSON so that it becomes a quoted literal, as in const PORT = "text1". As
// kTextScript comes first every time, body can count on window.__text even in a fresh document.
std::string script(const std::string& port, const std::string& body) {
    return "(() => { const PORT = " + Value(port).toJSON() + ";\n" + kTextScript + "\n" + body + "\n})()";
}

// Travels through the asynchronous evaluation as its user data. The pointer is weak because the
// channel may be destroyed before the page answers.
struct TargetCall {
    std::weak_ptr<PageTextChannel> channel;
};

}  // namespace

// The constructor is private, which rules out make_shared. install() runs here for the document
// already loaded, for which no further load signal may come.
std::shared_ptr<PageTextChannel> PageTextChannel::make(WebKitWebView* view, WebKitUserContentManager* manager,
                                                       Press press) {
    auto channel = std::shared_ptr<PageTextChannel>(new PageTextChannel(view, manager, std::move(press)));
    channel->install();
    return channel;
}

// The counter gives each channel its own handler name (text1, text2 and so on), so several
// channels can share one manager. The signals take no reference on this, hence the disconnects in
// the destructor.
PageTextChannel::PageTextChannel(WebKitWebView* view, WebKitUserContentManager* manager, Press press)
    : view_(view), manager_(manager), press_(std::move(press)) {
    static uint64_t counter = 0;
    handlerName_ = "text" + std::to_string(++counter);
    webkit_user_content_manager_register_script_message_handler_in_world(manager_, handlerName_.c_str(), kWorld);
    // The detail after "::" limits the signal to messages posted to this channel's handler.
    const std::string signal = "script-message-received::" + handlerName_;
    g_signal_connect(manager_, signal.c_str(), G_CALLBACK(onMessage), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
}

// Disconnecting by data removes just the handlers connected with this channel as their data, so
// others on the same view or manager stay. After that no signal can reach the freed object.
PageTextChannel::~PageTextChannel() {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(manager_, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(manager_, handlerName_.c_str(), kWorld);
}

void PageTextChannel::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // At commit the new document has replaced the old one along with its window.__text. At finish
    // the script is normally there already, so its guard skips the setup and only another report
    // is scheduled.
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) static_cast<PageTextChannel*>(data)->install();
}

void PageTextChannel::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* channel = static_cast<PageTextChannel*>(data);
    // With nothing shown there is nothing to clear, and no redraw is asked for.
    if (channel->text_.items.empty()) return;
    channel->text_ = {};
    CATransaction::layerDidChange();
}

// No callback is passed, so the outcome of the evaluation is ignored. A fresh document has no last
// report, so its first one is sent even if it holds no items.
void PageTextChannel::install() {
    const std::string source = script(handlerName_, "window.__text.schedule();");
    webkit_web_view_evaluate_javascript(view_, source.c_str(), static_cast<gssize>(source.size()), kWorld, nullptr,
                                        nullptr, nullptr, nullptr);
}

void PageTextChannel::onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* channel = static_cast<PageTextChannel*>(data);
    auto message = valueFromJSC(webkit_javascript_result_get_js_value(result));
    if (!message || !message->isString()) return;
    auto text = PageText::parse(*message->asString());
    // The script drops repeats only within one document. A reload starts it afresh and may send
    // the same text again, which this comparison keeps from causing a redraw. Text that fails to
    // parse leaves the former text_ in place.
    if (!text || *text == channel->text_) return;
    channel->text_ = std::move(*text);
    // Screens that draw pages redraw after a commit.
    CATransaction::layerDidChange();
}

// The number indexes the controls list of the page's latest walk, which each report rebuilds. For
// a control whose box has left 10, top 20, width 80 and height 20, the page answers
// {"x":50,"y":30} and press_ gets (50, 30). A control that is gone or whose middle is outside the
// viewport gives null, which has no coordinates, so nothing is pressed.
void PageTextChannel::activate(int control) {
    const std::string source =
        script(handlerName_, "return JSON.stringify(window.__text.target(" + std::to_string(control) + "));");
    webkit_web_view_evaluate_javascript(
        view_, source.c_str(), static_cast<gssize>(source.size()), kWorld, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership first, so that each return below frees the call.
            std::unique_ptr<TargetCall> call(static_cast<TargetCall*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) g_error_free(error);
            if (!value) return;
            auto answer = valueFromJSC(value);
            // The finish function hands over a reference, which is released once the value is
            // converted.
            g_object_unref(value);
            // The lock keeps the channel alive while press_ runs, even if that drops the last
            // other owner.
            auto channel = call->channel.lock();
            if (!channel || !answer || !answer->isString()) return;
            auto point = Value::fromJSON(*answer->asString());
            if (!point) return;
            const Value *x = point->find("x"), *y = point->find("y");
            if (!x || !y || !x->isNumber() || !y->isNumber()) return;
            if (!std::isfinite(x->doubleValue()) || !std::isfinite(y->doubleValue())) return;
            channel->press_(x->doubleValue(), y->doubleValue());
        },
        new TargetCall{weak_from_this()});
}

}  // namespace platform::web

// The round trip of a script call whose result comes back as a Value, beside the engine's own
// round trip on a plain WebKitGTK view loaded with the same page in the same web process (the
// result left as the engine's value), for results of a few shapes; and the conversion of a
// script context's value.
// Both sides wait with the same plain GLib loop, so the figures differ only by the call's path.
// Needs an X display (run under xvfb-run).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"
#include "platform/web/WKWebView.h"
#include "platform/web/gtk/WebEngine.h"

namespace {

using namespace platform;

const char* kPage = "<!doctype html><html><head><title>results</title></head><body><p>results</p>"
                    "<script>window.ready = true;</script></body></html>";
const char* kBaseURL = "https://example.test/";

struct Shape {
    const char* name;
    const char* script;
};

const Shape kShapes[] = {
    {"number", "6 * 7"},
    {"small object", "({ready: window.ready, width: innerWidth})"},
    {"nested object",
     "({id: 'slot-1', sizes: [[320, 50], [300, 250]], price: 1.25, live: true, note: null,"
     " meta: {refresh: 30, tags: ['news', 'radio', 'live'], owner: {name: 'station', rank: 2}}})"},
    {"100 records",
     "Array.from({length: 100}, (_, i) => ({index: i, name: 'item ' + i, score: i / 3, even: i % 2 == 0}))"},
};

void iterateUntil(const bool& done) {
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

class FinishCounter : public WKNavigationDelegate {
public:
    bool finished = false;
    void webViewDidFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override { finished = true; }
};

void BM_EvaluateJavaScriptToValue(benchmark::State& state) {
    const Shape& shape = kShapes[state.range(0)];
    state.SetLabel(shape.name);
    auto counter = std::make_shared<FinishCounter>();
    auto webView = WKWebView::make(CGRectMake(0, 0, 320, 50));
    webView->setNavigationDelegate(counter);
    webView->loadHTMLString(kPage, URL::fromString(kBaseURL));
    if (!RunLoop::main().runUntil([&] { return counter->finished; }, 30)) {
        state.SkipWithError("the page did not load");
        return;
    }
    for (auto _ : state) {
        bool done = false;
        bool ok = false;
        webView->evaluateJavaScript(shape.script, [&](Result<Value> result) {
            ok = result.ok();
            done = true;
        });
        iterateUntil(done);
        if (!ok) {
            state.SkipWithError("the script failed");
            break;
        }
    }
}
BENCHMARK(BM_EvaluateJavaScriptToValue)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

struct PlainCall {
    bool done = false;
    bool ok = false;
};

void plainFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PlainCall*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    call->ok = value != nullptr;
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    call->done = true;
}

void plainLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
}

// The same page and calls on a web view made with WebKitGTK alone, in the web process that our
// views share.
void BM_PlainEngineEvaluateJavaScript(benchmark::State& state) {
    const Shape& shape = kShapes[state.range(0)];
    state.SetLabel(shape.name);
    WebKitWebView* anchor = web::anchorView();  // starts GTK
    GtkWidget* window = gtk_offscreen_window_new();
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(anchor));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_set_size_request(GTK_WIDGET(view), 320, 50);
    bool loaded = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(plainLoadChanged), &loaded);
    webkit_web_view_load_html(view, kPage, kBaseURL);
    iterateUntil(loaded);
    for (auto _ : state) {
        PlainCall call;
        webkit_web_view_evaluate_javascript(view, shape.script, -1, nullptr, nullptr, nullptr, plainFinished, &call);
        iterateUntil(call.done);
        if (!call.ok) {
            state.SkipWithError("the script failed");
            break;
        }
    }
    g_signal_handlers_disconnect_by_data(view, &loaded);
    gtk_widget_destroy(window);
}
BENCHMARK(BM_PlainEngineEvaluateJavaScript)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Converting a value that is already in a script context.
void BM_JSValueToValue(benchmark::State& state) {
    const Shape& shape = kShapes[state.range(0)];
    state.SetLabel(shape.name);
    auto context = JSContext::make();
    context->evaluateScript("var window = {ready: true}, innerWidth = 320;");
    auto value = context->evaluateScript(shape.script);
    for (auto _ : state) {
        auto converted = value->toValue();
        if (!converted.ok()) {
            state.SkipWithError("the value was refused");
            break;
        }
    }
}
BENCHMARK(BM_JSValueToValue)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

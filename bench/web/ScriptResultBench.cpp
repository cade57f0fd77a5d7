// The round trip of a script call whose result comes back as a Value, beside the engine's own
// round trip on a plain WebKitGTK view loaded with the same page in a web process of its own (the
// result left as the engine's value), for results of a few shapes; and the conversion of a
// script context's value. Both sides wait with the same plain GLib loop, so the figures differ
// only by the call's path.
// Needs an X display (run under xvfb-run).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"
#include "platform/web/WKWebView.h"
#include "platform/web/WKWebsiteDataStore.h"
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

// Our web view with the page loaded; null when it did not load.
std::shared_ptr<WKWebView> loadedWebView() {
    auto counter = std::make_shared<FinishCounter>();
    auto webView = WKWebView::make(CGRectMake(0, 0, 320, 50));
    webView->setNavigationDelegate(counter);
    webView->loadHTMLString(kPage, URL::fromString(kBaseURL));
    if (!RunLoop::main().runUntil([&] { return counter->finished; }, 30)) return nullptr;
    return webView;
}

// A web view made with WebKitGTK alone, in a web process of its own as each of ours, with the page.
class PlainView {
public:
    PlainView() {
        web::ensureEngine();  // starts GTK
        window_ = gtk_offscreen_window_new();
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show(GTK_WIDGET(view_));
        gtk_widget_set_size_request(GTK_WIDGET(view_), 320, 50);
        g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), &loaded_);
        webkit_web_view_load_html(view_, kPage, kBaseURL);
        iterateUntil(loaded_);
    }
    ~PlainView() {
        g_signal_handlers_disconnect_by_data(view_, &loaded_);
        gtk_widget_destroy(window_);
    }
    PlainView(const PlainView&) = delete;
    PlainView& operator=(const PlainView&) = delete;

    // The engine's round trip; the result is left as the engine's value.
    bool evaluate(const char* script) {
        Call call;
        webkit_web_view_evaluate_javascript(view_, script, -1, nullptr, nullptr, nullptr, onFinished, &call);
        iterateUntil(call.done);
        return call.ok;
    }

private:
    struct Call {
        bool done = false;
        bool ok = false;
    };

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(loaded) = true;
    }

    static void onFinished(GObject* source, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<Call*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        call->ok = value != nullptr;
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        call->done = true;
    }

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool loaded_ = false;
};

bool evaluateToValue(WKWebView& webView, const char* script) {
    bool done = false;
    bool ok = false;
    webView.evaluateJavaScript(script, [&](Result<Value> result) {
        ok = result.ok();
        done = true;
    });
    iterateUntil(done);
    return ok;
}

// Each iteration makes one call through our web view and one on the plain view, in turns, so
// that both see the same machine load; the counters give each side's mean and their ratio.
void BM_EvaluateJavaScriptBesideEngine(benchmark::State& state) {
    const Shape& shape = kShapes[state.range(0)];
    state.SetLabel(shape.name);
    auto webView = loadedWebView();
    if (!webView) {
        state.SkipWithError("the page did not load");
        return;
    }
    PlainView plain;
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{};
    Clock::duration engine{};
    bool oursFirst = true;
    for (auto _ : state) {
        bool ok = true;
        for (int turn = 0; turn < 2; ++turn) {
            auto start = Clock::now();
            if (oursFirst == (turn == 0)) {
                ok = evaluateToValue(*webView, shape.script) && ok;
                ours += Clock::now() - start;
            } else {
                ok = plain.evaluate(shape.script) && ok;
                engine += Clock::now() - start;
            }
        }
        oursFirst = !oursFirst;
        if (!ok) {
            state.SkipWithError("the script failed");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    const double oursMicros = std::chrono::duration<double, std::micro>(ours).count() / n;
    const double engineMicros = std::chrono::duration<double, std::micro>(engine).count() / n;
    state.counters["ours_us"] = oursMicros;
    state.counters["engine_us"] = engineMicros;
    state.counters["ratio"] = engineMicros > 0 ? oursMicros / engineMicros : 0;
}
BENCHMARK(BM_EvaluateJavaScriptBesideEngine)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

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

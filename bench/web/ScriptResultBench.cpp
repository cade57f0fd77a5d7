// The round trip of a script call whose result comes back as a Value, beside the engine's own
// round trip on a plain WebKitGTK view loaded with the same page in a web process of its own (the
// result left as the engine's value), for results of a few shapes; and the conversion of a
// script context's value. Both sides wait with the same plain GLib loop, so the figures differ
// only by the call's path. And what loaded pages cost while nothing happens, ours (whose web
// processes are probed every few seconds) beside plain views.
// Needs an X display (run under xvfb-run).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// Context switches (voluntary and not) and processor ticks of a process's threads, read from /proc.
struct Usage {
    long switches = 0;
    long ticks = 0;
};

long switchesIn(const std::string& status) {
    std::ifstream file(status);
    long total = 0;
    for (std::string line; std::getline(file, line);) {
        auto colon = line.find(':');
        if (colon != std::string::npos && line.find("ctxt_switches") != std::string::npos)
            total += std::stol(line.substr(colon + 1));
    }
    return total;
}

// Fields after the command's closing parenthesis: state is the first, ppid the second, utime
// and stime the twelfth and thirteenth.
std::vector<std::string> statFields(const std::string& path) {
    std::ifstream file(path);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    auto end = content.rfind(')');
    if (end == std::string::npos) return fields;
    std::istringstream rest(content.substr(end + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

Usage usageOf(const std::string& process) {
    Usage usage;
    DIR* tasks = opendir((process + "/task").c_str());
    while (dirent* entry = tasks ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] != '.') usage.switches += switchesIn(process + "/task/" + entry->d_name + "/status");
    }
    if (tasks) closedir(tasks);
    auto fields = statFields(process + "/stat");
    if (fields.size() > 12) usage.ticks = std::stol(fields[11]) + std::stol(fields[12]);
    return usage;
}

// The engine's processes: this program's children.
std::map<std::string, Usage> childUsage() {
    std::map<std::string, Usage> usage;
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string process = std::string("/proc/") + entry->d_name;
        auto fields = statFields(process + "/stat");
        if (fields.size() > 1 && fields[1] == self) usage[entry->d_name] = usageOf(process);
    }
    if (proc) closedir(proc);
    return usage;
}

constexpr double kIdleSeconds = 10;

// Argument 0: 1 for our web views, 0 for plain ones; argument 1: how many pages are loaded. The
// run loop then runs idle; per second of it: the main thread's and the program's context switches,
// and the engine's processes' context switches and processor time.
void BM_IdleLoadedPages(benchmark::State& state) {
    const bool ours = state.range(0) == 1;
    state.SetLabel(ours ? "ours, probed" : "plain");
    std::vector<std::shared_ptr<WKWebView>> webViews;
    std::vector<std::unique_ptr<PlainView>> plainViews;
    for (int64_t i = 0; i < state.range(1); ++i) {
        if (!ours) {
            plainViews.push_back(std::make_unique<PlainView>());
        } else if (auto webView = loadedWebView()) {
            webViews.push_back(std::move(webView));
        } else {
            state.SkipWithError("a page did not load");
            return;
        }
    }
    RunLoop::main().runFor(2);  // the loads' after-work
    double mainSwitches = 0, programSwitches = 0, engineSwitches = 0, engineTicks = 0;
    for (auto _ : state) {
        const long mainBefore = switchesIn("/proc/thread-self/status");
        const Usage programBefore = usageOf("/proc/self");
        const auto engineBefore = childUsage();
        RunLoop::main().runFor(kIdleSeconds);
        mainSwitches += switchesIn("/proc/thread-self/status") - mainBefore;
        programSwitches += usageOf("/proc/self").switches - programBefore.switches;
        for (const auto& [pid, after] : childUsage()) {
            auto before = engineBefore.find(pid);
            if (before == engineBefore.end()) continue;
            engineSwitches += after.switches - before->second.switches;
            engineTicks += after.ticks - before->second.ticks;
        }
    }
    const double seconds = kIdleSeconds * static_cast<double>(state.iterations());
    state.counters["main_switches_per_s"] = mainSwitches / seconds;
    state.counters["program_switches_per_s"] = programSwitches / seconds;
    state.counters["engine_switches_per_s"] = engineSwitches / seconds;
    state.counters["engine_cpu_ms_per_s"] = engineTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}
BENCHMARK(BM_IdleLoadedPages)->ArgsProduct({{0, 1}, {1, 4}})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

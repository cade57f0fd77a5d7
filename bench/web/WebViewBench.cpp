// What a page costs: a web view from creation to the end of loading a small page (in a process of
// its own, and in its opener's process as a page's new window), and the round trip of a script
// call into a loaded page. Needs an X display (run under xvfb-run).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"
#include "platform/web/WKWebView.h"
#include "platform/web/gtk/WebEngine.h"

namespace {

using namespace platform;

// Counts outcomes instead of setting a flag, so one counter can serve several loads: a waiter
// compares the sum with the value it had before the load.
class FinishCounter : public WKNavigationDelegate {
public:
    int finished = 0;
    int failed = 0;
    void webViewDidFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override { ++finished; }
    void webViewDidFailProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&, const Error&) override {
        ++failed;
    }
};

const char* kSmallPage = "<!doctype html><html><head><title>small</title></head><body><p>small page</p>"
                         "<script>window.ready = true;</script></body></html>";

// Waits until either count rises or 30 s pass, so a failed load ends the wait as well. With both
// counts at 0, a finish makes the sum 1 > 0 and the result true; a time-out leaves finished at 0
// and the result false. The result reads totals, so a caller reusing a counter sets finished to 0
// first, and a failure already counted makes the result false.
bool loadSmallPage(WKWebView& webView, FinishCounter& counter) {
    int before = counter.finished + counter.failed;
    webView.loadHTMLString(kSmallPage, URL::fromString("https://example.test/"));
    RunLoop::main().runUntil([&] { return counter.finished + counter.failed > before; }, 30);
    return counter.finished > 0 && counter.failed == 0;
}

// Argument 1: each view starts a process of its own as it is made; 0: its process was started
// ahead (as for a banner's next creative) and is ready when the view is made.
void BM_WebViewCreationToFirstFinish(benchmark::State& state) {
    const bool backToBack = state.range(0) == 1;
    state.SetLabel(backToBack ? "own process" : "process started ahead");
    auto counter = std::make_shared<FinishCounter>();
    {
        // One load before the timed loop keeps one-time start-up work out of the first iteration.
        // The block lets go of this view before timing begins.
        auto warm = WKWebView::make(CGRectMake(0, 0, 320, 50));
        warm->setNavigationDelegate(counter);
        if (!loadSmallPage(*warm, *counter)) state.SkipWithError("the first page did not load");
    }
    for (auto _ : state) {
        if (!backToBack) {
            // Starting the spare process is left out of the measured time; only making the view
            // and loading its page count.
            state.PauseTiming();
            WKWebsiteDataStore::defaultDataStore()->prepareWebProcess(30);
            RunLoop::main().runUntil([] { return web::spareIsReady(); }, 30);
            state.ResumeTiming();
        }
        auto webView = WKWebView::make(CGRectMake(0, 0, 320, 50));
        webView->setNavigationDelegate(counter);
        // Without this reset, the 1 left by the load before would make a load that timed out look
        // finished.
        counter->finished = 0;
        if (!loadSmallPage(*webView, *counter)) {
            state.SkipWithError("a page did not load");
            break;
        }
    }
}
// Each of the two cases runs for at least 3 seconds, reported in milliseconds.
BENCHMARK(BM_WebViewCreationToFirstFinish)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

// A page's new window: the view is made in the UI delegate's call, in the opener's process, and
// the engine loads the window's empty page into it (the engine opens no data: URL in a window).
class WindowMaker : public WKUIDelegate {
public:
    // Separate from the opener's counter, so the opener's own load is never taken for the
    // window's.
    std::shared_ptr<FinishCounter> counter = std::make_shared<FinishCounter>();
    // Keeps the new window's view alive through the measurement; still null after the wait when
    // the delegate was not called.
    std::shared_ptr<WKWebView> created;
    // Start of the measured interval, taken just before the view is made: creation is included,
    // the script's way to the delegate is not.
    std::chrono::steady_clock::time_point createdAt;
    std::shared_ptr<WKWebView> webViewCreateWebViewWithConfiguration(WKWebView&, const WKWebViewConfiguration& configuration,
                                                                     const WKNavigationAction&) override {
        createdAt = std::chrono::steady_clock::now();
        created = WKWebView::make(CGRectMake(0, 0, 320, 50), configuration);
        created->setNavigationDelegate(counter);
        return created;
    }
};

// Opens one window per iteration from a single loaded opener and reports the time from the
// delegate's call to the window's finished load, as manual time.
void BM_RelatedWebViewCreationToFirstFinish(benchmark::State& state) {
    auto counter = std::make_shared<FinishCounter>();
    WKWebViewConfiguration configuration;
    // The benchmark's script opens its window without a user's gesture, which has to be allowed
    // explicitly.
    configuration.preferences().javaScriptCanOpenWindowsAutomatically = true;
    auto opener = WKWebView::make(CGRectMake(0, 0, 320, 50), configuration);
    opener->setNavigationDelegate(counter);
    auto maker = std::make_shared<WindowMaker>();
    opener->setUIDelegate(maker);
    if (!loadSmallPage(*opener, *counter)) state.SkipWithError("the opener did not load");
    // The trailing 1 makes the script's result a plain number instead of the window object that
    // window.open returns.
    const std::string open = "window.open('about:blank'); 1";
    for (auto _ : state) {
        // Lets go of the previous window before the next is opened, so that windows do not pile up
        // and a null afterwards means that none was made.
        maker->created.reset();
        maker->counter->finished = 0;
        bool opened = false;
        opener->evaluateJavaScript(open, [&](Result<Value>) { opened = true; });
        // The script's reply and the window's load may come in either order, so the wait needs
        // both; the reply also writes to a local of this iteration.
        RunLoop::main().runUntil([&] { return opened && maker->counter->finished > 0; }, 30);
        if (!maker->created || maker->counter->finished == 0) {
            state.SkipWithError("the window did not load");
            break;
        }
        // The interval ends once the wait above has returned, thus after the later of the two
        // events.
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - maker->createdAt).count();
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_RelatedWebViewCreationToFirstFinish)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// Times a script call whose result is a small object, from sending it to the arrival of its
// converted Value. The page is loaded once, outside the loop.
void BM_EvaluateJavaScriptRoundTrip(benchmark::State& state) {
    auto counter = std::make_shared<FinishCounter>();
    auto webView = WKWebView::make(CGRectMake(0, 0, 320, 50));
    webView->setNavigationDelegate(counter);
    if (!loadSmallPage(*webView, *counter)) state.SkipWithError("the page did not load");
    for (auto _ : state) {
        bool done = false;
        webView->evaluateJavaScript("({ready: window.ready, width: innerWidth})", [&](Result<Value> result) {
            done = true;
            benchmark::DoNotOptimize(result.ok());
        });
        RunLoop::main().runUntil([&] { return done; }, 10);
    }
}
BENCHMARK(BM_EvaluateJavaScriptRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_CallAsyncJavaScriptRoundTrip(benchmark::State& state) {
    auto counter = std::make_shared<FinishCounter>();
    auto webView = WKWebView::make(CGRectMake(0, 0, 320, 50));
    webView->setNavigationDelegate(counter);
    if (!loadSmallPage(*webView, *counter)) state.SkipWithError("the page did not load");
    // Built once, outside the timing. The script sees x as {list: [1, "two"]} and returns it
    // through a promise, so the nested value travels both to the page and back.
    Value::Dictionary arguments{{"x", Value::dictionary({{"list", Value::array({Value(1), Value("two")})}})}};
    for (auto _ : state) {
        bool done = false;
        webView->callAsyncJavaScript("return await Promise.resolve(x);", arguments, nullptr, nullptr,
                                     [&](Result<Value> result) {
                                         done = true;
                                         benchmark::DoNotOptimize(result.ok());
                                     });
        RunLoop::main().runUntil([&] { return done; }, 10);
    }
}
BENCHMARK(BM_CallAsyncJavaScriptRoundTrip)->Unit(benchmark::kMicrosecond);

// The same kind of work without a web view: evaluation and conversion happen in a context of their
// own, with no run loop to wait on. The value converted has a = [2, 4, 6] and b = "text".
void BM_JSContextEvaluate(benchmark::State& state) {
    auto context = JSContext::make();
    for (auto _ : state) {
        auto value = context->evaluateScript("({a: [1, 2, 3].map(x => x * 2), b: 'text'})")->toValue();
        benchmark::DoNotOptimize(value.ok());
    }
}
BENCHMARK(BM_JSContextEvaluate)->Unit(benchmark::kMicrosecond);

}  // namespace

// Written out instead of using the library's ready-made main, because the run loop must be claimed
// by this thread before a benchmark uses it.
int main(int argc, char** argv) {
    RunLoop::main();  // this thread is the main thread
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What a page costs: a web view from creation to the end of loading a small page, and the round
// trip of a script call into a loaded page. Needs an X display (run under xvfb-run).

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"
#include "platform/web/WKWebView.h"

namespace {

using namespace platform;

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

bool loadSmallPage(WKWebView& webView, FinishCounter& counter) {
    int before = counter.finished + counter.failed;
    webView.loadHTMLString(kSmallPage, URL::fromString("https://example.test/"));
    RunLoop::main().runUntil([&] { return counter.finished + counter.failed > before; }, 30);
    return counter.finished > 0 && counter.failed == 0;
}

void BM_WebViewCreationToFirstFinish(benchmark::State& state) {
    auto counter = std::make_shared<FinishCounter>();
    {
        // The shared web process is started once, as in the application.
        auto warm = WKWebView::make(CGRectMake(0, 0, 320, 50));
        warm->setNavigationDelegate(counter);
        if (!loadSmallPage(*warm, *counter)) state.SkipWithError("the first page did not load");
    }
    for (auto _ : state) {
        auto webView = WKWebView::make(CGRectMake(0, 0, 320, 50));
        webView->setNavigationDelegate(counter);
        counter->finished = 0;
        if (!loadSmallPage(*webView, *counter)) {
            state.SkipWithError("a page did not load");
            break;
        }
    }
}
BENCHMARK(BM_WebViewCreationToFirstFinish)->Unit(benchmark::kMillisecond)->MinTime(3);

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

void BM_JSContextEvaluate(benchmark::State& state) {
    auto context = JSContext::make();
    for (auto _ : state) {
        auto value = context->evaluateScript("({a: [1, 2, 3].map(x => x * 2), b: 'text'})")->toValue();
        benchmark::DoNotOptimize(value.ok());
    }
}
BENCHMARK(BM_JSContextEvaluate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RunLoop::main();  // this thread is the main thread
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

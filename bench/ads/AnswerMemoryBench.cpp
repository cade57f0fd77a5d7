// What an ad answer with a large creative costs in memory on its road through the SDK: the body
// handed to the SDK Core page for normalisation (an ad string, so no network), the transaction
// made of the page's answer, and the creative read from its ad configuration as the first-party
// renderers read it. Beside it, a plain parse of the same body. Each reports the process's peak
// resident memory above where the iteration began ("peak_MB") against the body's size, with the
// memory the allocator held free given back first, so that only what the road itself takes counts.
// A third case loads the same answer several times over and reports the heap still in use after
// each load beyond the first ("retained_MB_per_load").

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "AdsBenchEnvironment.h"
#include "ProcessMemory.h"
#include "ads/render/renderers/GADInlineRendererSupport.h"
#include "ads/request/load/GADNetworkServerTransactionSource.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/core/DispatchQueue.h"

namespace {

using adsbench::heapInUseMB;
using adsbench::residentMB;

using adsbench::waitFor;

// A banner answer whose creative is `megabytes` of HTML.
std::string answerWithCreative(int64_t megabytes) {
    std::string html = "<html><body><p>";
    html.append(static_cast<size_t>(megabytes) << 20, 'x');
    html += "</p></body></html>";
    return R"({"common": {}, "ads": [{"renderers": ["FirstPartyRendererBanner"], "ad": {"ad_html": ")" + html + R"("}}]})";
}

void resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::shared_ptr<GADServerRequest> adStringRequest(const std::string& answer) {
    auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), std::string("bench-memory"));
    targeting->setAdTypes(GADRequest::Strings{"banner"});
    auto request = GADServerRequest::make(targeting);
    request->setAdInfo(GADAdInfo{answer, std::nullopt, std::nullopt});
    bool done = false;
    request->updateSignalsWithCompletionHandler([&] { platform::DispatchQueue::main()->async([&] { done = true; }); });
    waitFor([&] { return done; });
    return request;
}

void report(benchmark::State& state, double peakMB) {
    state.counters["body_MB"] = static_cast<double>(state.range(0));
    state.counters["peak_MB"] = peakMB;
    state.counters["peak_per_body"] = peakMB / static_cast<double>(state.range(0));
}

// One load of `request` through normalisation to the creative's read; the creative's size.
size_t loadCreative(const std::shared_ptr<GADServerRequest>& request) {
    size_t htmlBytes = 0;
    bool done = false;
    std::make_shared<GADNetworkServerTransactionSource>()->createServerTransactionForServerRequest(
        request, [&](std::shared_ptr<GADServerTransaction> transaction, std::vector<GADServerResponseAction>,
                     std::optional<platform::Error>) {
            if (transaction) {
                for (const auto& configuration : transaction->serverResponse()->adConfigurations()) {
                    const GADInlineCreative creative = GADInlineCreativeFromConfiguration(configuration);
                    if (creative.html) htmlBytes = creative.html->size();
                }
            }
            platform::DispatchQueue::main()->async([&] { done = true; });
        });
    waitFor([&] { return done; });
    return htmlBytes;
}

void BM_AnswerRoadPeakMemory(benchmark::State& state) {
    const std::string answer = answerWithCreative(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        auto request = adStringRequest(answer);
        resetPeak();
        const double start = residentMB("VmRSS");
        const size_t htmlBytes = loadCreative(request);
        peak = residentMB("VmHWM") - start;
        if (htmlBytes == 0) state.SkipWithError("the answer gave no creative");
    }
    report(state, peak);
}

void BM_AnswerRoadRetainedMemory(benchmark::State& state) {
    constexpr int kLoads = 6;
    const std::string answer = answerWithCreative(state.range(0));
    double retained = 0;
    for (auto _ : state) {
        double afterFirst = 0;
        for (int load = 0; load < kLoads; ++load) {
            if (loadCreative(adStringRequest(answer)) == 0) state.SkipWithError("the answer gave no creative");
            if (load == 0) afterFirst = heapInUseMB();
        }
        retained = (heapInUseMB() - afterFirst) / (kLoads - 1);
    }
    state.counters["body_MB"] = static_cast<double>(state.range(0));
    state.counters["retained_MB_per_load"] = retained;
}

void BM_PlainParsePeakMemory(benchmark::State& state) {
    const std::string answer = answerWithCreative(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        resetPeak();
        const double start = residentMB("VmRSS");
        benchmark::DoNotOptimize(platform::Value::fromJSON(answer));
        peak = residentMB("VmHWM") - start;
    }
    report(state, peak);
}

}  // namespace

BENCHMARK(BM_AnswerRoadPeakMemory)->Arg(1)->Arg(4)->Arg(7)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerRoadRetainedMemory)->Arg(1)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParsePeakMemory)->Arg(1)->Arg(4)->Arg(7)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    adsbench::startDevserverEnvironment("ads-answer-memory-bench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

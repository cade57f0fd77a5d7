/*
 * Measures both directions of the JSON conversion on the same ad answer, text to value tree and
 * tree to text. Each benchmark prepares its input ahead of the timed loop and reports throughput
 * in bytes of JSON text.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "BenchDocument.h"
#include "platform/foundation/Error.h"

namespace {

void BM_ParseAdResponse(benchmark::State& state) {
    const std::string text = bench::adResponseDocument().toJSON();
    for (auto _ : state) {
        auto parsed = platform::Value::fromJSON(text);
        if (!parsed) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseAdResponse);

void BM_SerializeAdResponse(benchmark::State& state) {
    const platform::Value document = bench::adResponseDocument();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = document.toJSON();
        // Kept for the byte total after the loop; the document is const, so each pass gives the
        // same length.
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SerializeAdResponse);

}  // namespace

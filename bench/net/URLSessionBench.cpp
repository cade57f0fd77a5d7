// The paths the SDKs fetch on, each through the shared URL session and through a minimal program
// on plain libcurl, against the in-process loopback server. The ratio of each pair is the
// session's overhead. Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving
// so the two sides alternate; process_cpu_ms is the CPU of every thread (the server's included,
// which is the same on both sides) per iteration.
//  - 1,000 sequential 64-byte GETs; plain curl keeps one easy handle (and so its connection).
//    The session's side runs twice: with the benchmark's thread waiting for each answer (its
//    sleep and wake are counted, though plain curl has none), and with each request started from
//    the completion of the one before, as the SDKs chain theirs.
//  - 200 concurrent 64-byte GETs; plain curl runs them in one multi loop.
//  - One 50 MB download.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "LoopbackServer.h"
#include "platform/net/URLSession.h"

namespace {

constexpr int kSequentialRequests = 1000;
constexpr int kConcurrentRequests = 200;
using bench::kLargeBody;
using bench::kSmallBody;
const char* kSmallPath = "/small";
const char* kLargePath = "/large";

const std::string& baseURL() {
    static const std::string& url = []() -> const std::string& {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return bench::loopbackBaseURL();
    }();
    return url;
}

double processCPUMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Reports the process's CPU per iteration beside the wall time.
class CPUCounter {
public:
    explicit CPUCounter(benchmark::State& state) : state_(state), start_(processCPUMilliseconds()) {}
    ~CPUCounter() {
        state_.counters["process_cpu_ms"] = benchmark::Counter(
            (processCPUMilliseconds() - start_) / static_cast<double>(state_.iterations()));
    }

private:
    benchmark::State& state_;
    double start_;
};

// Waits for a number of session completions and checks their body sizes.
class Completions {
public:
    void expect(int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        remaining_ = count;
    }
    void completed(size_t bytes, size_t expected) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytes != expected) wrong_ = true;
        if (--remaining_ == 0) condition_.notify_one();
    }
    // False when an answer had the wrong size.
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [&] { return remaining_ == 0; });
        return !std::exchange(wrong_, false);
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    int remaining_ = 0;
    bool wrong_ = false;
};

void startSessionGet(const platform::URL& url, Completions& completions, size_t expected) {
    platform::URLSession::shared()
        ->dataTask(url,
                   [&completions, expected](auto data, auto, auto) {
                       completions.completed(data ? data->size() : 0, expected);
                   })
        ->resume();
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

CURL* makeEasy(const std::string& url, std::string* body) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    return easy;
}

void BM_SessionSequentialGets(benchmark::State& state) {
    const platform::URL url = *platform::URL::fromString(baseURL() + kSmallPath);
    Completions completions;
    CPUCounter cpu(state);
    for (auto _ : state) {
        for (int i = 0; i < kSequentialRequests; ++i) {
            completions.expect(1);
            startSessionGet(url, completions, kSmallBody);
            if (!completions.wait()) state.SkipWithError("short answer");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSequentialRequests);
}

// The next request starts in the completion of the one before.
void startChainedGets(const platform::URL& url, int remaining, Completions& completions) {
    platform::URLSession::shared()
        ->dataTask(url,
                   [&url, remaining, &completions](auto data, auto, auto) {
                       const size_t size = data ? data->size() : 0;
                       if (remaining > 1 && size == kSmallBody) startChainedGets(url, remaining - 1, completions);
                       else completions.completed(remaining == 1 ? size : 0, kSmallBody);
                   })
        ->resume();
}

void BM_SessionChainedSequentialGets(benchmark::State& state) {
    const platform::URL url = *platform::URL::fromString(baseURL() + kSmallPath);
    Completions completions;
    CPUCounter cpu(state);
    for (auto _ : state) {
        completions.expect(1);
        startChainedGets(url, kSequentialRequests, completions);
        if (!completions.wait()) state.SkipWithError("short answer");
    }
    state.SetItemsProcessed(state.iterations() * kSequentialRequests);
}

void BM_CurlEasySequentialGets(benchmark::State& state) {
    std::string body;
    CURL* easy = makeEasy(baseURL() + kSmallPath, &body);
    CPUCounter cpu(state);
    for (auto _ : state) {
        for (int i = 0; i < kSequentialRequests; ++i) {
            body.clear();
            if (curl_easy_perform(easy) != CURLE_OK || body.size() != kSmallBody) state.SkipWithError("short answer");
        }
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations() * kSequentialRequests);
}

void BM_SessionConcurrentGets(benchmark::State& state) {
    const platform::URL url = *platform::URL::fromString(baseURL() + kSmallPath);
    Completions completions;
    CPUCounter cpu(state);
    for (auto _ : state) {
        completions.expect(kConcurrentRequests);
        for (int i = 0; i < kConcurrentRequests; ++i) startSessionGet(url, completions, kSmallBody);
        if (!completions.wait()) state.SkipWithError("short answer");
    }
    state.SetItemsProcessed(state.iterations() * kConcurrentRequests);
}

void BM_CurlMultiConcurrentGets(benchmark::State& state) {
    const std::string url = baseURL() + kSmallPath;
    std::vector<std::string> bodies(kConcurrentRequests);
    std::vector<CURL*> easies;
    for (auto& body : bodies) easies.push_back(makeEasy(url, &body));
    CURLM* multi = curl_multi_init();
    CPUCounter cpu(state);
    for (auto _ : state) {
        for (int i = 0; i < kConcurrentRequests; ++i) {
            bodies[i].clear();
            curl_multi_add_handle(multi, easies[i]);
        }
        int running = kConcurrentRequests;
        while (running > 0) {
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                if (message->data.result != CURLE_OK) state.SkipWithError("failed");
                curl_multi_remove_handle(multi, message->easy_handle);
            }
            if (running > 0) curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        }
        for (const auto& body : bodies) {
            if (body.size() != kSmallBody) state.SkipWithError("short answer");
        }
    }
    for (CURL* easy : easies) curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kConcurrentRequests);
}

void BM_SessionLargeDownload(benchmark::State& state) {
    const platform::URL url = *platform::URL::fromString(baseURL() + kLargePath);
    Completions completions;
    CPUCounter cpu(state);
    for (auto _ : state) {
        completions.expect(1);
        startSessionGet(url, completions, kLargeBody);
        if (!completions.wait()) state.SkipWithError("short answer");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeBody));
}

void BM_CurlEasyLargeDownload(benchmark::State& state) {
    std::string body;
    CURL* easy = makeEasy(baseURL() + kLargePath, &body);
    CPUCounter cpu(state);
    for (auto _ : state) {
        // A fresh buffer each time, as the session's completion gets.
        std::string().swap(body);
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != kLargeBody) state.SkipWithError("short answer");
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeBody));
}

BENCHMARK(BM_SessionSequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_SessionChainedSequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_CurlEasySequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_SessionConcurrentGets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_CurlMultiConcurrentGets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_SessionLargeDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_CurlEasyLargeDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

BENCHMARK_MAIN();

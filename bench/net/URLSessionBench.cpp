// 1,000 sequential small GETs on loopback against the in-process devserver: through the shared
// URL session, and the same requests through one plain libcurl easy handle (which keeps its
// connection, as the session does). The ratio of the two is the session's overhead.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "devserver/DevServer.h"
#include "platform/net/URLSession.h"

namespace {

constexpr int kRequests = 1000;
const char* kPath = "/bytes/64";

devserver::DevServer& server() {
    static devserver::DevServer* instance = [] {
        auto* s = new devserver::DevServer(devserver::DevServer::Options{.tlsPort = -1});
        if (!s->start()) std::abort();
        return s;
    }();
    return *instance;
}

void BM_SharedSessionGets(benchmark::State& state) {
    const platform::URL url = *platform::URL::fromString(server().baseURL() + kPath);
    auto session = platform::URLSession::shared();
    std::mutex mutex;
    std::condition_variable condition;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            bool done = false;
            size_t bytes = 0;
            session
                ->dataTask(url,
                           [&](auto data, auto, auto error) {
                               std::lock_guard<std::mutex> lock(mutex);
                               bytes = data ? data->size() : 0;
                               done = true;
                               condition.notify_one();
                           })
                ->resume();
            std::unique_lock<std::mutex> lock(mutex);
            condition.wait(lock, [&] { return done; });
            if (bytes != 64) state.SkipWithError("short answer");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_PlainCurlEasyGets(benchmark::State& state) {
    const std::string url = server().baseURL() + kPath;
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            body.clear();
            if (curl_easy_perform(easy) != CURLE_OK || body.size() != 64) state.SkipWithError("short answer");
        }
    }
    curl_easy_cleanup(easy);
    state.SetItemsProcessed(state.iterations() * kRequests);
}

BENCHMARK(BM_SharedSessionGets)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainCurlEasyGets)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();

// A native ad's load on loopback, from the ad loader's loadRequest() to the delegate's received
// native ad, through the devserver's SDK Core page and ad server, with the unified app-install
// answer: its icon, two images and an attribution icon downloaded and decoded, and its own native
// ad page loaded in a real web view. Beside it, the parts that are not the SDK's own work, each
// on its own: the native ad page's load, the page's pre-processing call on the ad's JSON, the ad
// server's answer to a plain POST of a native request's size, and the four pictures' downloads.
// The whole load also reports when its requests reached the devserver, which places those parts
// on its time line. The SDK's own share is the whole load minus those parts and the SDK Core
// page's two calls (bench_ads_load).

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AdsBenchEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/request/loader/GADAdLoader.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"

namespace {

using platform::Value;

devserver::DevServer* gServer = nullptr;

class ReceivingDelegate : public GADNativeAdLoaderDelegate {
public:
    void adLoaderDidReceiveNativeAd(GADAdLoader&, std::shared_ptr<GADNativeAd> ad) override { received = ad; }
    void adLoaderDidFailToReceiveAdWithError(GADAdLoader&, const platform::Error&) override { failed = true; }
    std::shared_ptr<GADNativeAd> received;
    bool failed = false;
};

// Runs the requests at once, as the SDK fetches an ad's pictures, until all have answered.
void fetchAll(const std::vector<platform::URLRequest>& requests) {
    size_t answered = 0;
    for (const auto& request : requests) {
        platform::URLSession::shared()
            ->dataTask(platform::URLRequest(request),
                       [&answered](auto&&...) { platform::DispatchQueue::main()->async([&answered] { ++answered; }); })
            ->resume();
    }
    adsbench::waitFor([&] { return answered == requests.size(); });
}

void setSetting(const char* key, Value value) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{key, std::move(value)}});
    GADSettings::sharedInstance()->flush();
}

void setAnswer(const std::string& adUnit, const std::string& answer) {
    platform::URLRequest request(*platform::URL::fromString(gServer->baseURL() + "/adserver/control/answer"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(R"({"ad_unit": ")" + adUnit + R"(", "answer": ")" + answer + R"("})");
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    fetchAll({request});
}

// Loads one native ad through the ad loader; false when none with its icon arrived.
bool loadNativeAd() {
    auto loader = GADAdLoader::make("bench-native", nullptr, {"6"}, std::nullopt);
    auto delegate = std::make_shared<ReceivingDelegate>();
    loader->setDelegate(delegate);
    loader->loadRequest(nullptr);
    adsbench::waitFor([&] { return delegate->received || delegate->failed; });
    return delegate->received && delegate->received->icon() && delegate->received->icon()->image();
}

constexpr const char* kNativePagePath = "/mads/static/mad/sdk/native/production/native_ads.html";

// When the devserver first and last received a request whose path starts with `prefix`.
std::optional<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>> arrivals(
    const std::string& prefix) {
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>> found;
    for (const auto& request : gServer->requests()) {
        if (request.path.rfind(prefix, 0) != 0) continue;
        if (!found) found.emplace(request.receivedAt, request.receivedAt);
        found->second = request.receivedAt;
    }
    return found;
}

// Runs the loads, with their time line from what reached the devserver as counters, in
// milliseconds after the load call averaged over the loads: when the ad request arrived, when
// the first and the last of the pictures were asked for, when the native ad page was (when a
// page is loaded for the ad), and when the delegate heard.
void timeNativeAdLoads(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    std::map<std::string, double> sums;
    std::map<std::string, int64_t> counts;
    for (auto _ : state) {
        gServer->clearLog();
        const auto start = Clock::now();
        if (!loadNativeAd()) state.SkipWithError("the loader did not deliver a native ad with its icon");
        const auto end = Clock::now();
        const auto add = [&](const char* name, Clock::time_point at) {
            sums[name] += std::chrono::duration<double, std::milli>(at - start).count();
            ++counts[name];
        };
        if (auto adRequest = arrivals("/mads/gma")) add("ad_request_at_ms", adRequest->first);
        if (auto pictures = arrivals("/native/image/")) {
            add("first_picture_at_ms", pictures->first);
            add("last_picture_at_ms", pictures->second);
        }
        if (auto page = arrivals(kNativePagePath)) add("page_request_at_ms", page->first);
        add("delegate_at_ms", end);
    }
    for (const auto& [name, sum] : sums) state.counters[name] = sum / double(counts[name]);
}

void BM_NativeAdLoadToDidReceiveNativeAd(benchmark::State& state) {
    setAnswer("bench-native", "native_app_install");
    timeNativeAdLoads(state);
}

std::shared_ptr<GADNativeAdContext> loadPage() {
    std::shared_ptr<GADNativeAdContext> loaded;
    bool done = false;
    GADNativeAdContext::loadWithEventContext(GADEventContext::make(), [&](auto context, auto) {
        loaded = context;
        done = true;
    });
    adsbench::waitFor([&] { return done; });
    return loaded;
}

void BM_NativeAdPageLoad(benchmark::State& state) {
    for (auto _ : state) {
        if (!loadPage()) state.SkipWithError("the native ad page did not load");
    }
}

// The app-install ad as the ad server sends it, its addresses pointing at the devserver.
std::string appInstallAnswer() {
    std::ifstream file(gServer->fixturesDir() + "/adserver/native_app_install.json");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string placeholder = "{{BASE_URL}}";
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), gServer->baseURL());
    }
    return text;
}

void BM_NativePagePreprocessCall(benchmark::State& state) {
    auto page = loadPage();
    auto answer = Value::fromJSON(appInstallAnswer());
    if (!page || !answer || !answer->find("ads") || !answer->find("ads")->isArray()) {
        state.SkipWithError("no page or no ad");
        return;
    }
    const Value ad = answer->find("ads")->asArray()->front();
    const Value::Dictionary json{{"ads", Value::array({ad})}};
    for (auto _ : state) {
        bool done = false;
        page->preprocessNativeAdDictionary(json, [&](auto result, auto) {
            done = true;
            if (!result) state.SkipWithError("the page did not pre-process the ad");
        });
        adsbench::waitFor([&] { return done; });
    }
}

void BM_PlainPostOfANativeRequestToTheAdServer(benchmark::State& state) {
    // A form POST of the size the page builds for a native request.
    const std::string body =
        R"(request_id=1&slotname=bench-native&format=native&sig={"slotname":"bench-native","pad":")" +
        std::string(1300, 'a') + R"("})";
    platform::URLRequest request(*platform::URL::fromString(gServer->baseURL() + "/mads/gma"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(body);
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded; charset=UTF-8", "Content-Type");
    for (auto _ : state) fetchAll({request});
}

void BM_NativeAdPictureDownloads(benchmark::State& state) {
    std::vector<platform::URLRequest> requests;
    for (const char* path : {"/native/image/64x64.png", "/native/image/1200x627.png", "/native/image/600x600.png",
                             "/native/image/15x15.png"}) {
        requests.emplace_back(*platform::URL::fromString(gServer->baseURL() + path));
    }
    for (auto _ : state) fetchAll(requests);
}

}  // namespace

BENCHMARK(BM_NativeAdLoadToDidReceiveNativeAd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeAdPageLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativePagePreprocessCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPostOfANativeRequestToTheAdServer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeAdPictureDownloads)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gServer = &adsbench::startDevserverEnvironment("native-ad-bench");
    setSetting("native_ad_html_url", Value(gServer->baseURL() + kNativePagePath));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

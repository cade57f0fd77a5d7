// A native ad's load on loopback, from the ad loader's loadRequest() to the delegate's received
// native ad, through the devserver's SDK Core page and ad server, with the unified app-install
// answer: its icon, two images and an attribution icon downloaded and decoded, and its own native
// ad page loaded in a real web view. Beside it, the part that is not the SDK's own work: the
// native ad page's load alone (the SDK Core page calls and the ad server exchange are in
// bench_ads_load).

#include <benchmark/benchmark.h>

#include <memory>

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

void setAnswer(const std::string& adUnit, const std::string& answer) {
    platform::URLRequest request(*platform::URL::fromString(gServer->baseURL() + "/adserver/control/answer"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(R"({"ad_unit": ")" + adUnit + R"(", "answer": ")" + answer + R"("})");
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    bool done = false;
    platform::URLSession::shared()
        ->dataTask(std::move(request), [&done](auto&&...) { platform::DispatchQueue::main()->async([&done] { done = true; }); })
        ->resume();
    adsbench::waitFor([&] { return done; });
}

void BM_NativeAdLoadToDidReceiveNativeAd(benchmark::State& state) {
    setAnswer("bench-native", "native_app_install");
    for (auto _ : state) {
        auto loader = GADAdLoader::make("bench-native", nullptr, {"6"}, std::nullopt);
        auto delegate = std::make_shared<ReceivingDelegate>();
        loader->setDelegate(delegate);
        loader->loadRequest(nullptr);
        adsbench::waitFor([&] { return delegate->received || delegate->failed; });
        if (!delegate->received || !delegate->received->icon() || !delegate->received->icon()->image()) {
            state.SkipWithError("the loader did not deliver a native ad with its icon");
        }
    }
}

void BM_NativeAdPageLoad(benchmark::State& state) {
    for (auto _ : state) {
        bool done = false;
        GADNativeAdContext::loadWithEventContext(GADEventContext::make(), [&](auto context, auto) {
            done = true;
            if (!context) state.SkipWithError("the native ad page did not load");
        });
        adsbench::waitFor([&] { return done; });
    }
}

}  // namespace

BENCHMARK(BM_NativeAdLoadToDidReceiveNativeAd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeAdPageLoad)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    gServer = &adsbench::startDevserverEnvironment("native-ad-bench");
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"native_ad_html_url", Value(gServer->baseURL() + "/mads/static/mad/sdk/native/production/native_ads.html")}});
    GADSettings::sharedInstance()->flush();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#pragma once
// What the native rendering tests share: the devserver's native ad page as the SDK's, a server
// transaction of the tests' own for rendering without a request, and the page's recorded calls.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <vector>

#include "NativeAdRecorders.h"
#include "PageRoadSupport.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/request/render/GADAdRendering.h"
#include "ads/request/render/GADServerResponse.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/web/WKWebView.h"

namespace nativetest {

using pageroad::control;
using pageroad::server;
using pageroad::waitFor;

// The SDK's native ad page and native video page are the devserver's, its controls back to
// their defaults. The video page's own bound (10 s) is one a loaded machine can pass, and a page
// that does not load in time leaves the ad with its image: the tests here are not about it.
inline void pointAtNativePage() {
    pageroad::pointAtDevserver();
    pageroad::setSettings(
        {{"native_ad_html_url", platform::Value(server().baseURL() + "/mads/static/mad/sdk/native/production/native_ads.html")},
         {"native_ad_video_support_url", platform::Value(server().baseURL() + "/vorov/sdkloader/native_video.html")},
         {"media_content_load_timeout_sec", platform::Value(int64_t(60))}});
    control("POST", "/native/control/reset", "{}");
}

// The one native ad of the ad server's `answer`, loaded for template 6 through an ad loader that
// `loader` keeps afterwards.
inline std::shared_ptr<GADNativeAd> loadNativeAnswer(const std::string& answer, std::shared_ptr<GADAdLoader>& loader) {
    const std::string adUnit = "native-view-" + answer;
    control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + adUnit + R"(", "answer": ")" + answer + R"("})");
    loader = GADAdLoader::make(adUnit, nullptr, {"6"}, std::nullopt);
    auto delegate = std::make_shared<adstest::NativeLoaderRecorder>();
    loader->setDelegate(delegate);
    loader->loadRequest(nullptr);
    EXPECT_TRUE(waitFor([&] { return delegate->finishes > 0; }, 60));
    EXPECT_EQ(delegate->errors, std::vector<std::string>{});
    return delegate->ads.size() == 1 ? delegate->ads[0] : nullptr;
}

// Replaces {{BASE_URL}} in a configuration's JSON text and parses it.
inline platform::Value::Dictionary configuration(std::string json) {
    const std::string placeholder = "{{BASE_URL}}";
    for (size_t at = json.find(placeholder); at != std::string::npos; at = json.find(placeholder, at)) {
        json.replace(at, placeholder.size(), server().baseURL());
    }
    return *platform::Value::fromJSON(json).value().asDictionary();
}

class TestRenderingRequest : public GADRenderingRequest {
public:
    std::shared_ptr<GADEventContext> context() const override { return context_; }
    std::string requestID() const override { return "native-test"; }
    platform::Value::Dictionary signals() const override { return {}; }
    std::string requestOrigin() const override { return ""; }
    std::optional<platform::URLRequest> URLRequest() const override { return std::nullopt; }

private:
    std::shared_ptr<GADEventContext> context_ = GADEventContext::make(GADEventContext::rootContext(), "request");
};

inline std::shared_ptr<const GADServerTransaction> transactionWithCommon(const platform::Value::Dictionary& common) {
    auto response = std::make_shared<GADServerResponse>(platform::Value::Dictionary{{"common", platform::Value(common)}},
                                                        nullptr, platform::Value::Data{});
    return std::make_shared<GADServerTransaction>(std::make_shared<TestRenderingRequest>(), response);
}

// Every answer of one render, in order.
struct RenderAnswers {
    struct Answer {
        GADAds ads;
        GADErrors errors;
        std::optional<std::string> adNetworkClassName;
    };
    std::vector<Answer> answers;
    std::mutex lock;

    GADRenderCompletion completion() {
        return [this](std::optional<GADAds> ads, std::optional<GADErrors> errors, GADAdRenderingMetadata metadata) {
            std::lock_guard<std::mutex> guard(lock);
            answers.push_back({ads.value_or(GADAds{}), errors.value_or(GADErrors{}), metadata.adNetworkClassName});
        };
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return answers.size();
    }
};

// The arguments the native ad page received for calls of `function`, in order.
inline platform::Value::Array nativePageCalls(const std::string& function) {
    platform::Value::Array found;
    auto calls = control("GET", "/native/control/calls");
    for (const auto& call : calls.isArray() ? *calls.asArray() : platform::Value::Array{}) {
        const auto* name = call.find("function");
        const auto* argument = call.find("argument");
        if (name && argument && name->stringValue() == function) found.push_back(*argument);
    }
    return found;
}

// The value of a script in the page of a web ad view, read again until `done` holds or the wait
// ends; the last reading.
template <typename Done>
platform::Value pageValueUntil(const std::shared_ptr<GADWebAdView>& view, const std::string& script, Done done) {
    platform::Value last;
    if (!view) return last;
    waitFor([&] {
        // Shared with the completion, which may come after a timed-out wait.
        auto answer = std::make_shared<std::optional<platform::Value>>();
        view->webViewController()->webView()->evaluateJavaScript(
            script, [answer](platform::Result<platform::Value> result) { *answer = result ? result.value() : platform::Value(); });
        waitFor([&] { return answer->has_value(); }, 10);
        last = answer->value_or(platform::Value());
        return done(last);
    }, 30);
    return last;
}

}  // namespace nativetest

#pragma once
// A publisher's page in a real web view, for the tests of registered web views: loading it and
// running script in it, waiting on the main loop for the page's own process.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "AdsTestEnvironment.h"
#include "platform/net/URL.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKWebView.h"
#include "platform/web/WKWebViewConfiguration.h"

namespace pawtest {

class LoadDelegate : public platform::WKNavigationDelegate {
public:
    bool finished = false;
    void webViewDidFinishNavigation(platform::WKWebView&, const std::shared_ptr<platform::WKNavigation>&) override {
        finished = true;
    }
};

struct PublisherPage {
    std::shared_ptr<platform::WKWebView> webView =
        platform::WKWebView::make({{0, 0}, {320, 480}}, platform::WKWebViewConfiguration());
    std::shared_ptr<LoadDelegate> delegate = std::make_shared<LoadDelegate>();

    void load(const std::string& html) {
        delegate->finished = false;
        webView->setNavigationDelegate(delegate);
        webView->loadHTMLString(html, platform::URL::fromString("https://publisher.test.example/"));
        EXPECT_TRUE(adstest::waitUntil([&] { return delegate->finished; }));
    }
    std::optional<platform::Value> evaluate(const std::string& expression) {
        // Shared, so that an answer arriving after a failed wait finds it alive.
        struct Answer {
            std::optional<platform::Value> value;
            bool done = false;
        };
        auto answer = std::make_shared<Answer>();
        webView->evaluateJavaScript(expression, [answer](platform::Result<platform::Value> result) {
            if (result.ok()) answer->value = result.value();
            answer->done = true;
        });
        EXPECT_TRUE(adstest::waitUntil([&] { return answer->done; })) << expression;
        return answer->value;
    }
};

}  // namespace pawtest

// The web view against the devserver: HTTPS with the certificate the build made, trusted through
// the development bundle, and what the page then sends back to the server.

#include <gtest/gtest.h>

#include "devserver/DevServer.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/web/WKWebView.h"

namespace {

using namespace platform;

class Recorder : public WKNavigationDelegate {
public:
    std::vector<std::string> events;
    void webViewDidFinishNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&) override {
        events.push_back("finish");
    }
    void webViewDidFailProvisionalNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&, const Error& e) override {
        events.push_back("failProvisional " + std::to_string(e.code()));
    }
    void webViewDidFailNavigation(WKWebView&, const std::shared_ptr<WKNavigation>&, const Error& e) override {
        events.push_back("fail " + std::to_string(e.code()));
    }
};

TEST(WebViewDevServerTest, LoadsAnHTTPSPageTrustedThroughTheDevelopmentBundle) {
    Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
    devserver::DevServer::Options options;
    options.registerRoutes = false;
    devserver::DevServer server(options);
    server.addRoute("GET", "/web/page", [](const devserver::Request&, devserver::Response& response) {
        response.contentType = "text/html; charset=utf-8";
        response.body = "<title>Dev</title><script>fetch('/web/ping?from=' + location.protocol)</script><p>dev page</p>";
    });
    server.addRoute("GET", "/web/ping", [](const devserver::Request&, devserver::Response& response) {
        response.body = "pong";
    });
    ASSERT_TRUE(server.start());

    auto recorder = std::make_shared<Recorder>();
    auto webView = WKWebView::make(CGRectMake(0, 0, 320, 200));
    webView->setNavigationDelegate(recorder);
    webView->loadRequest(URLRequest(*URL::fromString(server.tlsBaseURL() + "/web/page")));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recorder->events.empty(); }, 30));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"finish"});
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return webView->title() == "Dev"; }, 10));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requestCount("/web/ping") == 1; }, 30));
    auto pings = server.requests("/web/ping");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].query, "from=https:");
    EXPECT_TRUE(pings[0].tls);
}

}  // namespace

// The web view against the devserver: HTTPS with the certificate the build made, trusted through
// the development bundle, and what the page then sends back to the server.

#include <gtest/gtest.h>

#include "devserver/DevServer.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/web/WKWebView.h"
#include "platform/web/WKWebsiteDataStore.h"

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

// A devserver with none of its own routes, serving `html` at /web/page.
std::unique_ptr<devserver::DevServer> makeServer(std::string html) {
    Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
    devserver::DevServer::Options options;
    options.registerRoutes = false;
    auto server = std::make_unique<devserver::DevServer>(options);
    server->addRoute("GET", "/web/page", [html](const devserver::Request&, devserver::Response& response) {
        response.contentType = "text/html; charset=utf-8";
        response.body = html;
    });
    return server;
}

TEST(WebViewDevServerTest, LoadsAnHTTPSPageTrustedThroughTheDevelopmentBundle) {
    auto owned = makeServer("<title>Dev</title><script>fetch('/web/ping?from=' + location.protocol)</script><p>dev page</p>");
    devserver::DevServer& server = *owned;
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

// The first page of a fresh server in a fresh store goes through the certificate check (a new
// port, so that no connection of an earlier check is taken up again), which the engine
// reports as a failed load before it loads the page again. A stop or another load asked for as
// that first load ends (the moment a browser's stop button sees the page as no longer loading, or
// just after) ends the navigation, once, as cancelled: the engine's second load must neither undo
// the stop nor be left without an end.
TEST(WebViewDevServerTest, AStopOrLoadAsTheCertificateCheckEndsTheFirstLoadCancelsItsNavigation) {
    enum class Act { StopAtOnce, StopFromTheQueue, LoadFromTheQueue };
    for (Act act : {Act::StopAtOnce, Act::StopFromTheQueue, Act::LoadFromTheQueue}) {
        SCOPED_TRACE(static_cast<int>(act));
        auto server = makeServer("<title>Dev</title>");
        ASSERT_TRUE(server->start());
        const std::string page = server->tlsBaseURL() + "/web/page";
        WKWebViewConfiguration configuration;
        configuration.setWebsiteDataStore(WKWebsiteDataStore::nonPersistentDataStore());
        auto recorder = std::make_shared<Recorder>();
        auto webView = WKWebView::make(CGRectMake(0, 0, 320, 200), configuration);
        webView->setNavigationDelegate(recorder);
        std::weak_ptr<WKWebView> weak = webView;
        bool acted = false;
        auto observation = webView->observe("loading", KeyValueObservingOptions::New, [&](const KeyValueChange& change) {
            if (change.newValue->boolValue() || acted) return;
            acted = true;
            if (act == Act::StopAtOnce) {
                webView->stopLoading();
                return;
            }
            DispatchQueue::main()->async([weak, act, page] {
                auto view = weak.lock();
                if (!view) return;
                if (act == Act::StopFromTheQueue) {
                    view->stopLoading();
                } else {
                    view->loadRequest(URLRequest(*URL::fromString(page)));
                }
            });
        });
        webView->loadRequest(URLRequest(*URL::fromString(page)));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recorder->events.empty(); }, 30));
        EXPECT_EQ(recorder->events[0], "failProvisional -999");
        // A second end of the stopped navigation would come before the next one's.
        if (act != Act::LoadFromTheQueue) webView->loadRequest(URLRequest(*URL::fromString(page)));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder->events.size() >= 2; }, 30));
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"failProvisional -999", "finish"}));
    }
}

}  // namespace

/*
 * Starts a devserver on the development bundle, adds fixed HTML pages to it, and loads them in web
 * views whose navigation delegates log events, pumping until each load ends.
 */
#include "DevServerWebSupport.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"

namespace webtest {

using namespace platform;

DevServerPages::DevServerPages() {
    Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
    devserver::DevServer::Options options;
    options.registerRoutes = false;
    server_ = std::make_unique<devserver::DevServer>(options);
    EXPECT_TRUE(server_->start());
}

void DevServerPages::page(const std::string& path, std::string html) {
    server_->addRoute("GET", path, [html = std::move(html)](const devserver::Request&, devserver::Response& response) {
        response.contentType = "text/html; charset=utf-8";
        response.body = html;
    });
}

RecordedWebView makeRecordedWebView(const WKWebViewConfiguration& configuration, CGRect frame) {
    RecordedWebView view;
    view.webView = WKWebView::make(frame, configuration);
    view.webView->setNavigationDelegate(view.delegate);
    return view;
}

bool loadURLAndWait(RecordedWebView& view, const std::string& url) {
    // The event list keeps entries of earlier loads. With one "finish" already in it, the scan
    // below starts at index 1, so the old entry cannot end this wait.
    size_t before = view.delegate->events.size();
    view.webView->loadRequest(URLRequest(*URL::fromString(url)));
    auto ended = [&] {
        for (size_t i = before; i < view.delegate->events.size(); ++i) {
            if (view.delegate->events[i] == "finish" || view.delegate->events[i].rfind("fail", 0) == 0) return true;
        }
        return false;
    };
    // A failure ends the wait as well, so a bad load returns false without using up the 30
    // seconds.
    return waitFor(ended, 30) && view.delegate->events.back() == "finish";
}

}  // namespace webtest

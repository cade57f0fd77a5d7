#pragma once
// What the devserver web view tests share: a devserver with the development bundle, serving the
// pages a test adds, and web views that record their delegate's events.

#include <memory>
#include <string>

#include "../WebTestSupport.h"
#include "devserver/DevServer.h"

namespace webtest {

class DevServerPages {
public:
    DevServerPages();
    // Serves `html` at `path` (an exact path) over HTTP and HTTPS.
    void page(const std::string& path, std::string html);
    devserver::DevServer& server() { return *server_; }

private:
    std::unique_ptr<devserver::DevServer> server_;
};

// A web view with its own recording navigation delegate, loaded from `url` (false when the load
// did not finish).
struct RecordedWebView {
    std::shared_ptr<platform::WKWebView> webView;
    std::shared_ptr<RecordingNavigationDelegate> delegate = std::make_shared<RecordingNavigationDelegate>();
};
RecordedWebView makeRecordedWebView(const platform::WKWebViewConfiguration& configuration = {},
                                    platform::CGRect frame = platform::CGRectMake(0, 0, 320, 480));
bool loadURLAndWait(RecordedWebView& view, const std::string& url);

}  // namespace webtest

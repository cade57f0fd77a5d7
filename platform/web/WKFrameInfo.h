#pragma once
// What a web view knows of one frame of its page: a message's sender, a navigation's source or
// target, the frame a script is run in.

#include <memory>
#include <string>

#include "platform/net/URLRequest.h"

namespace platform {

class WKWebView;

// The origin of a frame's document: scheme, host and port (0 when the scheme's default).
struct WKSecurityOrigin {
    std::string protocol;
    std::string host;
    int port = 0;
    bool operator==(const WKSecurityOrigin&) const = default;
};

class WKFrameInfo {
public:
    // `handle` names the frame to its web view (given by the web view to frames it heard from;
    // empty for a frame known only by its URL, which scripts can be run in only when it is the
    // main frame).
    WKFrameInfo(bool mainFrame, URLRequest request, WKSecurityOrigin origin = {}, std::weak_ptr<WKWebView> webView = {},
                std::string handle = {})
        : mainFrame_(mainFrame),
          request_(std::move(request)),
          origin_(std::move(origin)),
          webView_(std::move(webView)),
          handle_(std::move(handle)) {}

    bool isMainFrame() const { return mainFrame_; }
    // The request of the frame's current document.
    const URLRequest& request() const { return request_; }
    const WKSecurityOrigin& securityOrigin() const { return origin_; }
    // Null once the web view is gone.
    std::shared_ptr<WKWebView> webView() const { return webView_.lock(); }
    // The frame's document URL as text ("about:srcdoc" for inline frames, which no URL holds).
    std::string urlString() const { return request_.url() ? request_.url()->absoluteString() : urlText_; }
    const std::string& handle() const { return handle_; }

    // A frame known by its URL text only.
    static WKFrameInfo withURLString(bool mainFrame, const std::string& urlString);

private:
    bool mainFrame_;
    URLRequest request_;
    WKSecurityOrigin origin_;
    std::weak_ptr<WKWebView> webView_;
    std::string handle_;
    std::string urlText_;
};

inline WKFrameInfo WKFrameInfo::withURLString(bool mainFrame, const std::string& urlString) {
    auto url = URL::fromString(urlString);
    WKFrameInfo info(mainFrame, url ? URLRequest(*url) : URLRequest());
    info.urlText_ = urlString;
    return info;
}

}  // namespace platform

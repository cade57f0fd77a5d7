#pragma once
// A message a page posted with window.webkit.messageHandlers.NAME.postMessage(body).

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/web/WKContentWorld.h"
#include "platform/web/WKFrameInfo.h"

namespace platform {

class WKWebView;

class WKScriptMessage {
public:
    WKScriptMessage(std::string name, Value body, WKFrameInfo frameInfo, std::shared_ptr<WKContentWorld> world,
                    std::weak_ptr<WKWebView> webView = {})
        : name_(std::move(name)),
          body_(std::move(body)),
          frameInfo_(std::move(frameInfo)),
          world_(std::move(world)),
          webView_(std::move(webView)) {}

    const std::string& name() const { return name_; }
    // The posted value (undefined arrives as null).
    const Value& body() const { return body_; }
    // The posting frame: scripts run with it as their frame reach that frame (a reply goes to the
    // frame that asked).
    const WKFrameInfo& frameInfo() const { return frameInfo_; }
    const std::shared_ptr<WKContentWorld>& world() const { return world_; }
    // The web view whose page posted; null once it is gone.
    std::shared_ptr<WKWebView> webView() const { return webView_.lock(); }

private:
    std::string name_;
    Value body_;
    WKFrameInfo frameInfo_;
    std::shared_ptr<WKContentWorld> world_;
    std::weak_ptr<WKWebView> webView_;
};

}  // namespace platform

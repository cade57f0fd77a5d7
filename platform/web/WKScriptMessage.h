#pragma once
// A message a page posted with window.webkit.messageHandlers.NAME.postMessage(body).

#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/web/WKContentWorld.h"
#include "platform/web/WKFrameInfo.h"

namespace platform {

class WKScriptMessage {
public:
    WKScriptMessage(std::string name, Value body, WKFrameInfo frameInfo, std::shared_ptr<WKContentWorld> world)
        : name_(std::move(name)), body_(std::move(body)), frameInfo_(std::move(frameInfo)), world_(std::move(world)) {}

    const std::string& name() const { return name_; }
    // The posted value (undefined arrives as null).
    const Value& body() const { return body_; }
    const WKFrameInfo& frameInfo() const { return frameInfo_; }
    const std::shared_ptr<WKContentWorld>& world() const { return world_; }

private:
    std::string name_;
    Value body_;
    WKFrameInfo frameInfo_;
    std::shared_ptr<WKContentWorld> world_;
};

}  // namespace platform

#pragma once
// A script that the web view injects into every page it loads, at document start or end, into
// the main frame only or into every frame, in a content world (the page world by default).

#include <memory>
#include <string>

#include "platform/web/WKContentWorld.h"

namespace platform {

enum class WKUserScriptInjectionTime : int { AtDocumentStart = 0, AtDocumentEnd = 1 };

class WKUserScript {
public:
    WKUserScript(std::string source, WKUserScriptInjectionTime injectionTime, bool forMainFrameOnly,
                 std::shared_ptr<WKContentWorld> contentWorld = WKContentWorld::pageWorld())
        : source_(std::move(source)),
          injectionTime_(injectionTime),
          forMainFrameOnly_(forMainFrameOnly),
          contentWorld_(contentWorld ? std::move(contentWorld) : WKContentWorld::pageWorld()) {}

    const std::string& source() const { return source_; }
    WKUserScriptInjectionTime injectionTime() const { return injectionTime_; }
    bool isForMainFrameOnly() const { return forMainFrameOnly_; }
    const std::shared_ptr<WKContentWorld>& contentWorld() const { return contentWorld_; }

private:
    std::string source_;
    WKUserScriptInjectionTime injectionTime_;
    bool forMainFrameOnly_;
    std::shared_ptr<WKContentWorld> contentWorld_;
};

}  // namespace platform

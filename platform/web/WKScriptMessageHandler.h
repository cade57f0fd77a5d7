#pragma once
// Receives the messages a page posts under the name the handler was registered with.

namespace platform {

class WKUserContentController;
class WKScriptMessage;

class WKScriptMessageHandler {
public:
    virtual ~WKScriptMessageHandler() = default;
    // Called on the main thread, in the order the page posted.
    virtual void userContentControllerDidReceiveScriptMessage(WKUserContentController& controller,
                                                              const WKScriptMessage& message) = 0;
};

}  // namespace platform

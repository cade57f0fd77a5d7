#pragma once
// The executor a session context calls for: its web view for HTML and script-only contexts, a
// light script context running the service script and the verification scripts for native ones.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ads/measure/omid/GADOMIDJSExecutor.h"

class GADOMIDAdSessionContext;
class GADOMIDVerificationScriptResource;

namespace platform {
class WKWebView;
}

class GADOMIDJSExecutorFactory {
public:
    // nullptr for a missing context or web view.
    static std::shared_ptr<GADOMIDJSExecutor> JSExecutorForContext(const std::shared_ptr<GADOMIDAdSessionContext>& context);
    static std::shared_ptr<GADOMIDJSExecutor> JSExecutorWithWebView(const std::shared_ptr<platform::WKWebView>& webView);
    // Runs the service script first, then downloads every resource, keyed by its injection
    // identifier; the downloads finish in any order.
    static std::shared_ptr<GADOMIDJSExecutor> JSExecutorWithResources(
        const std::map<std::string, std::shared_ptr<GADOMIDVerificationScriptResource>>& resources,
        const std::optional<std::string>& script);
};

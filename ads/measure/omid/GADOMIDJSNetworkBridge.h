#pragma once
// The network functions of a light script context ("sendUrl" and "downloadJavaScriptResource" on
// "omidNative") and the download of native sessions' verification scripts. Callbacks run on the
// executor's queue; a URL text that does not parse does nothing at all.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ads/measure/omid/GADOMIDJSInvoker.h"
#include "platform/foundation/Error.h"
#include "platform/net/URL.h"

namespace platform {
class JSContext;
class JSValue;
}  // namespace platform

class GADOMIDJSNetworkBridge : public std::enable_shared_from_this<GADOMIDJSNetworkBridge> {
public:
    static std::shared_ptr<GADOMIDJSNetworkBridge> make() {
        return std::shared_ptr<GADOMIDJSNetworkBridge>(new GADOMIDJSNetworkBridge());
    }

    void setJSInvoker(std::weak_ptr<GADOMIDJSInvoker> invoker) { invoker_ = std::move(invoker); }
    void setupMethodsForJSObject(platform::JSContext& context, std::string_view objectName);

    // A ping: the failure callback on a transport error, else the success callback (whatever the
    // status), each without arguments.
    void sendURL(std::string_view urlText, std::shared_ptr<platform::JSValue> success,
                 std::shared_ptr<platform::JSValue> failure);
    // A text download: the text to the success callback, or an error number to the failure
    // callback (GADOMIDScriptErrorNumber; 2 for a body that is not text).
    void downloadJavaScriptResource(std::string_view urlText, std::shared_ptr<platform::JSValue> success,
                                    std::shared_ptr<platform::JSValue> failure);
    // Downloads a verification script and runs it with its injection identifier visible as
    // this.omidVerificationProperties.injectionId; a failed download runs nothing.
    void injectJavaScriptFromURL(const platform::URL& url, const std::string& injectionId);

    // The script that runs a downloaded verification script under its injection identifier.
    static std::string wrappedVerificationScript(const std::string& script, const std::string& injectionId);

private:
    GADOMIDJSNetworkBridge() = default;
    std::weak_ptr<GADOMIDJSInvoker> invoker_;
};

// What a script hears of a failed download: 0 offline, 1 resource unavailable, 2 no text, 3 any
// other failure.
int GADOMIDScriptErrorNumber(const std::optional<platform::Error>& error);

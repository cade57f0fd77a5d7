/*
 * Lets scripts send pings and download text, and loads verification scripts on behalf of native
 * code. The installed host functions unpack the script's arguments and forward them to sendURL and
 * downloadJavaScriptResource, while injectJavaScriptFromURL loads text the same way but runs it
 * instead of handing it to a callback. Each request starts a load task on the invoker's queue and
 * reports through the invoker. That invoker is held weakly and must be set before the first
 * request, because without one a request does nothing.
 */
#include "ads/measure/omid/GADOMIDJSNetworkBridge.h"

#include <limits>

#include "ads/measure/omid/GADOMIDJSHostObject.h"
#include "ads/measure/omid/GADOMIDLoadTask.h"
#include "platform/net/URLError.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"

namespace {

using Arguments = std::vector<std::shared_ptr<platform::JSValue>>;

// A URL text the script passed: only a string counts.
std::string urlTextOf(const Arguments& arguments) {
    // Other types are not converted: a script passing the number 42 gets empty text, not "42".
    auto value = GADOMIDHostArgument(arguments, 0);
    return value && value->isString() ? value->toString() : std::string();
}

constexpr int kNoTextErrorNumber = 2;

}  // namespace

int GADOMIDScriptErrorNumber(const std::optional<platform::Error>& error) {
    // No error here means that the load itself succeeded but its body could not be given as text.
    if (!error) return kNoTextErrorNumber;
    switch (error->code()) {
        case platform::URLErrorNotConnectedToInternet: return 0;
        case -1008: return 1;  // resource unavailable
        case std::numeric_limits<int64_t>::max(): return kNoTextErrorNumber;
        // A time-out, for example, ends here and the script hears 3.
        default: return 3;
    }
}

void GADOMIDJSNetworkBridge::setupMethodsForJSObject(platform::JSContext& context, std::string_view objectName) {
    // The context holds on to the installed functions, so they refer to the bridge weakly and do
    // not extend its life. Once it is gone, a call from script does nothing. This needs the bridge
    // to be owned by a shared_ptr, which make ensures.
    std::weak_ptr<GADOMIDJSNetworkBridge> weakSelf = weak_from_this();
    GADOMIDInstallHostFunction(context, objectName, "sendUrl",
                               [weakSelf](platform::JSContext&, const Arguments& arguments) -> std::shared_ptr<platform::JSValue> {
                                   if (auto self = weakSelf.lock())
                                       self->sendURL(urlTextOf(arguments), GADOMIDHostArgument(arguments, 1), GADOMIDHostArgument(arguments, 2));
                                   return nullptr;
                               });
    GADOMIDInstallHostFunction(context, objectName, "downloadJavaScriptResource",
                               [weakSelf](platform::JSContext&, const Arguments& arguments) -> std::shared_ptr<platform::JSValue> {
                                   if (auto self = weakSelf.lock())
                                       self->downloadJavaScriptResource(urlTextOf(arguments), GADOMIDHostArgument(arguments, 1),
                                                                        GADOMIDHostArgument(arguments, 2));
                                   return nullptr;
                               });
}

void GADOMIDJSNetworkBridge::sendURL(std::string_view urlText, std::shared_ptr<platform::JSValue> success,
                                     std::shared_ptr<platform::JSValue> failure) {
    auto url = platform::URL::fromString(urlText);
    auto invoker = invoker_.lock();
    // Neither callback runs on this path, so a script cannot count on always hearing back.
    if (!url || !invoker) return;
    // A ping under way does not keep the invoker alive. If the invoker has gone by the time the
    // ping ends, neither callback is called.
    std::weak_ptr<GADOMIDJSInvoker> weakInvoker = invoker;
    GADOMIDLoadTask::taskToSendPing(*url, invoker->dispatchQueue(),
                                    [weakInvoker, success = std::move(success), failure = std::move(failure)](
                                        std::optional<std::string>, std::optional<platform::Error> error) {
                                        auto invoker = weakInvoker.lock();
                                        if (!invoker) return;
                                        invoker->invokeCallback(error ? failure : success);
                                    })
        ->start();
}

void GADOMIDJSNetworkBridge::downloadJavaScriptResource(std::string_view urlText,
                                                        std::shared_ptr<platform::JSValue> success,
                                                        std::shared_ptr<platform::JSValue> failure) {
    auto url = platform::URL::fromString(urlText);
    auto invoker = invoker_.lock();
    if (!url || !invoker) return;
    std::weak_ptr<GADOMIDJSInvoker> weakInvoker = invoker;
    GADOMIDLoadTask::taskToLoadString(*url, 1, invoker->dispatchQueue(),
                                      [weakInvoker, success = std::move(success), failure = std::move(failure)](
                                          std::optional<std::string> text, std::optional<platform::Error> error) {
                                          auto invoker = weakInvoker.lock();
                                          if (!invoker) return;
                                          // Both conditions are needed: a load with no error and
                                          // no text goes to the failure callback with 2, and one
                                          // that failed offline goes there with 0.
                                          if (!error && text) {
                                              invoker->invokeCallback(success, platform::Value(*text));
                                          } else {
                                              invoker->invokeCallback(failure, platform::Value(GADOMIDScriptErrorNumber(error)));
                                          }
                                      })
        ->start();
}

void GADOMIDJSNetworkBridge::injectJavaScriptFromURL(const platform::URL& url, const std::string& injectionId) {
    auto invoker = invoker_.lock();
    if (!invoker) return;
    std::weak_ptr<GADOMIDJSInvoker> weakInvoker = invoker;
    GADOMIDLoadTask::taskToLoadString(url, 1, invoker->dispatchQueue(),
                                      [weakInvoker, injectionId](std::optional<std::string> text,
                                                                 std::optional<platform::Error> error) {
                                          auto invoker = weakInvoker.lock();
                                          // A failure is dropped silently: there is no retry here
                                          // and the caller is not told. Other scripts load through
                                          // tasks of their own and are not affected.
                                          if (!invoker || error || !text) return;
                                          invoker->invokeScript(wrappedVerificationScript(*text, injectionId));
                                      })
        ->start();
}

// The identifier is set just before the script's text and deleted just after it, so a script must
// read it while its top-level code runs; a function it calls later no longer finds it. An existing
// omidVerificationProperties object is reused, keeping its other properties. The enclosing
// function keeps the script's var declarations out of the global scope, and call(this) hands it
// the same "this" as outside. For identifier "a1", the script sees injectionId equal to 'a1'.
std::string GADOMIDJSNetworkBridge::wrappedVerificationScript(const std::string& script, const std::string& injectionId) {
    return "(function() { this.omidVerificationProperties = this.omidVerificationProperties || {};"
           "this.omidVerificationProperties.injectionId = '" +
           injectionId + "';" + script +
           // A script whose last line is a comment would otherwise swallow the rest of the wrapper.
           "\ndelete this.omidVerificationProperties.injectionId; }).call(this);";
}

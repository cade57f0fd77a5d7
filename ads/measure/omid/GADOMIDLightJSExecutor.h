#pragma once
// The script context of a native ad's measurement: a context of its own with the "omidNative"
// host object (timers, pings, downloads). Every evaluation and callback runs on the executor's
// serial queue, in the order the scripts were handed over, from whatever thread they came.

#include <memory>
#include <optional>
#include <string>

#include "ads/measure/omid/GADOMIDJSExecutor.h"
#include "ads/measure/omid/GADOMIDJSInvoker.h"
#include "ads/measure/omid/GADOMIDJSNetworkBridge.h"
#include "ads/measure/omid/GADOMIDJSTimer.h"

namespace platform {
class JSContext;
}

inline constexpr const char* kGADOMIDLightJSExecutorQueueLabel = "com.iab.omidLightJSExecutor.serial.queue";

class GADOMIDLightJSExecutor : public GADOMIDJSExecutor,
                               public GADOMIDJSInvoker,
                               public std::enable_shared_from_this<GADOMIDLightJSExecutor> {
public:
    // On the main thread: the first script context of the process must be made there.
    static std::shared_ptr<GADOMIDLightJSExecutor> lightJSExecutor();
    ~GADOMIDLightJSExecutor() override;

    void injectJavaScriptFromString(const std::string& script) override;
    bool supportBackgroundThread() const override { return true; }

    void invokeCallback(const std::shared_ptr<platform::JSValue>& callback) override;
    void invokeCallback(const std::shared_ptr<platform::JSValue>& callback,
                        const std::optional<platform::Value>& argument) override;
    void invokeScript(const std::string& script) override;
    void assertOnJavaScriptQueue() const override;
    const std::shared_ptr<platform::DispatchQueue>& dispatchQueue() const override { return dispatchQueue_; }

    // The script environment; touch it only on dispatchQueue().
    const std::shared_ptr<platform::JSContext>& jsContext() const { return jsContext_; }
    const std::shared_ptr<GADOMIDJSTimer>& timer() const { return timer_; }
    const std::shared_ptr<GADOMIDJSNetworkBridge>& networkBridge() const { return networkBridge_; }

private:
    GADOMIDLightJSExecutor(std::shared_ptr<GADOMIDJSTimer> timer, std::shared_ptr<GADOMIDJSNetworkBridge> networkBridge,
                           std::shared_ptr<platform::DispatchQueue> dispatchQueue);
    void setUp();

    std::shared_ptr<platform::JSContext> jsContext_;
    std::shared_ptr<GADOMIDJSTimer> timer_;
    std::shared_ptr<GADOMIDJSNetworkBridge> networkBridge_;
    std::shared_ptr<platform::DispatchQueue> dispatchQueue_;
};

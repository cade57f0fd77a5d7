#pragma once
// The timers of a light script context ("setTimeout", "setInterval", "clearTimeout",
// "clearInterval" on "omidNative"). Delays are clamped to at least 10 ms while the application
// is active and 1000 ms otherwise; a repeating timer is clamped anew at each repeat, from its
// requested delay. Identifiers count from 1 per timer and are never reused. Every script-facing
// operation and all bookkeeping run on the executor's queue.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "ads/measure/omid/GADOMIDJSInvoker.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform {
class JSContext;
class JSValue;
}  // namespace platform

class GADOMIDJSTimer : public std::enable_shared_from_this<GADOMIDJSTimer> {
public:
    static constexpr double kActiveMinTimeoutMs = 10;
    static constexpr double kInactiveMinTimeoutMs = 1000;

    // Reads the application's state now (main thread) and follows its activation notices.
    static std::shared_ptr<GADOMIDJSTimer> timer();

    void setJSInvoker(std::weak_ptr<GADOMIDJSInvoker> invoker) { invoker_ = std::move(invoker); }
    void setupMethodsForJSObject(platform::JSContext& context, std::string_view objectName);

    uint64_t scheduleTimer(double timeoutMs, std::shared_ptr<platform::JSValue> callback, bool repeatable);
    void cancelTimer(uint64_t timerId);
    // Forgets every live timer, on the executor's queue; runs already planned find nothing.
    void cancelAllTimers();
    double minTimeout() const;

private:
    GADOMIDJSTimer() = default;
    void observeApplication();
    void setAppActive(bool active);
    void scheduleTimerWithId(uint64_t timerId, double timeoutMs, std::shared_ptr<platform::JSValue> callback,
                             bool repeatable);
    void handleTimer(uint64_t timerId, double timeoutMs, std::shared_ptr<platform::JSValue> callback, bool repeatable);

    bool isAppActive_ = true;
    std::weak_ptr<GADOMIDJSInvoker> invoker_;
    std::set<uint64_t> timerIds_;
    uint64_t timerIdCounter_ = 0;
    std::vector<platform::NotificationCenter::ObserverToken> observers_;
};

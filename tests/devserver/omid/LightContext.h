#pragma once
// A bare script context set up as the light executor sets up a native session's: "omidNative"
// with timers and pings, then the devserver's service script, then verification scripts wrapped
// with their injection identifier. Timers run only when the test says so; pings are sent to the
// devserver after each evaluation, outside the script engine.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"

namespace omidtest {

class LightContext {
public:
    LightContext();
    // Runs a script (a command statement) and sends the pings it made.
    void evaluate(const std::string& script);
    // Downloads the devserver's verification script and runs it as an injected resource.
    void injectVerificationScript(const std::string& injectionId);
    // Fires the pending timers, and the ones they set, in order.
    void runTimers();
    // A global's value as JSON.
    platform::Value json(const std::string& expression);

private:
    void sendPings();

    std::shared_ptr<platform::JSContext> context_;
    std::vector<std::shared_ptr<platform::JSValue>> timers_;
    struct Ping {
        std::string url;
        std::shared_ptr<platform::JSValue> onSuccess;
    };
    std::vector<Ping> pings_;
};

}  // namespace omidtest

#pragma once
// A bare script context set up as the light executor sets up a native session's: "omidNative"
// with timers, pings and downloads, then the devserver's service script, then verification
// scripts wrapped with their injection identifier. Timers run only when the test says so; pings
// and downloads go to the devserver after each evaluation, outside the script engine.

#include <cstdint>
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
    // Runs a script (a command statement) and sends the pings and downloads it asked for.
    void evaluate(const std::string& script);
    // Downloads the devserver's verification script and runs it as an injected resource.
    void injectVerificationScript(const std::string& injectionId);
    // Fires the pending one-shot timers, and the ones they set, in order; each round also fires
    // every interval once.
    void runTimers();
    // A global's value as JSON.
    platform::Value json(const std::string& expression);

private:
    void sendRequests();

    std::shared_ptr<platform::JSContext> context_;
    struct Timer {
        int64_t id;
        std::shared_ptr<platform::JSValue> callback;
        bool repeating;
    };
    std::vector<Timer> timers_;
    int64_t lastTimerId_ = 0;
    struct Request {
        std::string url;
        std::shared_ptr<platform::JSValue> onSuccess;
        std::shared_ptr<platform::JSValue> onFailure;
        bool download;
    };
    std::vector<Request> requests_;
};

}  // namespace omidtest

#pragma once
// Shared pieces of the measurement library's tests: a foreground application on the virtual
// clock, and scripts run in a light executor's context on its own queue.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AdsTestEnvironment.h"
#include "ads/measure/omid/GADOMIDLightJSExecutor.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/web/JSContext.h"
#include "platform/web/JSValue.h"

namespace omidtest {

// The script's completion value as text, evaluated on the executor's queue after everything
// handed to it before.
inline std::string evaluate(const std::shared_ptr<GADOMIDLightJSExecutor>& executor, const std::string& script) {
    std::string text;
    executor->dispatchQueue()->sync([&] { text = executor->jsContext()->evaluateScript(script)->toString(); });
    return text;
}

// An active application with one foreground scene, on a virtual clock that moves only when told.
class ForegroundApplication : public ::testing::Test {
protected:
    void SetUp() override {
        GADOMIDSDK::sharedInstance()->activate();
        scene_ = platform::UIWindowScene::make();
        scene_->setActivationState(platform::UISceneActivationState::ForegroundActive);
    }
    // The main loop runs while the workers finish: a state walk's block waits for the main queue.
    void TearDown() override {
        adstest::waitUntil([] { return platform::DispatchQueue::waitForWorkersIdle(0); }, 5);
        platform::UIApplication::sharedApplication()->reset();
    }
    void setSceneState(platform::UISceneActivationState state) { scene_->setActivationState(state); }

    platform::VirtualClock::Scope clock_;
    std::shared_ptr<platform::UIWindowScene> scene_;
};

}  // namespace omidtest

#include "NetTestSupport.h"
#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDAdSessionConfiguration.h"
#include "ads/measure/omid/GADOMIDAdSessionContext.h"

namespace omidtest {

// A service script whose "omidBridge" records every call as name(arguments as JSON), in order.
inline constexpr const char* kRecordingServiceScript =
    "var calls = [];"
    "this.omidBridge = new Proxy({}, { get: function(target, name) { return function() {"
    "  calls.push(name + '(' + Array.prototype.map.call(arguments, function(a) {"
    "    return a === undefined ? 'undefined' : JSON.stringify(a); }).join(',') + ')');"
    "}; } });";

inline std::shared_ptr<GADOMIDAdSessionConfiguration> nativeDisplayConfiguration() {
    return GADOMIDAdSessionConfiguration::make(GADOMIDCreativeType::HTMLDisplay, GADOMIDImpressionType::BeginToRender,
                                               GADOMIDOwner::Native, GADOMIDOwner::Native, false)
        .value();
}

// A native session whose scripts record what they receive.
inline std::shared_ptr<GADOMIDAdSession> recordingSession(
    const std::string& identifier,
    std::shared_ptr<GADOMIDAdSessionConfiguration> configuration = nativeDisplayConfiguration()) {
    auto resource = GADOMIDVerificationScriptResource::make(adstest::serverURL("/status/204"));
    auto context = GADOMIDAdSessionContext::makeNative(GADOMIDPartner::make("Zivire", "12.1.0"), kRecordingServiceScript,
                                                       {resource}, std::nullopt, std::nullopt);
    return GADOMIDAdSession::makeWithID(identifier, std::move(configuration), context.value());
}

inline std::shared_ptr<GADOMIDLightJSExecutor> executorOf(const std::shared_ptr<GADOMIDAdSession>& session) {
    return std::static_pointer_cast<GADOMIDLightJSExecutor>(session->bridge()->jsExecutor());
}

// What the session's scripts received so far, one call a line.
inline std::vector<std::string> calls(const std::shared_ptr<GADOMIDAdSession>& session) {
    const std::string text = evaluate(executorOf(session), "calls.join('\\n')");
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The names of the calls, in order.
inline std::vector<std::string> callNames(const std::shared_ptr<GADOMIDAdSession>& session) {
    std::vector<std::string> names;
    for (const std::string& call : calls(session)) names.push_back(call.substr(0, call.find('(')));
    return names;
}

}  // namespace omidtest

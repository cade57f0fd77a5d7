#pragma once
// Shared pieces of the SDK Core tests: a small page that answers every call in both forms (and
// misbehaves on demand), the devserver routes that serve it plainly and signed, and helpers to
// read the page's state.

#include <atomic>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "AdsTestEnvironment.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADBase64.h"
#include "ads/render/web/GADJSContext.h"
#include "devserver/DevServer.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/util/RSAPrivateKey.h"
#include "tests/devserver/ProcessServer.h"

namespace sdkcoretest {

inline constexpr const char* kPagePath = "/test/sdkcore/page.html";
// The devserver's own SDK Core page, standard and signed.
inline constexpr const char* kStandardPath = "/mads/static/sdk/native/sdk-core-v40.html";
inline constexpr const char* kSignedPagePath = "/mads/static/mad/sdk/native/sdk-core-loader-inline.html";
inline constexpr const char* kSignedPath = "/test/sdkcore/signed.html";
inline constexpr const char* kNativeAdPagePath = "/test/native/native_ads.html";

// Plain calls answer through a "result" action, named calls by returning. window.mode: "answer"
// (default), "silent" (never answers), "fail" (success false with an error text). Every call's
// argument is kept in window.calls under the name it came in by.
inline const char* kPage = R"(<!DOCTYPE html><html><body><script>
window.mode = 'answer';
window.calls = {};
window.savedStates = [];
window.constants = {};
// A silent call's promise stays reachable: the engine fails a collected one at once.
window.unanswered = [];
function post(url) { window.webkit.messageHandlers.gadRARUHandler.postMessage(url); }
function answerFor(name, argument) {
  if (name.indexOf('getSdkConstants') >= 0) return window.constants;
  return {name: name, argument: argument, success: true};
}
function plain(name) {
  return function(call) {
    window.calls[name] = call.args;
    if (window.mode === 'silent') return;
    var answer = window.mode === 'fail' ? {success: false, error: 'failed ' + name} : answerFor(name, call.args);
    post('raru://sdk/result?id=' + encodeURIComponent(call.id) + '&result=' + encodeURIComponent(JSON.stringify(answer)));
  };
}
function named(name) {
  return function(x) {
    window.calls[name] = x;
    if (window.mode === 'silent') return new Promise(function(resolve) { window.unanswered.push(resolve); });
    if (window.mode === 'fail') return {success: false, error: 'failed ' + name};
    return answerFor(name, x);
  };
}
var zivire = {vira: {response: {}, request: {}, config: {}, logging: {}, sdkConstants: {}}};
zivire.vira.response.normalize = plain('zivire.vira.response.normalize');
zivire.vira.request.adDictionary = plain('zivire.vira.request.adDictionary');
zivire.vira.request.patchCSRB = plain('zivire.vira.request.patchCSRB');
zivire.vira.request.getSignals = plain('zivire.vira.request.getSignals');
zivire.vira.config.fetchAppSettings = plain('zivire.vira.config.fetchAppSettings');
zivire.vira.logging.postEvents = plain('zivire.vira.logging.postEvents');
zivire.vira.sdkConstants.getSdkConstants = plain('zivire.vira.sdkConstants.getSdkConstants');
var VIRA_Cache = plain('VIRA_Cache');
var VIRA_normalizeResponse = named('VIRA_normalizeResponse');
var VIRA_getAdDictionaryWithErrors = named('VIRA_getAdDictionaryWithErrors');
var VIRA_PatchCSRB = named('VIRA_PatchCSRB');
var VIRA_getSignals = named('VIRA_getSignals');
var VIRA_handleCacheRequest = named('VIRA_handleCacheRequest');
var VIRA_fetchAppSettingsUnwrapped = named('VIRA_fetchAppSettingsUnwrapped');
var VIRA_postLoggingEvents = named('VIRA_postLoggingEvents');
var VIRA_getSdkConstantsUnwrapped = named('VIRA_getSdkConstantsUnwrapped');
function VIRA_reloadSavedState(state) { window.savedStates.push(state === undefined ? null : state); }
function VIRA_ReceiveMessage(name, parameters) { window.calls[name] = parameters; }
</script></body></html>)";

inline devserver::DevServer& server() { return devservertest::processServer(); }

inline std::string serverURL(const std::string& path) { return server().baseURL() + path; }

inline void setSettings(const platform::Value::Dictionary& values) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(values);
    GADSettings::sharedInstance()->flush();
}

// What the signed route answers: the status, the body and the signature header (none: absent).
struct SignedAnswer {
    int status = 200;
    std::string body;
    std::optional<std::string> signature;
};

inline std::mutex& signedLock() {
    static std::mutex lock;
    return lock;
}
inline SignedAnswer& signedAnswer() {
    static SignedAnswer answer;
    return answer;
}
inline void setSignedAnswer(SignedAnswer answer) {
    std::lock_guard<std::mutex> lock(signedLock());
    signedAnswer() = std::move(answer);
}

inline void installRoutes() {
    static std::once_flag once;
    std::call_once(once, [] {
        server().addRoute("GET", kPagePath, [](const devserver::Request&, devserver::Response& response) {
            response.contentType = "text/html; charset=utf-8";
            response.body = kPage;
        });
        server().addRoute("GET", kNativeAdPagePath, [](const devserver::Request&, devserver::Response& response) {
            response.contentType = "text/html; charset=utf-8";
            response.body = "<!DOCTYPE html><html><body><script>window.nativeReady = true;</script></body></html>";
        });
        server().addRoute("GET", kSignedPath, [](const devserver::Request&, devserver::Response& response) {
            std::lock_guard<std::mutex> lock(signedLock());
            response.status = signedAnswer().status;
            response.contentType = "text/html; charset=utf-8";
            response.body = signedAnswer().body;
            if (signedAnswer().signature) response.addHeader("x-raze-signature-sdk-1", *signedAnswer().signature);
        });
    });
}

inline const platform::RSAPrivateKey& signingKey() {
    static const platform::RSAPrivateKey key = [] {
        std::ifstream file(ADS_DEV_SDK_CORE_PRIVATE_KEY);
        std::stringstream text;
        text << file.rdbuf();
        return *platform::RSAPrivateKey::fromPEM(text.str());
    }();
    return key;
}

// The standard-alphabet Base64 signature of the body.
inline std::string signatureOf(const std::string& body) {
    auto signature = signingKey().signPSSSHA256(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    return GADBase64EncodedStringFromData(*signature);
}

// The page's value of a script expression (waits on the main loop).
inline std::optional<platform::Value> evaluate(const std::shared_ptr<GADSDKCoreContext>& page,
                                               const std::string& script) {
    std::optional<platform::Value> value;
    bool done = false;
    page->jsContext()->webViewController()->asyncEvaluateJavaScriptFromString(
        script, [&](std::optional<platform::Value> v, std::optional<platform::Error>) {
            value = std::move(v);
            done = true;
        });
    adstest::waitUntil([&] { return done; });
    return value;
}

struct LoadOutcome {
    bool done = false;
    std::shared_ptr<GADSDKCoreContext> page;
    std::optional<platform::Error> error;
};

inline GADSDKCoreContext::LoadCompletion recordInto(const std::shared_ptr<LoadOutcome>& outcome) {
    return [outcome](std::shared_ptr<GADSDKCoreContext> page, std::optional<platform::Error> error) {
        platform::DispatchQueue::main()->async([outcome, page, error] {
            outcome->page = page;
            outcome->error = error;
            outcome->done = true;
        });
    };
}

// Counts the two notifications of live settings from the page.
struct SettingsUpdateCounter {
    std::atomic<int> settingsUpdates{0};
    std::atomic<int> experimentUpdates{0};
    GADObserverCollection observers;

    SettingsUpdateCounter() {
        observers.addObserverForName("com.zivire.sdk-core-settings.update.did", GADObserverCollection::allObjects(),
                                     nullptr, [this](const GADNotification&) { ++settingsUpdates; });
        observers.addObserverForName("com.zivire.sdk-core-settings.experiment-id.update.did",
                                     GADObserverCollection::allObjects(), nullptr,
                                     [this](const GADNotification&) { ++experimentUpdates; });
    }
};

// Moves the virtual clock and lets the main loop run what became due.
inline void advance(platform::VirtualClock& clock, double seconds) {
    clock.advance(seconds);
    platform::RunLoop::main().runFor(0.1);
}

// A page loaded on the standard road from the test route.
inline std::shared_ptr<GADSDKCoreContext> loadPage() {
    installRoutes();
    setSettings({{"allow_early_networking_before_init", platform::Value("1")},
                 {"sc_html_url", platform::Value(serverURL(kPagePath))}});
    auto outcome = std::make_shared<LoadOutcome>();
    GADSDKCoreContext::loadWithEventContext(GADEventContext::rootContext(), recordInto(outcome));
    adstest::waitUntil([&] { return outcome->done; });
    return outcome->page;
}

// Records one call's answer.
struct CallOutcome {
    bool done = false;
    int calls = 0;
    std::optional<platform::Value::Dictionary> result;
    std::optional<platform::Error> error;

    GADSDKCoreContext::Completion completion() {
        return [this](std::optional<platform::Value::Dictionary> r, std::optional<platform::Error> e) {
            ++calls;
            done = true;
            result = std::move(r);
            error = std::move(e);
        };
    }
};

// A stand-in for a page's script context, as the poster of its actions.
class ActionSource : public platform::Object {};

// Posts the page action `name` with its parameters, as the script interface does.
inline void postAction(const std::string& name, const std::shared_ptr<platform::Object>& source,
                       platform::Value parameters) {
    GADPostNotification("com.zivire.ad.action.received." + name, source,
                        platform::Value::Dictionary{{"parameters", std::move(parameters)}});
}

// The shared controller's page, loaded when needed; none when it could not be had in time.
inline std::shared_ptr<GADSDKCoreContext> sharedControllerPage() {
    auto outcome = std::make_shared<std::pair<bool, std::shared_ptr<GADSDKCoreContext>>>();
    GADJSContextController::sharedInstance()->asyncSDKCoreContext(
        [outcome](std::shared_ptr<GADSDKCoreContext> page, std::optional<platform::Error> error) {
            // Why there is no page, in the output of the test that then fails.
            if (!page && error) std::cerr << "no SDK Core page: " << error->localizedDescription() << "\n";
            platform::DispatchQueue::main()->async([outcome, page] { *outcome = {true, page}; });
        });
    adstest::waitUntil([&] { return outcome->first; });
    return outcome->second;
}

}  // namespace sdkcoretest

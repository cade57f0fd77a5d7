#pragma once
// The pieces the page-road tests share: the process devserver with its SDK Core page and ad
// server, their controls over HTTP, and waiting for asynchronous answers on the main loop.

#include <memory>
#include <optional>
#include <string>

#include "AdsTestEnvironment.h"
#include "ads/core/settings/GADSettings.h"
#include "devserver/DevServer.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"
#include "tests/devserver/ProcessServer.h"

namespace pageroad {

inline devserver::DevServer& server() { return devservertest::processServer(); }

// A control call to the devserver; the answer's JSON (null when there was none).
inline platform::Value control(const std::string& method, const std::string& path, const std::string& body = "") {
    platform::URLRequest request(*platform::URL::fromString(server().baseURL() + path));
    request.setHTTPMethod(method);
    if (!body.empty()) {
        request.setHTTPBody(body);
        request.setValueForHTTPHeaderField("application/json", "Content-Type");
    }
    struct Outcome {
        bool done = false;
        platform::Value value;
    };
    auto outcome = std::make_shared<Outcome>();
    platform::URLSession::shared()
        ->dataTask(std::move(request),
                   [outcome](std::optional<std::vector<uint8_t>> data, std::shared_ptr<const platform::HTTPURLResponse>,
                             std::optional<platform::Error>) {
                       platform::Value value;
                       if (data) {
                           auto parsed = platform::Value::fromJSON(std::string(data->begin(), data->end()));
                           if (parsed) value = parsed.value();
                       }
                       platform::DispatchQueue::main()->async([outcome, value] {
                           outcome->value = value;
                           outcome->done = true;
                       });
                   })
        ->resume();
    adstest::waitUntil([&] { return outcome->done; }, 20);
    return outcome->value;
}

inline void setSettings(const platform::Value::Dictionary& values) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(values);
    GADSettings::sharedInstance()->flush();
}

// The SDK talks to the devserver's page; every control back to its default.
inline void pointAtDevserver() {
    setSettings({{"allow_early_networking_before_init", platform::Value("1")},
                 {"sc_html_url", platform::Value(server().baseURL() + "/mads/static/sdk/native/sdk-core-v40.html")}});
    control("POST", "/sdkcore/control/reset", "{}");
    control("POST", "/adserver/control/reset", "{}");
}

// The arguments of the page's calls whose function name holds `fragment`, in call order.
inline platform::Value::Array pageCallArguments(const std::string& fragment) {
    platform::Value::Array found;
    auto calls = control("GET", "/sdkcore/control/calls");
    for (const auto& call : calls.isArray() ? *calls.asArray() : platform::Value::Array{}) {
        const auto* name = call.find("function");
        const auto* argument = call.find("argument");
        if (name && argument && name->stringValue().find(fragment) != std::string::npos) found.push_back(*argument);
    }
    return found;
}

// The signals the ad server decoded from the last request for the ad unit; null when none.
inline platform::Value signalsOfLastAdRequest(const std::string& adUnit) {
    platform::Value found;
    auto requests = control("GET", "/adserver/control/requests");
    for (const auto& entry : requests.isArray() ? *requests.asArray() : platform::Value::Array{}) {
        const auto* unit = entry.find("ad_unit");
        const auto* signals = entry.find("signals");
        if (unit && *unit == platform::Value(adUnit) && signals) found = *signals;
    }
    return found;
}

// Waits on the main loop until `done`; false on time-out. The bound is the ads tests' own, made
// for real work on a loaded machine.
template <typename Condition>
bool waitFor(Condition done, double seconds = 60) {
    return adstest::waitUntil(done, seconds);
}

}  // namespace pageroad

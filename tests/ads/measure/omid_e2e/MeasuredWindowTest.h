#pragma once
// What the measured-ad tests share: a window on the devserver, and the events our verification
// scripts recorded in a creative's page or, where the session isolates them, in their frames of
// that page, read from the page itself (which the test keeps alive past the ad's release, to see
// the last events). The creatives hand over two: one speaks through the service's communication
// object, one through omid3p; each keeps its own log.

#include <memory>
#include <string>
#include <vector>

#include "MRAIDWindowTest.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/measure/verification/GADAdVerification.h"

namespace omide2e {

class MeasuredWindowTest : public mraide2e::MRAIDWindowTest {
protected:
    void SetUp() override {
        MRAIDWindowTest::SetUp();
        // A native ad's partner name renames the partner for the rest of the process: every test
        // starts from the SDK's own.
        if (auto verification = GADAdVerification::sharedInstance())
            verification->setPartner(GADOMIDPartner::make(kGADAdVerificationPartnerName, kGADSDKRequestIdentifier));
    }

    static constexpr const char* kCommunicationLog = "omidVerificationLog";
    static constexpr const char* kOmid3pLog = "omid3pVerificationLog";
    static constexpr const char* kVerificationLogs[] = {kCommunicationLog, kOmid3pLog};

    // A script's value in the page.
    static platform::Value inPage(const std::shared_ptr<platform::WKWebView>& page, const std::string& script) {
        struct Answer {
            bool done = false;
            platform::Value value;
        };
        // Shared with the completion, which may come after a timed-out wait.
        auto answer = std::make_shared<Answer>();
        page->evaluateJavaScript(script, [answer](platform::Result<platform::Value> result) {
            if (result.ok()) answer->value = *result;
            answer->done = true;
        });
        adstest::waitUntil([&] { return answer->done; }, 30);
        return answer->value;
    }
    // The events so far of the verification script that keeps `log`, in the order it received them.
    static std::vector<platform::Value> events(const std::shared_ptr<platform::WKWebView>& page,
                                               const std::string& log = kCommunicationLog) {
        const platform::Value text = inPage(page,
                                            "JSON.stringify(window." + log + " || (function () {"
                                            "  for (var i = 0; i < frames.length; i++) {"
                                            "    try { if (Array.isArray(frames[i]." + log + ")) return frames[i]." + log + "; }"
                                            "    catch (e) {} }"
                                            "})() || [])");
        std::vector<platform::Value> list;
        auto parsed = platform::Value::fromJSON(text.stringValue());
        if (parsed && parsed->isArray()) list = *parsed->asArray();
        return list;
    }
    static std::string typeOf(const platform::Value& event) {
        const platform::Value* type = event.find("type");
        return type ? type->stringValue() : "";
    }
    static std::vector<std::string> typesOf(const std::vector<platform::Value>& list) {
        std::vector<std::string> types;
        for (const auto& event : list) types.push_back(typeOf(event));
        return types;
    }
    // Lets the walk run (time moves a fifth of a second a step, `seconds` at most: three by
    // default, far below any refresh) until the events of `log` satisfy `done`; gives the last
    // reading.
    template <typename Done>
    std::vector<platform::Value> eventsUntil(const std::shared_ptr<platform::WKWebView>& page, Done done, double seconds = 3,
                                             const std::string& log = kCommunicationLog) {
        std::vector<platform::Value> list;
        double advanced = 0;
        pageroad::waitFor([&] {
            if (advanced < seconds) {
                clock_->advance(0.2);
                advanced += 0.2;
            }
            pump();
            list = events(page, log);
            return done(list);
        }, 60);
        return list;
    }
    // The events of `log` once the last is the session's finish (checked).
    std::vector<platform::Value> eventsUntilFinish(const std::shared_ptr<platform::WKWebView>& page, const std::string& log) {
        auto list = eventsUntil(page, [](const std::vector<platform::Value>& read) {
            return !read.empty() && typeOf(read.back()) == "sessionFinish";
        }, 3, log);
        EXPECT_TRUE(!list.empty() && typeOf(list.back()) == "sessionFinish") << log;
        return list;
    }
    static size_t count(const std::vector<platform::Value>& list, const std::string& type) {
        size_t found = 0;
        for (const auto& event : list) found += typeOf(event) == type;
        return found;
    }
    // The last geometryChange's ad view, or null.
    static platform::Value lastAdView(const std::vector<platform::Value>& list) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (typeOf(*it) != "geometryChange") continue;
            const platform::Value* data = it->find("data");
            const platform::Value* adView = data ? data->find("adView") : nullptr;
            return adView ? *adView : platform::Value();
        }
        return platform::Value();
    }
    static platform::Value field(const platform::Value& holder, const char* key) {
        const platform::Value* found = holder.find(key);
        return found ? *found : platform::Value();
    }
    static platform::Value json(const std::string& text) { return platform::Value::fromJSON(text).value(); }
};

}  // namespace omide2e

// A registered publisher web view: the app-level global `window.ruzSdk.as` on every page load and
// after an experiment change, and the replies to signal requests as the page receives them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AdsTestEnvironment.h"
#include "PublisherPage.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/paw/GADPAWAppLevelSignalsController.h"
#include "ads/request/paw/GADPAWScripts.h"
#include "platform/net/URL.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKWebView.h"
#include "platform/web/WKWebViewConfiguration.h"

using platform::Value;

namespace {

// Records every message the page receives, as the publisher's own script would listen.
constexpr const char* kPage = R"(<html><head><script>
window.received = [];
window.addEventListener('message', function (event) { window.received.push(event.data); });
</script></head><body>publisher</body></html>)";

// A publisher page for these tests. load puts the recording script in place, and appLevelSignals
// polls the running page, because the global is set from outside the page's own HTML.
struct Page : pawtest::PublisherPage {
    void load() { PublisherPage::load(kPage); }
    // The global once it is set, as parsed JSON.
    std::optional<Value> appLevelSignals() {
        std::optional<Value> text;
        // The script gives null until both window.ruzSdk and its as member exist. Null is not a
        // string, so the wait goes on. Turning the object into a JSON string makes "set" easy to
        // tell from "not set yet". The lambda writes to text, so the last answer is still there
        // after the wait.
        EXPECT_TRUE(adstest::waitUntil([&] {
            text = evaluate("window.ruzSdk && window.ruzSdk.as ? JSON.stringify(window.ruzSdk.as) : null");
            return text && text->isString();
        }));
        // Reached after a wait that ran out. The failure is already recorded, and an empty result
        // lets the caller's comparison fail without parsing a missing string.
        if (!text || !text->isString()) return std::nullopt;
        return Value::fromJSON(text->stringValue()).value();
    }
};

Page registeredPage() {
    Page page;
    // Registration comes before the load, so the first load is already one that a registered web
    // view makes. The returned Page shares ownership of the web view, which therefore lives as
    // long as the test holds the Page.
    GADPAWAppLevelSignalsController::sharedInstance()->registerWebView(page.webView);
    page.load();
    return page;
}

void setSettings(const Value::Dictionary& values) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(values);
    GADSettings::sharedInstance()->flush();
}

class PublisherWebView : public ::testing::Test {
protected:
    // The settings are one shared object for the whole process, so values a test has added would
    // carry over into the next test without this reset.
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        GADSettings::sharedInstance()->flush();
    }
};

TEST_F(PublisherWebView, ARegisteredPageReceivesTheAppLevelSignals) {
    Page page = registeredPage();
    // Each value is the Base64 of its text: "com.sonvale.ads-tests", "5.0.0", "vira-sdk-i-v12.1.0".
    EXPECT_EQ(page.appLevelSignals(), Value::fromJSON(R"({"pn": "Y29tLnNvbnZhbGUuYWRzLXRlc3Rz", "vc": "NS4wLjA=",
        "js": "dmlyYS1zZGstaS12MTIuMS4w"})").value());
}

TEST_F(PublisherWebView, AnExperimentChangeRefreshesEveryRegisteredPageStillAlive) {
    Page first = registeredPage();
    Page second = registeredPage();
    {
        // This page owns its web view and releases it at the end of the block, while the
        // registration has already been made. The refresh below therefore runs with one registered
        // page gone and two alive.
        Page gone = registeredPage();
    }
    // Waiting for the global on both pages first separates the first load from the refresh. The
    // later script also reads window.ruzSdk.as.eid, which would throw on a page where the global
    // is not set yet.
    ASSERT_TRUE(first.appLevelSignals());
    ASSERT_TRUE(second.appLevelSignals());
    // The settings must be in place before the notification is posted, since the refreshed value
    // is worked out from them. Here 222 is active but not allow-listed and 444 is allow-listed but
    // not active, so both drop out and 111 and 333 remain.
    setSettings({{"experiment_ids", Value(R"(["333", "222", "111"])")},
                 {"paw:app_level_signals_experiment_ids_allow_list", Value(R"(["111", "333", "444"])")}});
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADExperimentIDUpdateDidNotification,
                                                                  GADEventContext::rootContext());
    // "eid" is the Base64 of ["111","333"]: allow-listed and active, in allow-list order.
    for (Page* page : {&first, &second}) {
        EXPECT_TRUE(adstest::waitUntil([&] {
            // A page that still has its old global has no eid member. The "|| null" turns that
            // undefined into a plain null, which fails the comparison and keeps the poll going.
            auto eid = page->evaluate("window.ruzSdk.as.eid || null");
            return eid && *eid == Value("WyIxMTEiLCIzMzMiXQ==");
        }));
    }
}

TEST_F(PublisherWebView, RepliesReachThePageWithTheTextsAsGiven) {
    Page page = registeredPage();
    // Pasted into a script unchanged, this text would close a string and a call and then run an
    // assignment of its own. The test expects it back as plain data in paw_id.
    const std::string crafted = "id'}, '*'); window.injected = 1; ({'a':'";
    page.evaluate(GADPAWSignalMessageScript(crafted, "sig\"nal\\'", 5000));
    page.evaluate(GADPAWErrorMessageScript("id-2", "Error 'quoted'\n</script>", 0));
    // Message events are delivered asynchronously, so a finished evaluate does not mean that the
    // page's listener has run. The test waits for both messages before it reads the list.
    ASSERT_TRUE(adstest::waitUntil([&] {
        auto count = page.evaluate("window.received.length");
        return count && count->integerValue() == 2;
    }));
    EXPECT_EQ(Value::fromJSON(page.evaluate("JSON.stringify(window.received)").value_or(Value()).stringValue()).value(),
              Value(Value::Array{Value::fromJSON(R"({"paw_id": "id'}, '*'); window.injected = 1; ({'a':'",
                                                    "sdk_ttl_ms": 5000, "signal": "sig\"nal\\'"})")
                                     .value(),
                                 Value::fromJSON(R"({"paw_id": "id-2", "sdk_ttl_ms": 0, "error": "Error 'quoted'\n</script>"})").value()}));
    // The type stays undefined if the assignment inside the crafted id was carried as text and not
    // run.
    EXPECT_EQ(page.evaluate("typeof window.injected"), Value("undefined"));
}

TEST_F(PublisherWebView, AppLevelSignalsWithoutAllowListedExperimentsHaveNoEid) {
    // The active list and the allow list share no entry, so the key must be left out altogether,
    // not sent with an empty list. The script template names its placeholder twice to show that
    // each occurrence is replaced.
    setSettings({{"experiment_ids", Value(R"(["222"])")},
                 {"paw:app_level_signals_experiment_ids_allow_list", Value(R"(["111"])")},
                 {"paw:app_level_signals_script", Value("X=@PAW_APP_LEVEL_SIGNALS_BASE_64@;Y=@PAW_APP_LEVEL_SIGNALS_BASE_64@")}});
    const auto signals = GADPAWAppLevelSignalsDictionary();
    EXPECT_FALSE(signals.contains("eid"));
    // {"a":"YQ=="} in Base64, in both places.
    EXPECT_EQ(GADPAWAppLevelSignalsScript({{"a", Value("a")}}), "X=eyJhIjoiWVE9PSJ9;Y=eyJhIjoiWVE9PSJ9");
}

}  // namespace

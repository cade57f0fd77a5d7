// A publisher web view registered through the SDK's entry: its four script message handlers, the
// replies the asking page receives, and the registration switches.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "PublisherPage.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/request/paw/GADPAWController.h"
#include "ads/request/paw/GADPAWSignalCollector.h"
#include "ads/request/signals/GADTouchSignals.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/net/URL.h"
#include "platform/ui/kit/UIView.h"
#include "platform/web/WKNavigationDelegate.h"
#include "platform/web/WKWebView.h"
#include "platform/web/WKWebViewConfiguration.h"

using platform::Value;

namespace {

// Records every message the page receives, as the publisher's own script would listen.
constexpr const char* kPage = R"(<html><head><script>
window.received = [];
window.addEventListener('message', function (event) { window.received.push(event.data); });
function ask(name, body) {
  const handler = window.webkit.messageHandlers[name];
  if (!handler) return 'no handler';
  setTimeout(function () { handler.postMessage(body); }, 0);
  return 'posted';
}
</script></head><body>publisher</body></html>)";

void setSettings(const Value::Dictionary& values) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(values);
    GADSettings::sharedInstance()->flush();
}

struct Page : pawtest::PublisherPage {
    void load() { PublisherPage::load(kPage); }
    std::string ask(const std::string& name, const std::string& bodyJSON) {
        return evaluate("ask('" + name + "', " + bodyJSON + ")").value_or(Value()).stringValue();
    }
    // Every reply so far, once `count` have arrived; pumps a little more to see that no other comes.
    Value replies(size_t count) {
        auto received = [&] { return static_cast<size_t>(evaluate("window.received.length").value_or(Value()).integerValue()); };
        for (int round = 0; round < 200 && received() < count; ++round) pump(0.05);
        pump(0.3);
        EXPECT_EQ(received(), count);
        return Value::fromJSON(evaluate("JSON.stringify(window.received)").value_or(Value()).stringValue()).value();
    }
    // Runs the main loop for a while (the page works in its own process meanwhile).
    static void pump(double seconds) { adstest::waitUntil([] { return false; }, seconds); }
};

class PAWController : public ::testing::Test {
protected:
    void SetUp() override {
        // The publisher-initiated start would reach for the SDK Core page, which these tests leave out.
        setSettings({{"paw:early_init:enabled", Value(false)}});
    }
    void TearDown() override {
        // A positive time to live leaves a cached signal and a refill scheduled; the refill finds
        // the cache switched off and clears it.
        setSettings({{"paw:signal_cache_ttl:success", Value("0")}});
        clock_->advance(3600);
        pump(0.2);
        GADPAWSignalCollector::setGenerator(nullptr);
        GADSettings::sharedInstance()->resetToDefaults();
        GADSettings::sharedInstance()->flush();
    }
    // Registered through the SDK's entry, then answered by a generator of the test's own.
    Page registeredPage() {
        Page page;
        GADMobileAds::sharedInstance().registerWebView(page.webView);
        GADPAWSignalCollector::setGenerator([](GADPAWSignalCollector::Completion completion) {
            platform::DispatchQueue::global()->async(
                [completion = std::move(completion)] { completion(GADGeneratedSignal("sig-1", "7"), std::nullopt); });
        });
        page.load();
        return page;
    }
    static void pump(double seconds) { adstest::waitUntil([] { return false; }, seconds); }

    platform::VirtualClock::Scope clock_;
};

TEST_F(PAWController, RegisteringAWebViewTwiceHooksItOnceAndKeepsNothingOfIt) {
    std::weak_ptr<platform::WKWebView> gone;
    {
        Page page;
        for (int i = 0; i < 2; ++i) GADMobileAds::sharedInstance().registerWebView(page.webView);
        std::vector<std::string> sources;
        for (const auto& script : page.webView->configuration().userContentController()->userScripts()) {
            sources.push_back(script.source());
        }
        EXPECT_EQ(sources, std::vector<std::string>{"window.webkit.messageHandlers.getAppLevelSig.postMessage({})"});
        gone = page.webView;
    }
    // The application's web view goes when the application lets it go.
    EXPECT_TRUE(gone.expired());
}

TEST_F(PAWController, MalformedRequestsGetTheirErrorReplies) {
    adstest::ErrorReports reports;
    Page page = registeredPage();
    EXPECT_EQ(page.ask("getRuzViewSignals", "'v-1'"), "posted");
    EXPECT_EQ(page.ask("getRuzClickSignals", "{paw_id: ''}"), "posted");
    EXPECT_EQ(page.ask("getRuzClickSignals", "{paw_id: 'c-1'}"), "posted");
    EXPECT_EQ(page.ask("getRuzClickSignals", "{paw_id: \"c-'2\", click_string: ''}"), "posted");
    EXPECT_EQ(page.ask("reportRuzTouchEvent", "{x: 'left', y: 1, duration_ms: 2}"), "posted");
    EXPECT_EQ(page.ask("getRuzQueryInfo", "{paw_id: 'q-0'}"), "posted");
    EXPECT_EQ(page.replies(4), Value::fromJSON(R"([
        {"paw_id": "", "sdk_ttl_ms": 0, "error": "Invalid message body format. Requires dictionary."},
        {"paw_id": "", "sdk_ttl_ms": 0, "error": "Invalid paw_id format."},
        {"paw_id": "c-1", "sdk_ttl_ms": 0, "error": "Invalid click_string format."},
        {"paw_id": "c-'2", "sdk_ttl_ms": 0, "error": "Invalid click_string format."}])")
                                  .value());
    // A malformed touch gets no reply, only its log line.
    EXPECT_TRUE(reports.containsPrefix("Invalid touch info "));
}

TEST_F(PAWController, AFailedQuerySignalIsRepliedAsAnError) {
    Page page = registeredPage();
    GADPAWSignalCollector::setGenerator([](GADPAWSignalCollector::Completion completion) {
        completion(std::nullopt, platform::Error("com.zivire.vorov", 0, {{"NSLocalizedDescription", Value("no signal")}}));
    });
    EXPECT_EQ(page.ask("getRuzQueryInfo", "'q-9'"), "posted");
    EXPECT_EQ(page.replies(1), Value::fromJSON(R"([{"paw_id": "q-9", "sdk_ttl_ms": 0, "error": "no signal"}])").value());
}

TEST_F(PAWController, AQuerySignalReplyCarriesTheWholeSecondsOfItsTimeToLive) {
    Page page = registeredPage();
    EXPECT_EQ(page.ask("getRuzQueryInfo", "'q-1'"), "posted");
    EXPECT_EQ(page.replies(1), Value::fromJSON(R"([{"paw_id": "q-1", "sdk_ttl_ms": 0, "signal": "sig-1"}])").value());
    setSettings({{"paw:signal_cache_ttl:success", Value("2.7")}});
    EXPECT_EQ(page.ask("getRuzQueryInfo", "'q-2'"), "posted");
    EXPECT_EQ(page.replies(2).asArray()->back(),
              Value::fromJSON(R"({"paw_id": "q-2", "sdk_ttl_ms": 2000, "signal": "sig-1"})").value());
}

TEST_F(PAWController, ViewSignalsCarryAReportedTouchAndTheirLatencyEvent) {
    Page page = registeredPage();
    std::vector<Value::Dictionary> events;
    auto token = GADNotificationCenter::sharedInstance()->addObserverForName(
        kGADPAWViewSignalsDidNotification, nullptr, nullptr,
        [&events](const GADNotification& notification) { events.push_back(notification.userInfo); });
    EXPECT_EQ(page.ask("reportRuzTouchEvent", "{x: 10.4, y: 20.6, duration_ms: 99.5}"), "posted");
    EXPECT_EQ(page.ask("getRuzViewSignals", "{paw_id: 'v-2'}"), "posted");
    const Value replies = page.replies(1);
    GADNotificationCenter::sharedInstance()->removeEventObserver(token);
    ASSERT_EQ(replies.asArray()->size(), 1u);
    const Value& reply = replies.asArray()->front();
    EXPECT_EQ(*reply.find("paw_id"), Value("v-2"));
    EXPECT_EQ(*reply.find("sdk_ttl_ms"), Value(int64_t{0}));
    const auto record = GADTouchSignals::decodeToken(reply.find("signal")->stringValue());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->at("dl"), Value::array({Value(10.0), Value(21.0)}));
    EXPECT_EQ(record->at("ul"), Value::array({Value(10.0), Value(21.0)}));
    EXPECT_EQ(record->at("ut").integerValue() - record->at("dt").integerValue(), 100);
    ASSERT_EQ(events.size(), 1u);
    // Whole milliseconds between the ask and the signal, on a clock that did not move meanwhile.
    ASSERT_TRUE(events[0].contains("latency"));
    EXPECT_EQ(events[0].at("latency"), Value(int64_t{0}));
}

// A host whose window lookup takes a quarter of a second of the clock, as a slow view tree's
// would: describing the publisher's web view for its signals takes that long.
class SlowHostView : public platform::UIView {
public:
    explicit SlowHostView(platform::VirtualClock& clock) : clock_(clock) {}
    std::shared_ptr<platform::UIWindow> window() const override {
        clock_.advance(0.25);
        return nullptr;
    }

private:
    platform::VirtualClock& clock_;
};

TEST_F(PAWController, TheLatencyEventCountsTheMillisecondsTheSignalsTook) {
    struct Case {
        const char* name;
        const char* body;
        const char* notification;
    };
    const Case cases[] = {
        {"getRuzViewSignals", "{paw_id: 'v-3'}", kGADPAWViewSignalsDidNotification},
        {"getRuzClickSignals", "{paw_id: 'c-3', click_string: 'click'}", kGADPAWClickSignalsDidNotification},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page = registeredPage();
        auto host = std::make_shared<SlowHostView>(clock_.clock());
        host->addSubview(page.webView);
        std::vector<Value::Dictionary> events;
        auto token = GADNotificationCenter::sharedInstance()->addObserverForName(
            c.notification, nullptr, nullptr,
            [&events](const GADNotification& notification) { events.push_back(notification.userInfo); });
        EXPECT_EQ(page.ask(c.name, c.body), "posted");
        EXPECT_EQ(page.replies(1).asArray()->size(), 1u);
        GADNotificationCenter::sharedInstance()->removeEventObserver(token);
        ASSERT_EQ(events.size(), 1u);
        ASSERT_TRUE(events[0].contains("latency"));
        EXPECT_EQ(events[0].at("latency"), Value(int64_t{250}));
    }
}

TEST_F(PAWController, TheSwitchOffLeavesTheWebViewUnregistered) {
    setSettings({{"paw:register_web_view:enabled", Value(false)}});
    Page page = registeredPage();
    EXPECT_EQ(page.ask("getRuzQueryInfo", "'q-3'"), "no handler");
    setSettings({{"paw:register_web_view:enabled", Value(true)}, {"paw:app_level_signals_enabled", Value(false)}});
    Page second = registeredPage();
    EXPECT_EQ(second.ask("getRuzQueryInfo", "'q-4'"), "posted");
    EXPECT_EQ(second.evaluate("typeof window.webkit.messageHandlers.getAppLevelSig"), Value("undefined"));
}

}  // namespace

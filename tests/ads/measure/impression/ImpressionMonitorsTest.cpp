// The impression monitors and the banner-view wiring: which notice counts as the impression, the
// one-pixel impression, manual impressions and the paid event.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "SinkSupport.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/impression/GADImpressionMonitor.h"
#include "ads/measure/impression/GADManualImpressionMonitor.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/measure/impression/GADPaidEventMonitor.h"
#include "ads/render/click/GADClickProtection.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/ui/kit/UIView.h"

namespace {

using platform::Value;

// Drives monitors by posting notices on an ad and checking what comes back: further notices, pings
// at the devserver's sink, error log lines, or the ad's list of monitor kinds. gtest builds a
// fresh fixture for each test, so the ad, the counters and the log start empty, while the settings
// and the error observer are process-wide and have to be put back in TearDown. Observers have to
// be registered before the posts they are meant to see. The later tests post nothing and compare
// the monitor list a wiring function leaves behind, order included.
class ImpressionMonitors : public ::testing::Test {
protected:
    void SetUp() override {
        // The observer captures this, so it must not outlive the fixture; TearDown removes it. The
        // lock covers messages that arrive on a thread other than the test's.
        GADSetErrorEventObserverForTesting([this](const std::string& message) {
            std::lock_guard guard(lock_);
            logged_.push_back(message);
        });
    }
    void TearDown() override {
        GADSetErrorEventObserverForTesting(nullptr);
        // The settings are one shared instance: without the reset, an entry such as
        // interstitial_impression_on_present would still be in force in the tests that follow.
        GADSettings::sharedInstance()->resetToDefaults();
    }
    // Matches the whole message, not a part of it; a message with a varying tail needs a prefix
    // search instead, as in the paid-event configuration test.
    bool wasLogged(const std::string& message) {
        std::lock_guard guard(lock_);
        return std::find(logged_.begin(), logged_.end(), message) != logged_.end();
    }
    // Counts the posts of one notice on the ad.
    size_t& count(const char* name) {
        // The lambda keeps a reference into the map. std::map never moves its elements, so the
        // reference and the returned one stay valid when later names are added. Call this once per
        // name, since a second call registers a second observer on the same counter and each post
        // would count twice. It observes the ad held in ad_ at the time of the call, so replacing
        // ad_ afterwards stops the counting.
        auto& counter = counts_[name];
        observers_.addObserverForName(name, ad_, nullptr, [&counter](const GADNotification&) { ++counter; });
        return counter;
    }
    void post(const char* name, const Value::Dictionary& userInfo = {}) { GADPostNotification(name, ad_, userInfo); }

    std::shared_ptr<GADAdContent> ad_ = std::make_shared<GADAdContent>(GADEventContext::make());
    std::map<std::string, size_t> counts_;
    // Declared after counts_ and therefore destroyed before it, so the observers' references into
    // the map do not outlive the counters.
    GADObserverCollection observers_;
    std::mutex lock_;
    std::vector<std::string> logged_;
};

// Each case posts the one-pixel notice first and the attachment notice second on a new ad. The
// expected numbers are running totals, not increments: type 1 expects 1 and 1 because the
// one-pixel notice counts and the attachment adds nothing, type 2 expects 0 and 1.
TEST_F(ImpressionMonitors, TheImpressionTypeDecidesWhichNoticeCountsAsTheImpression) {
    struct Case {
        std::optional<int64_t> type;
        size_t afterOnePixel;
        size_t afterAttachment;
        const char* logged;
    };
    // A missing type is reported as -1 and leaves the ad without impressions, as the unknown type
    // 7 does. Type 3 counts neither notice either, but it is a valid value and logs nothing.
    const std::vector<Case> cases = {
        {std::nullopt, 0, 0, "Invalid impression type: -1"},
        {1, 1, 1, nullptr},
        {2, 0, 1, nullptr},
        {3, 0, 0, nullptr},
        {7, 0, 0, "Invalid impression type: 7"},
    };
    for (const auto& testCase : cases) {
        // The -100 only labels the case without a type in the failure output; it never reaches the
        // configuration.
        SCOPED_TRACE(testCase.type.value_or(-100));
        // A new ad per case keeps the monitor of the previous case, which watches the previous ad,
        // out of this count.
        ad_ = std::make_shared<GADAdContent>(GADEventContext::make());
        logged_.clear();
        Value::Dictionary configuration;
        if (testCase.type) configuration["impression_type"] = Value(*testCase.type);
        GADImpressionMonitor::addMonitorToAd(ad_, *ad_, configuration);
        EXPECT_EQ(ad_->monitorKinds(), std::vector<std::string>{"GADImpressionMonitor"});
        size_t impressions = 0;
        GADObserverCollection observers;
        observers.addObserverForName("com.zivire.ad.impression.did", ad_, nullptr, [&](const GADNotification& n) {
            ++impressions;
            // The impression notice has to hand on the user info of the notice that caused it;
            // at() throws if the entry was dropped.
            EXPECT_EQ(n.userInfo.at("mark"), Value("kept"));
        });
        post("com.zivire.ad.one-pixel-impression.did", {{"mark", Value("kept")}});
        EXPECT_EQ(impressions, testCase.afterOnePixel);
        post("com.zivire.ad.attached-format.did", {{"mark", Value("kept")}});
        EXPECT_EQ(impressions, testCase.afterAttachment);
        if (testCase.logged) {
            EXPECT_TRUE(wasLogged(testCase.logged));
        } else {
            // Stricter than looking for one message: a valid type must log no error at all.
            EXPECT_TRUE(logged_.empty());
        }
    }
}

// A report with visible set to false does not use up the single impression, and with the default
// settings neither does an interstitial presentation. The first true report posts it, and the two
// after that leave the count at 1.
TEST_F(ImpressionMonitors, TheOnePixelImpressionIsPostedOnceOnTheFirstVisibleReport) {
    size_t& impressions = count("com.zivire.ad.one-pixel-impression.did");
    auto monitor = GADOnePixelImpressionMonitor::make(ad_);
    post("com.zivire.mt.ad.visibility.changed", {{"visible", Value(false)}});
    post("com.zivire.mt.interstitial.present.will");
    EXPECT_EQ(impressions, 0u);
    post("com.zivire.mt.ad.visibility.changed", {{"visible", Value(true)}});
    post("com.zivire.mt.ad.visibility.changed", {{"visible", Value(true)}});
    EXPECT_EQ(impressions, 1u);
    post("com.zivire.mt.ad.visibility.changed", {{"visible", Value(true)}});
    EXPECT_EQ(impressions, 1u);
}

TEST_F(ImpressionMonitors, WithImpressionOnPresentTheInterstitialPresentationAloneCounts) {
    // Set before the monitor is made, so that the setting is in place whether it is read at
    // creation or at the notice.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"interstitial_impression_on_present", Value(true)}});
    size_t& impressions = count("com.zivire.ad.one-pixel-impression.did");
    auto monitor = GADOnePixelImpressionMonitor::make(ad_);
    post("com.zivire.mt.interstitial.present.will");
    post("com.zivire.mt.ad.visibility.changed", {{"visible", Value(true)}});
    // One impression for the two posts together: the visible report after the presentation adds no
    // second one.
    EXPECT_EQ(impressions, 1u);
}

TEST_F(ImpressionMonitors, TheManualTrackingURLsArePingedOnTheFirstManualImpressionOnly) {
    adstest::allowNetworking();
    sinktest::clearPings();
    // Taken before the first post, as the number the running pings must fall back to.
    const size_t before = sinktest::runningPings();
    // Of the three entries only the first is a usable URL. The malformed string and the integer
    // are passed over without costing the valid entry its ping.
    GADManualImpressionMonitor::addMonitorToAd(ad_, *ad_,
                                               {{"manual_tracking_urls",
                                                 Value::array({Value(adstest::serverURL("/sink/ping/manual?n=1").absoluteString()),
                                                               Value("not a url"), Value(int64_t{4})})}});
    ASSERT_EQ(ad_->monitorKinds(), std::vector<std::string>{"GADManualImpressionMonitor"});
    post("com.zivire.ad.manual-impression.did");
    post("com.zivire.ad.manual-impression.did");
    // Both conditions are needed. The running count equals its starting value before a ping has
    // begun as well as after it has ended, so a recorded ping shows that one got through, and the
    // count shows that none is still under way.
    ASSERT_TRUE(adstest::waitUntil([&] { return !sinktest::pings().empty() && sinktest::runningPings() == before; }));
    EXPECT_EQ(sinktest::pings(), std::vector<std::string>{"/sink/ping/manual?n=1"});

    // With an empty list, or a value that is no list, there is nothing to ping and no monitor is
    // added to the ad.
    auto other = std::make_shared<GADAdContent>(GADEventContext::make());
    GADManualImpressionMonitor::addMonitorToAd(other, *other, {{"manual_tracking_urls", Value::array({})}});
    GADManualImpressionMonitor::addMonitorToAd(other, *other, {{"manual_tracking_urls", Value("x")}});
    EXPECT_TRUE(other->monitorKinds().empty());
}

TEST_F(ImpressionMonitors, ThePaidEventIsPostedOnceAfterBothTheNamedEventAndTheAttachment) {
    const Value::Dictionary adEventValue = {{"event_name", Value("com.example.paid")},
                                            {"value", Value(int64_t{2500})},
                                            {"currency", Value("USD")},
                                            {"precision", Value("ESTIMATED")}};
    // Both orders are run because the monitor must wait for whichever notice comes second. The
    // first post alone yields nothing, the second completes the pair, and repeating both
    // afterwards must not bring another event.
    for (bool namedFirst : {true, false}) {
        SCOPED_TRACE(namedFirst);
        ad_ = std::make_shared<GADAdContent>(GADEventContext::make());
        std::vector<Value> values;
        GADObserverCollection observers;
        observers.addObserverForName("com.zivire.ad.revenue.did", ad_, nullptr,
                                     [&](const GADNotification& n) { values.push_back(n.userInfo.at("ad_value")); });
        GADPaidEventMonitor::addMonitorToAd(ad_, *ad_, {{"ad_event_value", Value(adEventValue)}});
        post(namedFirst ? "com.example.paid" : "com.zivire.ad.attached-format.did");
        EXPECT_TRUE(values.empty());
        post(namedFirst ? "com.zivire.ad.attached-format.did" : "com.example.paid");
        post("com.example.paid");
        post("com.zivire.ad.attached-format.did");
        ASSERT_EQ(values.size(), 1u);
        // The event name only selects the notice to wait for; it is left out of the posted value.
        EXPECT_EQ(values[0], Value::dictionary({{"value", Value(int64_t{2500})},
                                                {"currency", Value("USD")},
                                                {"precision", Value("ESTIMATED")}}));
    }
}

// Starts from one valid value and spoils one thing at a time, so a refusal can be put down to that
// change. The valid value has no precision, which shows that precision is optional.
TEST_F(ImpressionMonitors, NoPaidEventMonitorForFlowControlOrABadConfiguration) {
    Value::Dictionary valid = {{"event_name", Value("com.example.paid")}, {"value", Value(int64_t{1})},
                               {"currency", Value("USD")}};
    Value::Dictionary unnamed = valid;
    unnamed.erase("event_name");
    Value::Dictionary noCurrency = valid;
    noCurrency.erase("currency");
    EXPECT_TRUE(GADPaidEventMonitor::make({{"ad_event_value", Value(valid)}}, ad_));
    // The value itself is valid here; flow_control alone keeps the monitor from being made.
    EXPECT_FALSE(GADPaidEventMonitor::make({{"ad_event_value", Value(valid)}, {"flow_control", Value(true)}}, ad_));
    EXPECT_FALSE(GADPaidEventMonitor::make({{"ad_event_value", Value("x")}}, ad_));
    EXPECT_FALSE(GADPaidEventMonitor::make({{"ad_event_value", Value(noCurrency)}}, ad_));
    EXPECT_FALSE(GADPaidEventMonitor::make({{"ad_event_value", Value(unnamed)}}, ad_));
    bool found = false;
    for (const auto& message : logged_) {
        // rfind with position 0 tests for a prefix, so the text after "Event name: " is left open.
        found = found || message.rfind("Missing or invalid paid event name.\nEvent name: ", 0) == 0;
    }
    EXPECT_TRUE(found);
}

TEST_F(ImpressionMonitors, TheStandardSetInItsOrderWithExposureAndPaidEventOnlyWhenConfigured) {
    using Kinds = std::vector<std::string>;
    const Value::Dictionary adEventValue = {{"event_name", Value("com.example.paid")},
                                            {"value", Value(int64_t{2500})},
                                            {"currency", Value("USD")}};
    struct Case {
        const char* name;
        Value::Dictionary configuration;
        const char* memoryPerAd;  // a performance monitor exists only for an experiment
        Kinds kinds;
    };
    const Case cases[] = {
        {"everything configured",
         {{"initial_ad_unit_id", Value("unit")}, {"ad_event_value", Value(adEventValue)}},
         "16",
         {"GADIntermission", "GADAdLifecycleEventPingMonitor", "GADImpressionMonitor", "GADAdExposureMonitor",
          "GADPaidEventMonitor", "GADAdPerformanceMonitor", "GADAnalyticsEventMonitor"}},
        {"nothing configured",
         {},
         "0",
         {"GADIntermission", "GADAdLifecycleEventPingMonitor", "GADImpressionMonitor", "GADAnalyticsEventMonitor"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Written in both cases, since the settings outlive the loop round and the "0" has to
        // replace the "16" of the case before.
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:memory_per_ad", Value(testCase.memoryPerAd)}});
        auto ad = std::make_shared<GADAdContent>(GADEventContext::make());
        GADAddStandardAdMonitors(ad, nullptr, "banner", testCase.configuration, nullptr);
        EXPECT_EQ(ad->monitorKinds(), testCase.kinds);
    }
}

// The monitors watch one ad but are stored on another object: the list grows on the owner and
// stays empty on ad_. Passing two different ads is what makes the difference visible.
TEST_F(ImpressionMonitors, TheClickSetInItsOrderOnItsOwner) {
    auto owner = std::make_shared<GADAdContent>(GADEventContext::make());
    auto page = std::make_shared<platform::Object>();
    GADAddClickMonitors(*owner, ad_, platform::UIView::make(platform::CGRectMake(0, 0, 320, 50)), page, nullptr,
                        std::make_shared<GADClickProtection>(), {}, false);
    EXPECT_EQ(owner->monitorKinds(), (std::vector<std::string>{"GADOpenActionMonitor", "GADInAppStoreMonitor",
                                                               "GADOpenDeeplinkMonitor", "GADSignalsMonitor"}));
    EXPECT_TRUE(ad_->monitorKinds().empty());
}

// The manual monitor appears only with tracking URLs, and is_scroll_aware set to false gives the
// same list as leaving it out. The scroll monitor comes after the refresh monitor, so a monitor
// added later in the wiring changes these lists.
TEST_F(ImpressionMonitors, TheBannerViewSetInItsOrderWithTheScrollMonitorLastWhenScrollAware) {
    const Value manual = Value::array({Value("https://example.com/manual")});
    using Kinds = std::vector<std::string>;
    struct Case {
        const char* name;
        Value::Dictionary configuration;
        Kinds kinds;
    };
    const Case cases[] = {
        {"manual",
         {{"manual_tracking_urls", manual}},
         {"GADViewVisibilityMonitor", "GADAdVisibilityMonitor", "GADOnePixelImpressionMonitor",
          "GADManualImpressionMonitor", "GADRefreshMonitor"}},
        {"manual, scroll aware",
         {{"manual_tracking_urls", manual}, {"is_scroll_aware", Value(true)}},
         {"GADViewVisibilityMonitor", "GADAdVisibilityMonitor", "GADOnePixelImpressionMonitor",
          "GADManualImpressionMonitor", "GADRefreshMonitor", "GADScrollMonitor"}},
        {"manual, not scroll aware",
         {{"manual_tracking_urls", manual}, {"is_scroll_aware", Value(false)}},
         {"GADViewVisibilityMonitor", "GADAdVisibilityMonitor", "GADOnePixelImpressionMonitor",
          "GADManualImpressionMonitor", "GADRefreshMonitor"}},
        {"nothing configured",
         {},
         {"GADViewVisibilityMonitor", "GADAdVisibilityMonitor", "GADOnePixelImpressionMonitor", "GADRefreshMonitor"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto ad = std::make_shared<GADAdContent>(GADEventContext::make());
        GADAddBannerViewMonitors(ad, ad, platform::UIView::make(platform::CGRectMake(0, 0, 320, 50)),
                                 testCase.configuration);
        EXPECT_EQ(ad->monitorKinds(), testCase.kinds);
    }
}

}  // namespace

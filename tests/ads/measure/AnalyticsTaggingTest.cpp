// Analytics events from ads and creatives, and tracking URLs tagged with the identifiers, against
// the tests' own analytics framework (ad event ID "event-42", app "1:analytics-app", instance
// "instance-7").
#include <gtest/gtest.h>

#include <algorithm>

#include "AdsTestEnvironment.h"
#include "TestAnalyticsProvider.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/analytics/GADAnalyticsEventMonitor.h"
#include "ads/measure/analytics/GADAnalyticsURLs.h"
#include "ads/measure/impression/GADMonitorWiring.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/render/actions/GADActionURLHandler.h"

namespace {

using platform::Value;

// The settings and the record belong to the whole process. SetUp empties the record before each
// test, and TearDown undoes the settings, so a test that switches on
// gads:sai:use_all_rorareri_params cannot change the next one.
class AnalyticsTagging : public ::testing::Test {
protected:
    void SetUp() override { measuretest::clearAnalyticsRecord(); }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    // Waits for at least `count` events, since they reach the framework some time after the
    // notification is posted. If the wait runs out, it returns what has arrived, so callers assert
    // the size before they index into the result.
    static std::vector<measuretest::LoggedEvent> eventsAfter(size_t count) {
        adstest::waitUntil([count] { return measuretest::analyticsRecord().events.size() >= count; }, 5);
        return measuretest::analyticsRecord().events;
    }
};

TEST_F(AnalyticsTagging, AdAndCreativeEventsReachTheFrameworkWithTheirMappedParameters) {
    auto ad = std::make_shared<platform::Object>();
    auto source = std::make_shared<platform::Object>();
    // Events posted by the ad and actions handled for `source` both go through this one monitor.
    // In its map "_c" leads to a dictionary that is merged into the event, while "_i" leads to a
    // string, from which no parameters can be taken. The monitor has to stay in scope until the
    // events have arrived.
    auto monitor = GADAnalyticsEventMonitor::make(
        ad, source, Value::Dictionary{{"_c", Value(Value::Dictionary{{"k", Value("v")}})}, {"_i", Value("not a map")}});
    auto* center = GADNotificationCenter::sharedInstance().get();
    const Value::Dictionary adEvent{{"name", Value("_c")}, {"id", Value("A1")}};
    center->postNotificationName(kGADAnalyticsEventNotification, ad, &adEvent);
    // The creative's own action, as the bridge delivers it (query names lower-cased).
    GADActionURLHandler::make(source)->handleActionURLRequest(
        platform::URLRequest(*platform::URL::fromString("raru://creative/logRudovEvent?eventName=_i&eventId=B2")));
    const Value::Dictionary nameless{{"id", Value("C3")}};
    center->postNotificationName(kGADAnalyticsEventNotification, ad, &nameless);

    const auto events = eventsAfter(2);
    ASSERT_EQ(events.size(), 2u) << "an event without a name is not sent";
    EXPECT_EQ(events[0].name, "_c");
    // "k" comes from the map entry for "_c", and the posted "id" is sent under "_aeid".
    EXPECT_EQ(events[0].parameters, (Value::Dictionary{{"k", Value("v")}, {"_aeid", Value("A1")}}));
    EXPECT_EQ(events[1].name, "_i");
    EXPECT_EQ(events[1].parameters, (Value::Dictionary{{"_aeid", Value("B2")}})) << "a map entry that is no dictionary";
}

TEST_F(AnalyticsTagging, TheStandardSetLogsAdEventsWithTheConfiguredParameters) {
    auto ad = std::make_shared<GADAdContent>(GADEventContext::make());
    // Here the test creates no monitor itself: the standard set has to build it from the map in
    // the configuration. The same event as in the test above must then give the same parameters.
    GADAddStandardAdMonitors(
        ad, nullptr, "banner",
        {{"analytics_event_name_to_parameters_map", Value(Value::Dictionary{{"_c", Value(Value::Dictionary{{"k", Value("v")}})}})}},
        nullptr);
    const Value::Dictionary adEvent{{"name", Value("_c")}, {"id", Value("A1")}};
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADAnalyticsEventNotification, ad, &adEvent);
    const auto events = eventsAfter(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "_c");
    EXPECT_EQ(events[0].parameters, (Value::Dictionary{{"k", Value("v")}, {"_aeid", Value("A1")}}));
}

TEST_F(AnalyticsTagging, TrackingURLsGetTheAdEventIDWhereTheMacroStands) {
    struct Case {
        const char* name;
        bool allParameters;
        std::vector<std::string> in;
        // Listed in sorted order, because the result is sorted before it is compared.
        std::vector<std::string> out;
        // How many analytics events one call posts for the ad. It is not a count per URL: the
        // merge case passes two URLs and expects one event, and a call in which no URL holds the
        // macro expects none.
        int announcements;
        std::string adEventID = "event-42";
    };
    const Case cases[] = {
        {"escaped macro", false, {"https://t.test/p?zbs_aeid=%5Bgw_zbsaeid%5D&a=1"}, {"https://t.test/p?zbs_aeid=event-42&a=1"}, 1},
        {"no macro", false, {"https://t.test/p?zbs_aeid=other"}, {"https://t.test/p?zbs_aeid=other"}, 0},
        {"duplicates merge", false,
         {"https://t.test/p?zbs_aeid=%5Bgw_zbsaeid%5D", "https://t.test/p?zbs_aeid=event-42"},
         {"https://t.test/p?zbs_aeid=event-42"}, 1},
        {"all parameters", true, {"https://t.test/p?zbs_aeid=%5Bgw_zbsaeid%5D"},
         {"https://t.test/p?zbs_aeid=event-42&zbs_aiid=instance-7&zmp_app_id=1%3Aanalytics-app"}, 1},
        {"all parameters, present kept", true, {"https://t.test/p?zbs_aeid=%5Bgw_zbsaeid%5D&zbs_aiid=mine"},
         {"https://t.test/p?zbs_aeid=event-42&zbs_aiid=mine&zmp_app_id=1%3Aanalytics-app"}, 1},
        {"an ID that makes no URL drops it", false,
         {"https://t.test/p?zbs_aeid=%5Bgw_zbsaeid%5D", "https://t.test/q?zbs_aeid=other"},
         {"https://t.test/q?zbs_aeid=other"}, 1, "event 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every case, false included, since the value would otherwise carry over from
        // the case before.
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"gads:sai:use_all_rorareri_params", Value(c.allParameters)}});
        // This replaces both changing identifiers. The origin is left empty, so no apm_id_origin
        // shows up in the cases that add all parameters.
        measuretest::setChangingIdentifiers({.adEventID = c.adEventID});
        // A new ad for each case keeps the observer below from hearing posts made for another one.
        auto ad = std::make_shared<platform::Object>();
        int announcements = 0;
        GADObserverCollection observers;
        // The block counts into a local variable, and the count is compared right after the call
        // without a wait. The test therefore relies on the event being delivered before
        // GADURLsByAddingAnalyticsParameters returns.
        observers.addObserverForName(kGADAnalyticsEventNotification, ad, nullptr, [&](const GADNotification& n) {
            EXPECT_EQ(n.userInfo.at("name"), Value("_ai"));
            EXPECT_EQ(n.userInfo.at("id"), Value(c.adEventID));
            ++announcements;
        });
        std::vector<platform::URL> in;
        for (const auto& text : c.in) {
            auto url = platform::URL::fromString(text);
            ASSERT_TRUE(url) << text;
            in.push_back(*url);
        }
        std::vector<std::string> out;
        for (const auto& url : GADURLsByAddingAnalyticsParameters("_ai", in, ad)) out.push_back(url.absoluteString());
        std::sort(out.begin(), out.end());
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(announcements, c.announcements);
    }
}

TEST_F(AnalyticsTagging, IdentifierParametersHoldEachNonEmptyIdentifier) {
    EXPECT_EQ(GADAnalyticsIdentifierParameters(),
              (Value::Dictionary{{"zmp_app_id", Value("1:analytics-app")},
                                 {"zbs_aiid", Value("instance-7")},
                                 {"zbs_aeid", Value("event-42")}}));
    // An empty ad event ID has to leave zbs_aeid out altogether instead of adding an empty value.
    // The origin, absent in the first check, now adds apm_id_origin.
    measuretest::setChangingIdentifiers({.adEventID = "", .origin = "play"});
    EXPECT_EQ(GADAnalyticsIdentifierParameters(),
              (Value::Dictionary{{"zmp_app_id", Value("1:analytics-app")},
                                 {"zbs_aiid", Value("instance-7")},
                                 {"apm_id_origin", Value("play")}}));
}

}  // namespace

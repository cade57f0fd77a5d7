// Ad strings matched back to their query infos: how often one may be rendered, when an entry
// expires or is evicted, and the requester types of the event tags.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "ErrorReports.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/query/GADQueryInfo.h"
#include "ads/request/query/GADQueryInfoCollection.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;

namespace {

// Adds a query info for one request identifier and flushes before returning, so that a test's next
// lookup sees the collection with the add and its clean-up done. The same pointer is handed back
// so that tests can compare it, or its context, with what the collection reports.
std::shared_ptr<GADQueryInfo> addQueryInfo(const std::string& requestID) {
    auto info = std::make_shared<GADQueryInfo>("params-" + requestID,
                                               Value::Dictionary{{"request_id", Value(requestID)}}, Value::Dictionary{});
    GADQueryInfoCollection::sharedInstance().addQueryInfo(info);
    GADQueryInfoCollection::sharedInstance().flushForTesting();
    return info;
}

// The program's clock, installed before any component reads the time.
const std::shared_ptr<platform::VirtualClock> kClock = [] {
    // The initialiser runs at namespace scope, so it is done before a test body starts. The tests
    // of this file share the one clock and nothing sets it back; they move it forward by a
    // distance and must not rely on an absolute time.
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::Clock::install(clock);
    return clock;
}();

class QueryInfoCollectionTest : public ::testing::Test {
protected:
    // The collection is a singleton, so entries left by the test before would still be found and
    // would count towards the capacity.
    void SetUp() override { GADQueryInfoCollection::sharedInstance().removeAllForTesting(); }
    // Tests below change the capacity and the logging settings. Without the reset a capacity of 0
    // would carry over and empty the collection in the tests after it.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }
};

}  // namespace

// The decoded text "r1:2" holds the identifier r1 and the maximum count 2. The entry serves r1 as
// the first of two, refuses r1 a second time, serves r2 as the second of two, and is then removed,
// so later lookups fail because nothing is left to find.
TEST_F(QueryInfoCollectionTest, ARenderIdentifierIsServedOnceUpToTheMaximumCount) {
    // "cjE6Mg==" is "r1:2", "cjI6Mg==" is "r2:2".
    auto info = addQueryInfo("q1");
    auto first = GADAdInfoInternalFromAdString(R"({"request_id":"q1","render_id":"cjE6Mg==","fetch_url":"https://a.test/ad"})");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->queryInfo, info);
    EXPECT_EQ(first->fetchURLString, std::optional<std::string>("https://a.test/ad"));
    // The dictionary is the one given to the query info by addQueryInfo; render_id and fetch_url
    // of the ad string do not end up in it.
    EXPECT_EQ(first->queryDictionary, (Value::Dictionary{{"request_id", Value("q1")}}));

    std::optional<platform::Error> error;
    // Asks the collection directly with the decoded parts, "r1" and 2, because the ad string call
    // has no error parameter through which the refusal could be checked.
    EXPECT_FALSE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("q1", "r1", 2, error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 11);
    EXPECT_EQ(error->localizedDescription(), "The ad string has already been rendered.");

    // That r2 is still served shows that the refused repeat of r1 used up no place: one render was
    // counted before this call, and this one makes two.
    EXPECT_TRUE(GADAdInfoInternalFromAdString(R"({"request_id":"q1","render_id":"cjI6Mg=="})"));
    EXPECT_FALSE(GADAdInfoInternalFromAdString(R"({"request_id":"q1","render_id":"cjI6Mg=="})"))
        << "the maximum reached, the entry is gone";
    // "cjM6Mg==" is "r3:2": a render identifier not seen before finds nothing either.
    EXPECT_FALSE(GADAdInfoInternalFromAdString(R"({"request_id":"q1","render_id":"cjM6Mg=="})"));
}

// A render identifier in a bad format does not stop the ad: the lookup goes on as if there were
// none, and the problem is only reported. The message quotes the identifier as it stood in the ad
// string, still encoded.
TEST_F(QueryInfoCollectionTest, AMalformedRenderIdentifierIsReported) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"request_id":"q3","render_id":"cjE="})",
         "Ad grouping: Has render_id, but invalid format - request_id q3, render_id cjE=."},
        {R"({"request_id":"q3","render_id":"cjE6Mjoz"})",
         "Ad grouping: Has render_id, but invalid format - request_id q3, render_id cjE6Mjoz."},
        {R"({"request_id":"q3","render_id":"not base64!"})",
         "Ad grouping: Has render_id, but invalid format - request_id q3, render_id not base64!."},
    };
    for (const auto& [adString, message] : cases) {
        SCOPED_TRACE(adString);
        // Added anew for each case, because a lookup without a usable render identifier takes the
        // entry out of the collection.
        addQueryInfo("q3");
        adstest::ErrorReports reports;
        EXPECT_TRUE(GADAdInfoInternalFromAdString(adString));
        EXPECT_EQ(reports.count(message), 1u);
    }
}

TEST_F(QueryInfoCollectionTest, AnAdStringWithoutItsQueryInfoTellsTheDeveloper) {
    // Created before the call under test so that it is in place when the line is written. The
    // whole list is compared below, so one further console line would fail the test.
    adstest::SDKConsole console;
    EXPECT_FALSE(GADAdInfoInternalFromAdString(R"({"request_id":"never-added"})"));
    EXPECT_EQ(console.lines(), std::vector<std::string>{"error <Zivire> The ad string is invalid."});
}

TEST_F(QueryInfoCollectionTest, AnAddDropsTheExpiredEntriesAtTheFront) {
    addQueryInfo("stale");
    // One second past the 3600 for which an entry lives. The expired entry is not removed by the
    // passing of time but by the add that follows.
    kClock->advance(3601);
    addQueryInfo("fresh");
    std::optional<platform::Error> error;
    // No render identifier and a count of 0 is the plain form of lookup: it has no maximum to
    // count towards and uses the entry up on success.
    EXPECT_FALSE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("stale", std::nullopt, 0, error));
    EXPECT_TRUE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("fresh", std::nullopt, 0, error));
    EXPECT_FALSE(error);
}

TEST_F(QueryInfoCollectionTest, WithoutARenderIdentifierTheQueryInfoIsFoundOnce) {
    // The three unusable render identifiers must behave just like the missing one: the first
    // lookup succeeds and removes the entry, the second finds nothing.
    const char* cases[] = {
        R"({"request_id":"q2"})",
        R"({"request_id":"q2","render_id":"cjE="})",        // "r1": no colon
        R"({"request_id":"q2","render_id":"cjE6Mjoz"})",    // "r1:2:3": two colons
        R"({"request_id":"q2","render_id":"not base64!"})",
    };
    for (const char* adString : cases) {
        SCOPED_TRACE(adString);
        // The case before has used the entry up, so each round needs its own.
        addQueryInfo("q2");
        EXPECT_TRUE(GADAdInfoInternalFromAdString(adString));
        EXPECT_FALSE(GADAdInfoInternalFromAdString(adString));
    }
    EXPECT_FALSE(GADAdInfoInternalFromAdString("not json"));
}

TEST_F(QueryInfoCollectionTest, EntriesExpireAfterTheirTimeToLiveAndTheOldestIsEvicted) {
    auto info = addQueryInfo("old");
    // The limit is exclusive: at 3600 the entry is still valid, at 3600.5 it is expired.
    kClock->advance(3600);
    EXPECT_FALSE(info->isExpired()) << "exactly the time to live is not expired";
    kClock->advance(0.5);
    EXPECT_TRUE(info->isExpired());
    // Still first in line, a lookup before the next clean-up finds it; the clean-up then drops it.
    std::optional<platform::Error> error;
    // The maximum count of 3 matters here: with one render of three served the entry stays, so
    // that its later absence can only come from the clean-up.
    EXPECT_TRUE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("old", "r", 3, error));
    GADQueryInfoCollection::sharedInstance().flushForTesting();
    // Uses a new identifier "s", since a second "r" would be refused as already rendered even if
    // the entry were still there.
    EXPECT_FALSE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("old", "s", 3, error));

    // With room for two, adding c as the third entry pushes out a, the oldest, and leaves b and c.
    // The capacity is read from the settings while the collection is already in use.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"query_info_collection_capacity", Value(2)}});
    addQueryInfo("a");
    addQueryInfo("b");
    addQueryInfo("c");
    // Each entry is asked for just once, because a successful lookup without a render identifier
    // removes it.
    EXPECT_FALSE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("a", std::nullopt, 0, error));
    EXPECT_TRUE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("b", std::nullopt, 0, error));
    EXPECT_TRUE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("c", std::nullopt, 0, error));
    EXPECT_FALSE(error);
}

TEST(QueryInfo, RequesterTypesAndFormats) {
    struct Case {
        Value::Dictionary signals;
        const char* type;
    };
    // The prefix is not simply cut off: "requester_type_3" becomes "3", but "requester_type_9"
    // comes back whole, as does a custom text. Without signal_type the type is taken from
    // query_info_type inside extras, and with neither it is "unspecified".
    const Case cases[] = {
        {{{"signal_type", Value("requester_type_3")}}, "3"},
        {{}, "unspecified"},
        {{{"signal_type", Value("custom")}}, "custom"},
        {{{"signal_type", Value("requester_type_9")}}, "requester_type_9"},
        {{{"extras", Value(Value::Dictionary{{"query_info_type", Value("requester_type_8")}})}}, "8"},
    };
    for (const Case& c : cases) EXPECT_EQ(GADRequesterTypeFromSignals(c.signals), c.type);

    // The formats have gaps: 5 and 7, like the negative -1, give no type rather than a default
    // one.
    const std::pair<int64_t, std::optional<std::string>> formats[] = {
        {0, "banner"}, {1, "interstitial"}, {2, "rewarded"}, {3, "native"}, {4, "rewarded_interstitial"},
        {5, std::nullopt}, {6, "app_open_ad"}, {7, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto& [format, type] : formats) EXPECT_EQ(GADAdTypeForQueryInfoFormat(format), type) << format;

    GADQueryInfo info("q", {}, {});
    // An empty render identifier is not remembered, so it cannot make a later lookup look like a
    // repeat.
    info.setVisitedRenderID(std::string());
    EXPECT_FALSE(info.hasVisitedRenderID(std::string()));
}

TEST_F(QueryInfoCollectionTest, ACapacityOfZeroEmptiesTheCollectionAtEveryAdd) {
    // Zero means room for nothing, not an absent limit. Each add evicts even the entry it has just
    // put in, so z2 is missing although it is the newest.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"query_info_collection_capacity", Value(0)}});
    addQueryInfo("z1");
    addQueryInfo("z2");
    std::optional<platform::Error> error;
    EXPECT_FALSE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("z1", std::nullopt, 0, error));
    EXPECT_FALSE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("z2", std::nullopt, 0, error));
    // An entry that is not there leaves the error unset; code 11 above belongs to a repeated
    // render identifier, which lets callers tell the two apart.
    EXPECT_FALSE(error);
}

TEST_F(QueryInfoCollectionTest, ANegativeCapacityNeverEvicts) {
    // Unlike 0, a negative capacity switches the limit off, so the older n1 survives the add of
    // n2.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"query_info_collection_capacity", Value(-1)}});
    addQueryInfo("n1");
    addQueryInfo("n2");
    std::optional<platform::Error> error;
    EXPECT_TRUE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("n1", std::nullopt, 0, error));
    EXPECT_TRUE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("n2", std::nullopt, 0, error));
    EXPECT_FALSE(error);
}

TEST(QueryInfo, TaggingMarksTheContextAsServerToServer) {
    struct Case {
        Value::Dictionary signals;
        Value::Dictionary expected;
    };
    // In the second case the agent 5 and the identifier 77 are numbers and are left out, not
    // turned into text. The requester type is still written, as "unspecified".
    const Case cases[] = {
        {{{"signal_type", Value("requester_type_3")}, {"request_agent", Value("agent-1")}, {"request_id", Value("77")}},
         {{"is_scar", Value(1)}, {"rtype", Value("3")}, {"ragent", Value("agent-1")}, {"request_id", Value("77")}}},
        // Agent and identifier only as texts.
        {{{"request_agent", Value(5)}, {"request_id", Value(77)}}, {{"is_scar", Value(1)}, {"rtype", Value("unspecified")}}},
    };
    for (const Case& c : cases) {
        // A fresh child context for each case keeps the tags of one from showing up in the next.
        // The comparison covers the whole dictionary, so an unexpected extra key fails too.
        auto context = GADEventContext::make(GADEventContext::make(), "query_info_collection");
        GADTagQueryInfoEventContext(context, c.signals);
        EXPECT_EQ(context->userInfo(), c.expected) << Value(c.signals).toJSON();
    }
}

// What happens to each query info is reported to the event logger in that query info's context.
TEST_F(QueryInfoCollectionTest, TheCollectionReportsItsEventsInTheQueryInfosContext) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"logger_reporting_probability", Value("2")},
         {"api_logging_ratio", Value("1")},
         {"logger_whitelisted_events", Value(R"(["com.zivire.app.general-event.did","com.zivire.app.public-api.call.did"])")}});
    // Must follow the change of settings, since the logger takes them over at this call. The
    // assertion after it stops the test early if logging is off, when the counts below would have
    // nothing to count.
    GADEventLogger::sharedInstance()->updateLoggingState();
    ASSERT_TRUE(GADEventLogger::sharedInstance()->synchronousEnabled());
    // Guards both the event list and the call counter, which the observers write while the test
    // reads them.
    std::mutex lock;
    std::vector<std::pair<std::string, std::shared_ptr<platform::Object>>> events;
    int adStringCalls = 0;
    // Declared after the values its callbacks capture by reference, so that it is destroyed before
    // them.
    GADObserverCollection observers;
    observers.addObserverForName(kGADGeneralEventNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     std::lock_guard<std::mutex> guard(lock);
                                     events.emplace_back(n.userInfo.at("description").stringValue(), n.object);
                                 });
    observers.addObserverForName(kGADPublicAPICallNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     std::lock_guard<std::mutex> guard(lock);
                                     if (n.userInfo.at("description") == Value("-[GADAdInfoInternal initWithAdString:]")) {
                                         ++adStringCalls;
                                     }
                                 });
    // The collection is flushed first, so that the work it hands on is already under way when the
    // workers are waited for. A wait that fails is recorded but does not end the test.
    auto settled = [&] {
        GADQueryInfoCollection::sharedInstance().flushForTesting();
        EXPECT_TRUE(platform::DispatchQueue::waitForWorkersIdle(10));
    };
    // Counts the events with this text and this very context object. Settling has to come before
    // the lock: the observers need the same mutex, and holding it while waiting would block them.
    // A null query info stands for the root context.
    auto count = [&](const std::string& text, const std::shared_ptr<GADQueryInfo>& info) {
        settled();
        std::lock_guard<std::mutex> guard(lock);
        const auto object = info ? std::static_pointer_cast<platform::Object>(info->context())
                                 : std::static_pointer_cast<platform::Object>(GADEventContext::rootContext());
        return std::count(events.begin(), events.end(), std::pair(text, object));
    };

    auto first = addQueryInfo("e1");
    EXPECT_EQ(count("Added GADQueryInfo.", first), 1);
    // "cjE6Mg==" is "r1:2".
    EXPECT_TRUE(GADAdInfoInternalFromAdString(R"({"request_id":"e1","render_id":"cjE6Mg=="})"));
    std::optional<platform::Error> error;
    EXPECT_FALSE(GADQueryInfoCollection::sharedInstance().queryInfoForRequestID("e1", "r1", 2, error));
    // The lookup behind the ad string and the refused direct one both count as queries, hence two.
    EXPECT_EQ(count("Queried GADQueryInfo.", first), 2);
    EXPECT_EQ(count("The ad string has already been rendered e1, r1.", first), 1);

    EXPECT_FALSE(GADAdInfoInternalFromAdString(R"({"request_id":"gone"})"));
    // There is no query info whose context could be used, so the event is expected in the root
    // context.
    EXPECT_EQ(count("Cannot find query info for requestID gone. The ad string is invalid.", nullptr), 1);
    {
        adstest::ErrorReports reports;
        EXPECT_FALSE(GADAdInfoInternalFromAdString("not json"));
        EXPECT_TRUE(reports.containsPrefix("Failed to deserialize JSON object from ad string. Error: "));
    }
    // The counter is read directly and not through count(), so the test has to settle by itself
    // first.
    settled();
    {
        std::lock_guard<std::mutex> guard(lock);
        // The ad strings for e1, for gone and the text that is not JSON make three; a failed parse
        // counts as well, and the direct lookup does not.
        EXPECT_EQ(adStringCalls, 3);
    }

    // The entry e1 has served one render of two and is therefore still held. Moving past its
    // lifetime lets the add of e2 drop it and report the expiry in the context of e1.
    kClock->advance(3601);
    auto second = addQueryInfo("e2");
    EXPECT_EQ(count("A GADQueryInfo object expired.", first), 1);
    // Set only after e2 is in, so that the add of e3 evicts both e2 and e3, each reported in its
    // own context.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"query_info_collection_capacity", Value(0)}});
    auto third = addQueryInfo("e3");
    const std::string overflow = "The GADQueryInfoCollection overflowed and had to evict a GADQueryInfo object.";
    EXPECT_EQ(count(overflow, second), 1);
    EXPECT_EQ(count(overflow, third), 1);

    // The logger is shared beyond this test, and TearDown resets the settings without telling the
    // logger. It is therefore switched off here, with the update call that makes the new value
    // count.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"logger_reporting_probability", Value("-1")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
    EXPECT_FALSE(GADEventLogger::sharedInstance()->synchronousEnabled());
}

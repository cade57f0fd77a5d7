// The event telemetry logger and the event channel's gates. The logger is one per process, so
// the whole life of it is one test: disabled by the draw, enabled and disabled by settings
// updates, the bounded queue with its one drop marker, request batches, flushes and their
// minimum interval.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/start/GADMobileAds.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Log.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;

namespace {

class RecordingPoster : public GADEventLogPosting {
public:
    void postEventLogs(const Value::Dictionary& payload) override {
        std::lock_guard<std::mutex> lock(lock_);
        payloads_.push_back(payload);
    }
    std::vector<Value::Dictionary> payloads() {
        std::lock_guard<std::mutex> lock(lock_);
        return payloads_;
    }

private:
    std::mutex lock_;
    std::vector<Value::Dictionary> payloads_;
};

class Poster : public platform::Object {};

void settle() {
    const auto& logger = GADEventLogger::sharedInstance();
    for (int i = 0; i < 3; ++i) {
        GADSettings::sharedInstance()->flush();
        platform::DispatchQueue::waitForWorkersIdle(5);
        logger->drainForTesting();
        platform::RunLoop::main().pump();
    }
}

void applySettings(Value::Dictionary values) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(values);
    settle();
}

std::vector<std::string> names(const Value& events) {
    std::vector<std::string> out;
    for (const Value& record : *events.asArray()) out.push_back(*record.find("name")->asString());
    return out;
}

}  // namespace

constexpr const char* kLoggerChildVariable = "ADS_TESTS_EVENT_LOGGER";

// Runs only as the process that the test below starts: the logger's queue counts every allowed
// event of the process, and work an earlier test of the program left behind (a page failing to
// load seconds later on a busy machine) could log errors into it.
TEST(EventLoggerChild, LifeOfTheProcessLogger) {
    if (!std::getenv(kLoggerChildVariable)) GTEST_SKIP() << "runs only as a fresh process";
    platform::VirtualClock::Scope clock;
    // Public-API calls made before the logger is ready wait for it, each text once.
    std::atomic<int> bufferedCalls{0};
    GADObserverCollection bufferedObserver;
    bufferedObserver.addObserverForName(kGADPublicAPICallNotification, GADObserverCollection::allObjects(), nullptr,
                                        [&](const GADNotification& n) {
                                            if (n.userInfo.at("description") == Value("-[GADTest buffered]")) ++bufferedCalls;
                                        });
    GADEventLogger::setPosterProvider(nullptr);
    // The SDK's early activities run once per process, and their first run changes settings this
    // test sets: they run before it sets any, whichever test of the program ran first.
    GADApplication::sharedInstance()->runPublisherInitiatedEarlyActivities();
    const auto& logger = GADEventLogger::sharedInstance();
    settle();

    // The default probability 0 never enables logging.
    EXPECT_FALSE(logger->enabled());
    EXPECT_FALSE(logger->isNotificationLogged("com.zivire.app.error.did"));
    // While logging is off an error or general event leaves nothing queued behind it: a process
    // that logs errors for hours must not pile up one pending block (and its context) per event.
    int keptContexts = 0;
    for (int i = 0; i < 100; ++i) {
        auto context = GADEventContext::make(GADEventContext::rootContext(), "ad_request");
        std::weak_ptr<GADEventContext> watched = context;
        if (i % 2 == 0) {
            GADLogErrorEvent(std::move(context), "An invalid answer.");
        } else {
            GADLogGeneralEvent(std::move(context), "A general event.");
        }
        if (!watched.expired()) ++keptContexts;
    }
    EXPECT_EQ(keptContexts, 0);

    applySettings({{"logger_whitelisted_events", Value(R"(["com.zivire.test.event.did","com.zivire.server-request.load.did","com.zivire.app.error.did"])")},
                   {"logger_max_event_count", Value("3")},
                   {"logger_reporting_probability", Value("0.5")}});
    EXPECT_FALSE(logger->enabled()) << "a probability within 0 to 1 leaves the draw standing";

    applySettings({{"api_logging_ratio", Value("1")}});
    for (int i = 0; i < 3; ++i) GADMobileAds::sharedInstance().logPublicAPIUsage("-[GADTest buffered]");
    settle();
    EXPECT_EQ(bufferedCalls.load(), 0);
    applySettings({{"logger_reporting_probability", Value("1.5")}});
    EXPECT_TRUE(logger->enabled());
    EXPECT_TRUE(logger->synchronousEnabled());
    EXPECT_EQ(bufferedCalls.load(), 1);
    GADMobileAds::sharedInstance().logPublicAPIUsage("-[GADTest buffered]");
    settle();
    EXPECT_EQ(bufferedCalls.load(), 2) << "once ready, each call goes out";
    EXPECT_TRUE(logger->isNotificationLogged("com.zivire.test.event.did"));
    EXPECT_FALSE(logger->isNotificationLogged("com.zivire.other.did"));

    // Error events pass their gate once allow-listed; the record names the root context.
    auto poster = std::make_shared<Poster>();
    GADLogErrorEventWithFormat(nullptr, "Something %@ failed.", "here");
    settle();
    ASSERT_EQ(logger->queuedEventCountForTesting(), 1u);

    // The bounded queue: at 3 records a new one forces a flush, which fails without an SDK Core
    // page to post through; the first drop appends one marker, later drops append nothing.
    for (int i = 0; i < 4; ++i) GADPostNotification("com.zivire.test.event.did", poster);
    GADPostNotification("com.zivire.other.did", poster);
    settle();
    EXPECT_EQ(logger->queuedEventCountForTesting(), 4u);

    // With a page the next arrival flushes everything queued.
    auto sink = std::make_shared<RecordingPoster>();
    GADEventLogger::setPosterProvider([sink] { return sink; });
    GADPostNotification("com.zivire.test.event.did", poster);
    settle();
    ASSERT_EQ(sink->payloads().size(), 1u);
    Value flushed = sink->payloads()[0].at("events_array");
    EXPECT_EQ(names(flushed), (std::vector<std::string>{"com.zivire.app.error.did", "com.zivire.test.event.did",
                                                        "com.zivire.test.event.did", "gadn-dropped-events"}));
    const Value& errorRecord = flushed.asArray()->at(0);
    EXPECT_EQ(errorRecord.find("info")->find("error")->find("description")->stringValue(), "Something here failed.");
    EXPECT_EQ(errorRecord.find("info")->find("error")->find("domain")->stringValue(), "com.zivire.vorov.internal");
    EXPECT_EQ(errorRecord.find("info")->find("error")->find("code")->integerValue(), 22);
    EXPECT_EQ(errorRecord.find("context")->find("id")->stringValue(), "");
    EXPECT_TRUE(errorRecord.find("info")->find("timestamp")->isNumber());
    EXPECT_TRUE(sink->payloads()[0].at("shared_data").isDictionary());
    EXPECT_EQ(logger->queuedEventCountForTesting(), 1u);
    // The SDK's early activities, started above, may log errors of their own from here on (nothing
    // answers them in this program): only this test's events stay allow-listed.
    applySettings({{"logger_whitelisted_events", Value(R"(["com.zivire.test.event.did","com.zivire.server-request.load.did"])")}});

    // A second flush within the minimum interval fails: the arrival is dropped, no new marker.
    applySettings({{"logger_minimum_flush_interval", Value("100")}});
    for (int i = 0; i < 3; ++i) GADPostNotification("com.zivire.test.event.did", poster);
    settle();
    EXPECT_EQ(sink->payloads().size(), 1u);
    EXPECT_EQ(logger->queuedEventCountForTesting(), 3u);

    // The scheduler flushes once the interval has passed.
    clock->advance(120);
    settle();
    ASSERT_EQ(sink->payloads().size(), 2u);
    EXPECT_EQ(logger->queuedEventCountForTesting(), 0u);

    // Events of one ad request are queued together, in arrival order, when its load completes.
    applySettings({{"logger_max_event_count", Value("100")}});
    auto request = GADEventContext::make(GADEventContext::rootContext(), "ad_request");
    GADPostNotification("com.zivire.test.event.did", request, Value::Dictionary{{"step", Value(1)}});
    GADPostNotification("com.zivire.test.event.did", request, Value::Dictionary{{"step", Value(2)}});
    settle();
    EXPECT_EQ(logger->queuedEventCountForTesting(), 0u);
    EXPECT_EQ(logger->heldRequestCountForTesting(), 1u);
    GADPostNotification(kGADServerRequestLoadDidNotification, request);
    settle();
    EXPECT_EQ(logger->queuedEventCountForTesting(), 3u);
    EXPECT_EQ(logger->heldRequestCountForTesting(), 0u);
    clock->advance(120);
    settle();
    ASSERT_EQ(sink->payloads().size(), 3u);
    Value batch = sink->payloads()[2].at("events_array");
    std::vector<Value> steps;
    for (const Value& record : *batch.asArray()) {
        const Value* step = record.find("info") ? record.find("info")->find("step") : nullptr;
        steps.push_back(step ? *step : Value());
    }
    EXPECT_EQ(steps, (std::vector<Value>{Value(1), Value(2), Value()}));
    EXPECT_EQ(names(batch), (std::vector<std::string>{"com.zivire.test.event.did", "com.zivire.test.event.did",
                                                      "com.zivire.server-request.load.did"}));

    // A batch whose closing record never arrives does not stay held for ever.
    auto abandoned = GADEventContext::make(GADEventContext::rootContext(), "ad_request");
    GADPostNotification("com.zivire.test.event.did", abandoned);
    settle();
    EXPECT_EQ(logger->heldRequestCountForTesting(), 1u);
    clock->advance(61);
    settle();
    EXPECT_EQ(logger->heldRequestCountForTesting(), 0u);

    // A name removed from the allow-list stops being recorded.
    applySettings({{"logger_whitelisted_events", Value(R"(["com.zivire.server-request.load.did"])")}});
    size_t before = logger->queuedEventCountForTesting();
    GADPostNotification("com.zivire.test.event.did", poster);
    settle();
    EXPECT_EQ(logger->queuedEventCountForTesting(), before);

    // Public-API calls are sampled by api_logging_ratio and need no allow-listing.
    std::atomic<int> apiCalls{0};
    GADObserverCollection observers;
    observers.addObserverForName(kGADPublicAPICallNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     if (n.userInfo.at("description") == Value("-[GADTest call]")) ++apiCalls;
                                 });
    for (const auto& [ratio, expected] : {std::pair{"0", 0}, std::pair{"-1", 0}, std::pair{"1", 3}, std::pair{"5000", 3}}) {
        apiCalls = 0;
        applySettings({{"api_logging_ratio", Value(ratio)}});
        for (int i = 0; i < 3; ++i) GADLogPublicAPICall("-[GADTest call]", nullptr);
        settle();
        EXPECT_EQ(apiCalls.load(), expected) << "ratio " << ratio;
    }

    // General events pass the same gate as errors and carry their text under "description"; both
    // event kinds fall back to the root context, a public-API call keeps the context it is given.
    std::mutex seenLock;
    std::vector<std::pair<std::string, Value>> generalEvents;
    std::shared_ptr<platform::Object> apiObject;
    observers.addObserverForName("com.zivire.app.general-event.did", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     std::lock_guard<std::mutex> guard(seenLock);
                                     bool fromRoot = n.object == std::static_pointer_cast<platform::Object>(
                                                                     GADEventContext::rootContext());
                                     auto text = n.userInfo.find("description");
                                     generalEvents.emplace_back(fromRoot ? "root" : "other",
                                                                text == n.userInfo.end() ? Value() : text->second);
                                 });
    observers.addObserverForName("com.zivire.app.public-api.call.did", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     std::lock_guard<std::mutex> guard(seenLock);
                                     if (n.userInfo.at("description") == Value("-[GADTest withContext]")) apiObject = n.object;
                                 });
    GADLogGeneralEventWithFormat(nullptr, "Not listed yet.");
    settle();
    applySettings({{"logger_whitelisted_events", Value(R"(["com.zivire.app.general-event.did","com.zivire.test.event.did"])")}});
    GADLogGeneralEventWithFormat(nullptr, "Loaded %@ in %d ms.", "banner", 12);
    auto banner = GADEventContext::make(GADEventContext::rootContext(), "banner");
    GADLogPublicAPICall("-[GADTest withContext]", banner);
    settle();
    {
        std::lock_guard<std::mutex> guard(seenLock);
        // The SDK's own early activities may report general events of their own meanwhile.
        auto seen = [&](const char* from, const char* text) {
            return std::count(generalEvents.begin(), generalEvents.end(), std::pair<std::string, Value>(from, Value(text)));
        };
        EXPECT_EQ(seen("root", "Loaded banner in 12 ms."), 1);
        EXPECT_EQ(seen("root", "Not listed yet."), 0);
        EXPECT_EQ(apiObject, std::static_pointer_cast<platform::Object>(banner));
    }

    // Disabling discards the ad-request events held back for their batch.
    GADPostNotification("com.zivire.test.event.did", GADEventContext::make(GADEventContext::rootContext(), "ad_request"));
    settle();
    EXPECT_EQ(logger->heldRequestCountForTesting(), 1u);

    applySettings({{"logger_reporting_probability", Value("-1")}});
    EXPECT_FALSE(logger->enabled());
    EXPECT_FALSE(logger->isNotificationLogged("com.zivire.app.error.did"));
    EXPECT_EQ(logger->heldRequestCountForTesting(), 0u);
    GADEventLogger::setPosterProvider(nullptr);
    applySettings({{"api_logging_ratio", Value("0")}, {"logger_minimum_flush_interval", Value("1")}});
}

TEST(EventLogger, LifeOfTheProcessLogger) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("EventLoggerChild.LifeOfTheProcessLogger", kLoggerChildVariable, "1", output))
        << output;
}

TEST(EventLogger, ContextSummaryNamesTheContextItsParentAndItsPath) {
    auto banner = GADEventContext::make(GADEventContext::rootContext(), "banner");
    auto request = GADEventContext::make(banner, "ad_request");
    banner->setUserInfoObject(Value("kept"), "from_parent");
    request->setUserInfoObject(Value("own"), "from_request");
    Value::Dictionary summary = GADEventLogger::eventLogContextDictionary(request);
    EXPECT_EQ(summary.at("id"), Value(request->identifier()));
    EXPECT_EQ(summary.at("parent_id"), Value(banner->identifier()));
    EXPECT_EQ(summary.at("component"), Value("ad_request"));
    EXPECT_EQ(summary.at("component_path"),
              Value("banner_" + banner->identifier() + ",ad_request_" + request->identifier()));
    // The entries of the context and its ancestors (the root's among them).
    ASSERT_TRUE(summary.at("info").isDictionary());
    EXPECT_EQ(summary.at("info").find("from_parent")->stringValue(), "kept");
    EXPECT_EQ(summary.at("info").find("from_request")->stringValue(), "own");

    Value::Dictionary root = GADEventLogger::eventLogContextDictionary(GADEventContext::rootContext());
    EXPECT_EQ(root.count("parent_id"), 0u);
    EXPECT_EQ(root.count("component"), 0u);
}

TEST(Logger, ConsoleLinesAndTheirLevels) {
    adstest::SDKConsole capture;
    GADLogger::sharedInstance().logFeature(nullptr, "error", "<Zivire> Must provide a nonnull completion handler.");
    GADLogger::sharedInstance().logFeature(nullptr, "Error", "<Zivire> %@", std::string("100% sure"));
    GADLogger::sharedInstance().logFeature(nullptr, nullptr, "<Zivire> Extras cannot be nil.");
    std::vector<platform::LogEntry> entries;
    for (const platform::LogEntry& entry : capture.entries()) {
        if (entry.subsystem == kGADLogSubsystem) entries.push_back(entry);
    }
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, platform::LogLevel::Error);
    EXPECT_EQ(entries[0].message, "<Zivire> Must provide a nonnull completion handler.");
    EXPECT_EQ(entries[1].level, platform::LogLevel::Default) << "only \"error\" exactly is the error level";
    EXPECT_EQ(entries[1].message, "<Zivire> 100% sure");
    EXPECT_EQ(entries[2].subsystem, "com.zivire.ZuvedoRivudiVav");
    EXPECT_EQ(entries[2].category, "Default");
}

// Tracing of unhandled action notifications, switched on by its setting while event logging is
// on, and off again afterwards.
TEST(EventLogger, UnhandledActionNotificationsAreReportedWhileTracing) {
    applySettings({{"logger_reporting_probability", Value("2")}, {"enable_unhandled_action_logging", Value("1")}});
    auto& bus = GADNotificationCenter::sharedInstance();
    bus->updateUnhandledObserverLogging();
    settle();
    adstest::ErrorReports reports;
    auto poster = std::make_shared<Poster>();

    Value::Dictionary seenInfo;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.ad.action.received.observed", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) { seenInfo = n.userInfo; });
    auto queue = platform::OperationQueue::make("tracing");
    observers.addObserverForName("com.zivire.ad.action.received.queued", GADObserverCollection::allObjects(), queue,
                                 [](const GADNotification&) {});
    observers.addObserverForName("", GADObserverCollection::allObjects(), nullptr, [](const GADNotification&) {});

    GADPostNotification("com.zivire.ad.action.received.nobody", poster);
    GADPostNotification("com.zivire.ad.action.received.observed", poster);
    GADPostNotification("com.zivire.ad.action.received.queued", poster);
    GADPostNotification("com.zivire.ad.action.received.customClose", poster);
    GADPostNotification("com.zivire.ad.nobody.did", poster);
    settle();
    EXPECT_EQ(reports.count("No observers for action notification. Name: com.zivire.ad.action.received.nobody"), 1u)
        << "observers of every name do not count";
    EXPECT_EQ(reports.count("No observers for action notification. Name: com.zivire.ad.action.received.observed"), 0u);
    EXPECT_EQ(reports.count("No observers for action notification. Name: com.zivire.ad.action.received.queued"), 0u);
    EXPECT_EQ(reports.count("No observers for action notification. Name: com.zivire.ad.action.received.customClose"), 0u)
        << "allow-listed";
    EXPECT_EQ(reports.count("No observers for action notification. Name: com.zivire.ad.nobody.did"), 0u)
        << "only action notifications are traced";
    EXPECT_TRUE(seenInfo.count("_events_uuid"));

    // The setting alone does not trace while event logging is off.
    applySettings({{"logger_reporting_probability", Value("-1")}});
    bus->updateUnhandledObserverLogging();
    settle();
    GADPostNotification("com.zivire.ad.action.received.nobody", poster);
    GADPostNotification("com.zivire.ad.action.received.observed", poster);
    settle();
    EXPECT_EQ(reports.count("No observers for action notification. Name: com.zivire.ad.action.received.nobody"), 1u);
    EXPECT_FALSE(seenInfo.count("_events_uuid"));

    applySettings({{"enable_unhandled_action_logging", Value("0")}, {"logger_reporting_probability", Value("-1")}});
    bus->updateUnhandledObserverLogging();
    settle();
    GADPostNotification("com.zivire.ad.action.received.nobody", poster);
    settle();
    EXPECT_EQ(reports.count("No observers for action notification. Name: com.zivire.ad.action.received.nobody"), 1u);
}

constexpr const char* kFirstPostChildVariable = "SONVALE_TRACING_FIRST_POST_CHILD";

// In a fresh process: nothing has been posted on the bus before the settings switch tracing on,
// so the settings update is the first post, and the one that reads them.
TEST(UnhandledActionTracingChild, FollowsTheSettingsOfTheFirstPostForTheProcess) {
    if (!std::getenv(kFirstPostChildVariable)) {
        GTEST_SKIP() << "run by UnhandledActionTracing.IsSwitchedOnAtTheFirstPostAndKeptForTheProcess";
    }
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"logger_reporting_probability", Value("2")}, {"enable_unhandled_action_logging", Value("1")}});
    settle();
    adstest::ErrorReports reports;
    auto poster = std::make_shared<Poster>();
    const std::string unhandled = "No observers for action notification. Name: com.zivire.ad.action.received.nobody";
    GADPostNotification("com.zivire.ad.action.received.nobody", poster);
    settle();
    EXPECT_EQ(reports.count(unhandled), 1u) << "traced without an explicit update";

    applySettings({{"enable_unhandled_action_logging", Value("0")}});
    GADPostNotification("com.zivire.ad.action.received.nobody", poster);
    settle();
    EXPECT_EQ(reports.count(unhandled), 2u) << "a later change of the setting is not taken up";
}

TEST(UnhandledActionTracing, IsSwitchedOnAtTheFirstPostAndKeptForTheProcess) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("UnhandledActionTracingChild.FollowsTheSettingsOfTheFirstPostForTheProcess",
                                               kFirstPostChildVariable, "1", output))
        << output;
}

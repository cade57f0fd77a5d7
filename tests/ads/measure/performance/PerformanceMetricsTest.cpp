// Performance metrics on the virtual clock: dropped frames go into one-second buckets since the
// start of a sample, a stall still going on at stop is counted, and the application's sample ends
// when the application goes to the background.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/performance/GADAdPerformanceMonitor.h"
#include "ads/measure/performance/GADFramerateMonitor.h"
#include "ads/measure/performance/GADNetworkUtilizationStatistics.h"
#include "ads/measure/performance/GADPerformanceMetrics.h"
#include "platform/foundation/Log.h"
#include "tests/ads/SDKConsole.h"

namespace {

using platform::Value;

void setSettings(const Value::Dictionary& values) { GADSettings::sharedInstance()->addEntriesFromDictionary(values); }

class PerformanceMetrics : public adstest::AdsUITest {
protected:
    void TearDown() override {
        setSettings({{"gads:dropped_frame_interval", Value("1")},
                     {"gads:memory_per_ad", Value("0")},
                     {"gads:time_per_ad", Value(int64_t{0})},
                     {"app_metrics_collection_probability", Value("0")},
                     {"app_metrics_interval", Value("0")}});
        AdsUITest::TearDown();
    }
};

struct BucketCase {
    const char* bucketLength;  // "gads:dropped_frame_interval"
    double secondsIntoSample;  // when the drops are reported
    int64_t dropped;
    const char* df;
};

TEST_F(PerformanceMetrics, DroppedFramesFillBucketsBackFromTheirReport) {
    const BucketCase cases[] = {
        {"1", 3.5, 150, "0,60,60,30"},  // a stall of 150 frames ending half-way into bucket 3
        {"1", 0.1, 150, "6"},           // frames before the start of the sample are not counted
        {"1", 2.5, 5, "0,0,5"},         // only the third bucket saw drops
        {"1", 2.5, 0, ""},              // nothing dropped
        {"2", 4.5, 100, "0,70,30"},     // two-second buckets hold 120 frames
        {"0", 2.5, 5, ""},              // a malformed bucket length buckets nothing
        {"-1", 2.5, 5, ""},
    };
    for (const BucketCase& c : cases) {
        SCOPED_TRACE(std::string(c.bucketLength) + " " + std::to_string(c.secondsIntoSample) + " " +
                     std::to_string(c.dropped));
        setSettings({{"gads:dropped_frame_interval", Value(c.bucketLength)}});
        auto metrics = GADPerformanceMetrics::make();
        metrics->start();
        clock_.clock().advance(c.secondsIntoSample);
        if (c.dropped > 0) metrics->framerateMonitorDidDetectDroppedFrames(c.dropped);
        metrics->stop();
        EXPECT_FALSE(metrics->hasStarted());
        Value::Dictionary dictionary = metrics->dictionaryRepresentation();
        ASSERT_TRUE(dictionary["df"].isString());
        EXPECT_EQ(c.df, *dictionary["df"].asString());
        for (const char* key : {"im", "pm", "fm", "wrx", "wtx", "crx", "ctx"}) EXPECT_TRUE(dictionary.count(key)) << key;
    }
}

TEST_F(PerformanceMetrics, MemoryAndCPUAreMeasuredBetweenStartAndStop) {
    auto metrics = GADPerformanceMetrics::make();
    metrics->start();
    EXPECT_TRUE(metrics->hasStarted());
    clock_.clock().advance(3);
    metrics->stop();
    Value::Dictionary dictionary = metrics->dictionaryRepresentation();
    EXPECT_GT(dictionary["im"].unsignedIntegerValue(), 0u);
    EXPECT_GE(dictionary["pm"].unsignedIntegerValue(), dictionary["im"].unsignedIntegerValue());
    EXPECT_GE(dictionary["pm"].unsignedIntegerValue(), dictionary["fm"].unsignedIntegerValue());
    ASSERT_TRUE(dictionary.count("mtst"));
    ASSERT_TRUE(dictionary.count("mtut"));
    EXPECT_GE(dictionary["mtut"].integerValue(), 0);
}

class RecordingObserver : public GADFramerateObserver {
public:
    void framerateMonitorDidDetectDroppedFrames(int64_t count) override { reports.push_back(count); }
    std::vector<int64_t> reports;
};

TEST_F(PerformanceMetrics, FramerateMonitorCountsLateFramesAndAStallAtRemoval) {
    GADFramerateMonitor& monitor = GADFramerateMonitor::sharedInstance();
    auto observer = std::make_shared<RecordingObserver>();
    monitor.addFramerateObserver(observer);
    EXPECT_TRUE(monitor.isWatching());
    double boot = GADSecondsSinceBoot();
    monitor.handleRenderAtTimestamp(497.0, 1.0 / 30);     // first frame: no drops counted
    EXPECT_DOUBLE_EQ(1.0 / 60, monitor.frameDuration());  // the screen's top rate wins
    monitor.handleRenderAtTimestamp(497.0 + 1.0 / 60, 1.0 / 60);
    monitor.handleRenderAtTimestamp(497.0 + 11.0 / 60, 1.0 / 60);  // ten frame slots later
    monitor.handleRenderAtTimestamp(497.5, 1.0 / 60);              // nineteen slots later
    EXPECT_EQ((std::vector<int64_t>{9, 18}), observer->reports);
    observer->reports.clear();
    // Removed three seconds after the first frame, while no frame has come for 2.5 s.
    monitor.removeFramerateObserver(observer.get(), boot + 3.0);
    EXPECT_EQ((std::vector<int64_t>{149}), observer->reports);
    EXPECT_FALSE(monitor.isWatching());
}

TEST_F(PerformanceMetrics, WrappedInterfaceCounterStillGivesAPositiveDifference) {
    GADNetworkUtilizationStatistics older({{"en0", 4294967000}, {"pdp_ip0", 10}}, {{"en0", 5}});
    GADNetworkUtilizationStatistics newer({{"en0", 200}, {"pdp_ip0", 30}, {"en1", 7}}, {});
    GADNetworkUtilizationStatistics updated = older.updatedStatistics(newer);
    EXPECT_EQ((GADNetworkUtilizationStatistics::Counts{{"en0", 4294967496}, {"en1", 7}, {"pdp_ip0", 30}}),
              updated.transmittedByteCounts());
    EXPECT_TRUE(updated.receivedByteCounts().empty());
    GADNetworkUtilizationStatistics difference = updated.minusStatistics(older);
    EXPECT_EQ((GADNetworkUtilizationStatistics::Counts{{"en0", 496}, {"en1", 7}, {"pdp_ip0", 20}}),
              difference.transmittedByteCounts());
    EXPECT_EQ((GADNetworkUtilizationStatistics::Counts{{"en0", -5}}), difference.receivedByteCounts());
}

TEST_F(PerformanceMetrics, AdPerformanceMonitorOnlyWhenASettingAsksForIt) {
    EXPECT_EQ(nullptr, GADAdPerformanceMonitor::make());  // both settings at their defaults
    setSettings({{"gads:memory_per_ad", Value("4096")}});
    auto monitor = GADAdPerformanceMonitor::make();
    ASSERT_NE(nullptr, monitor);
    EXPECT_EQ(4096u, monitor->heldByteCount());
    // A block beyond the experiment limit is refused rather than taken from the host.
    setSettings({{"gads:memory_per_ad", Value("134217728")}});
    monitor = GADAdPerformanceMonitor::make();
    ASSERT_NE(nullptr, monitor);
    EXPECT_EQ(0u, monitor->heldByteCount());
}

TEST_F(PerformanceMetrics, AdPerformanceMonitorRefusesAStallBeyondTheLimit) {
    // A server-chosen stall of a day (or an infinite one) would freeze the thread creating the ad.
    adstest::SDKConsole capture;
    setSettings({{"gads:time_per_ad", Value(86400.0)}});
    ASSERT_NE(nullptr, GADAdPerformanceMonitor::make());
    setSettings({{"gads:time_per_ad", Value(std::numeric_limits<double>::infinity())}});
    ASSERT_NE(nullptr, GADAdPerformanceMonitor::make());
    std::vector<std::string> refused;
    for (const platform::LogEntry& entry : capture.entries()) {
        if (entry.message.starts_with("<Zivire> Refused time experiment")) refused.push_back(entry.message);
    }
    EXPECT_EQ((std::vector<std::string>{"<Zivire> Refused time experiment of 86400 seconds.",
                                        "<Zivire> Refused time experiment of inf seconds."}),
              refused);
}

TEST_F(PerformanceMetrics, ApplicationSampleEndsWhenTheApplicationGoesToTheBackground) {
    setSettings({{"app_metrics_collection_probability", Value("1")}, {"app_metrics_interval", Value("60")}});
    const std::shared_ptr<GADApplication>& application = GADApplication::sharedInstance();
    std::atomic<int> collected{0};
    Value::Dictionary lastMetrics;
    GADObserverCollection observers;
    observers.addObserverForName(kGADCollectMetricsDidNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& notification) {
                                     auto found = notification.userInfo.find("performance_metrics");
                                     if (found != notification.userInfo.end() && found->second.isDictionary()) {
                                         lastMetrics = *found->second.asDictionary();
                                     }
                                     ++collected;
                                 });
    application->initializePerformanceAnalysis();
    ASSERT_NE(nullptr, application->performanceMetrics());
    clock_.clock().advance(60);  // the scheduler's first tick starts a sample
    ASSERT_TRUE(application->performanceMetrics()->hasStarted());
    application->handleAppBackgrounded();
    EXPECT_FALSE(application->performanceMetrics()->hasStarted());
    clock_.clock().advance(60);  // the stopped sample is not announced
    EXPECT_EQ(0, collected.load());

    clock_.clock().advance(60);  // a new sample runs its full interval and is announced
    ASSERT_TRUE(adstest::waitUntil([&] { return collected.load() == 1; }));
    EXPECT_TRUE(lastMetrics.count("df"));
    EXPECT_TRUE(lastMetrics.count("im"));
}

}  // namespace

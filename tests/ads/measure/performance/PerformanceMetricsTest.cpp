// Performance metrics on the virtual clock: dropped frames go into one-second buckets since the
// start of a sample, a stall still going on at stop is counted, and the application's sample ends
// when the application goes to the background.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/app/GADApplicationStateEvents.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/performance/GADAdPerformanceMonitor.h"
#include "ads/measure/performance/GADFramerateMonitor.h"
#include "ads/measure/performance/GADNetworkUtilizationMonitor.h"
#include "ads/measure/performance/GADNetworkUtilizationStatistics.h"
#include "ads/measure/performance/GADPerformanceMetrics.h"
#include "platform/foundation/Log.h"
#include "platform/system/NetworkInterfaces.h"
#include "platform/system/ProcessMetrics.h"
#include "tests/ads/SDKConsole.h"

namespace {

using platform::Value;

void setSettings(const Value::Dictionary& values) { GADSettings::sharedInstance()->addEntriesFromDictionary(values); }

// Each interface as {name, received bytes, sent bytes}.
void setInterfaces(std::vector<platform::InterfaceByteCounters> interfaces) {
    platform::NetworkInterfaces::setByteCountersForTesting(std::move(interfaces));
}

void setVirtualSize(uint64_t bytes) {
    platform::ProcessMetrics::setMemoryUsageForTesting(platform::MemoryUsage{4096, bytes});
}

class PerformanceMetrics : public adstest::AdsUITest {
protected:
    void TearDown() override {
        setSettings({{"gads:dropped_frame_interval", Value("1")},
                     {"gads:memory_per_ad", Value("0")},
                     {"gads:time_per_ad", Value(int64_t{0})},
                     {"app_metrics_collection_probability", Value("0")},
                     {"app_metrics_interval", Value("0")}});
        platform::NetworkInterfaces::resetForTesting();
        platform::ProcessMetrics::resetForTesting();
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
    setVirtualSize(100000);
    metrics->start();
    EXPECT_TRUE(metrics->hasStarted());
    setVirtualSize(300000);
    clock_.clock().advance(1.5);  // the sample of the first second
    setVirtualSize(200000);
    clock_.clock().advance(1);  // the sample of the second second
    setVirtualSize(900000);     // stop takes no sample of its own
    // Work on this thread until the kernel has charged it 30 ms of user time; no clock involved.
    std::optional<platform::ThreadCPUTimes> before = platform::ProcessMetrics::threadCPUTimes();
    ASSERT_TRUE(before.has_value());
    volatile uint64_t sink = 0;
    while (platform::ProcessMetrics::threadCPUTimes()->user < before->user + 0.03) {
        for (int i = 0; i < 100000; ++i) sink = sink + static_cast<uint64_t>(i);
    }
    metrics->stop();
    Value::Dictionary dictionary = metrics->dictionaryRepresentation();
    EXPECT_EQ(100000u, dictionary["im"].unsignedIntegerValue());
    EXPECT_EQ(300000u, dictionary["pm"].unsignedIntegerValue());
    EXPECT_EQ(200000u, dictionary["fm"].unsignedIntegerValue());
    ASSERT_TRUE(dictionary.count("mtst"));
    ASSERT_TRUE(dictionary.count("mtut"));
    EXPECT_GE(dictionary["mtut"].integerValue(), 29);  // milliseconds, truncated
    EXPECT_GE(dictionary["mtst"].integerValue(), 0);
}

TEST_F(PerformanceMetrics, StartWhileRunningAndStopWhileIdleChangeNothing) {
    auto metrics = GADPerformanceMetrics::make();
    metrics->start();
    clock_.clock().advance(1.5);
    metrics->start();  // the sample still began 1.5 s ago
    metrics->framerateMonitorDidDetectDroppedFrames(5);
    metrics->stop();
    metrics->stop();  // the results stay
    EXPECT_EQ("0,5", *metrics->dictionaryRepresentation()["df"].asString());
}

TEST_F(PerformanceMetrics, AFailedMemoryReadingCountsAsNoBytes) {
    platform::ProcessMetrics::setMemoryUsageForTesting(std::nullopt);
    auto metrics = GADPerformanceMetrics::make();
    metrics->start();
    metrics->stop();
    Value::Dictionary dictionary = metrics->dictionaryRepresentation();
    EXPECT_EQ(0u, dictionary["im"].unsignedIntegerValue());
    EXPECT_EQ(0u, dictionary["pm"].unsignedIntegerValue());
    EXPECT_EQ(0u, dictionary["fm"].unsignedIntegerValue());
}

struct LinkCounts {
    int64_t wifiSent, wifiReceived, cellularSent, cellularReceived;
    bool operator==(const LinkCounts&) const = default;
};

LinkCounts linkCounts(GADNetworkUtilizationMonitor& monitor) {
    return {monitor.wifiTransmittedByteCount(), monitor.wifiReceivedByteCount(), monitor.cellularTransmittedByteCount(),
            monitor.cellularReceivedByteCount()};
}

TEST_F(PerformanceMetrics, NetworkMonitorCountsForegroundBytesPerLinkType) {
    setInterfaces({{"en0", 1000, 100}, {"en1", 500, 50}, {"pdp_ip0", 300, 30}, {"lo", 9000, 9000}});
    auto monitor = GADNetworkUtilizationMonitor::make();  // the application is not active: nothing counted yet
    setInterfaces({{"en0", 1100, 110}, {"en1", 500, 50}, {"pdp_ip0", 300, 30}, {"lo", 9000, 9000}});
    EXPECT_EQ((LinkCounts{0, 0, 0, 0}), linkCounts(*monitor));

    GADPostNotification(kGADAppForegroundWillNotification, std::make_shared<platform::Object>());
    monitor->updateByteCounts();  // after the foreground's opening reading
    // A cellular link that comes up counts from zero; the loopback belongs to neither type.
    setInterfaces({{"en0", 1400, 160},
                   {"en1", 520, 55},
                   {"pdp_ip0", 330, 33},
                   {"pdp_ip1", 7, 2},
                   {"lo", 9999, 9999}});
    EXPECT_EQ((LinkCounts{55, 320, 5, 37}), linkCounts(*monitor));

    // Every read takes a new reading.
    setInterfaces({{"en0", 1400, 200}, {"en1", 520, 55}, {"pdp_ip0", 330, 33}, {"pdp_ip1", 7, 2}, {"lo", 9999, 9999}});
    EXPECT_EQ(95, monitor->wifiTransmittedByteCount());

    // Bytes moved in the background are not counted.
    GADPostNotification(kGADAppBackgroundDidNotification, std::make_shared<platform::Object>());
    setInterfaces({{"en0", 5000, 900}, {"en1", 520, 55}, {"pdp_ip0", 330, 33}, {"pdp_ip1", 7, 2}, {"lo", 9999, 9999}});
    EXPECT_EQ((LinkCounts{95, 320, 5, 37}), linkCounts(*monitor));
    GADPostNotification(kGADAppForegroundWillNotification, std::make_shared<platform::Object>());
    monitor->updateByteCounts();
    setInterfaces({{"en0", 5010, 910}, {"en1", 520, 55}, {"pdp_ip0", 330, 33}, {"pdp_ip1", 7, 2}, {"lo", 9999, 9999}});
    EXPECT_EQ((LinkCounts{105, 330, 5, 37}), linkCounts(*monitor));

    // Interfaces that go away between two readings take back nothing already counted.
    setInterfaces({{"en0", 5010, 920}, {"pdp_ip0", 340, 34}, {"lo", 9999, 9999}});
    EXPECT_EQ((LinkCounts{115, 330, 6, 47}), linkCounts(*monitor));

    // A foreground stretch whose opening listing fails is logged and not counted at all, rather
    // than taken as one that began at zero bytes; the next foreground counts again.
    GADPostNotification(kGADAppBackgroundDidNotification, std::make_shared<platform::Object>());
    adstest::SDKConsole capture;
    setInterfaces({});
    GADPostNotification(kGADAppForegroundWillNotification, std::make_shared<platform::Object>());
    monitor->updateByteCounts();
    setInterfaces({{"en0", 8000, 1000}, {"pdp_ip0", 340, 34}, {"lo", 9999, 9999}});
    EXPECT_EQ((LinkCounts{115, 330, 6, 47}), linkCounts(*monitor));
    setInterfaces({{"en0", 8010, 1001}, {"pdp_ip0", 340, 34}, {"lo", 9999, 9999}});
    EXPECT_EQ((LinkCounts{115, 330, 6, 47}), linkCounts(*monitor));
    bool logged = false;
    for (const platform::LogEntry& entry : capture.entries()) {
        logged = logged || (entry.message.find("Encountered system error #") != std::string::npos &&
                            entry.message.ends_with(" while trying to get network statistics."));
    }
    EXPECT_TRUE(logged);
    GADPostNotification(kGADAppBackgroundDidNotification, std::make_shared<platform::Object>());
    GADPostNotification(kGADAppForegroundWillNotification, std::make_shared<platform::Object>());
    monitor->updateByteCounts();
    setInterfaces({{"en0", 8020, 1003}, {"pdp_ip0", 340, 34}, {"lo", 9999, 9999}});
    EXPECT_EQ((LinkCounts{117, 340, 6, 47}), linkCounts(*monitor));
}

TEST_F(PerformanceMetrics, NetworkBytesOfASampleGoToTheirKeys) {
    auto scene = makeScene();  // an active application counts from the start of the sample
    setInterfaces({{"en0", 1000, 100}, {"pdp_ip0", 300, 30}});
    auto metrics = GADPerformanceMetrics::make();
    metrics->start();
    clock_.clock().advance(0);  // the opening reading is taken on the monitor's queue
    setInterfaces({{"en0", 1400, 160}, {"pdp_ip0", 330, 33}});
    metrics->stop();
    Value::Dictionary dictionary = metrics->dictionaryRepresentation();
    EXPECT_EQ(400, dictionary["wrx"].integerValue());
    EXPECT_EQ(60, dictionary["wtx"].integerValue());
    EXPECT_EQ(30, dictionary["crx"].integerValue());
    EXPECT_EQ(3, dictionary["ctx"].integerValue());
}

constexpr const char* kFreshProcessVariable = "ADS_TESTS_FRAMERATE_UNKNOWN";

// Runs only as the process that PerformanceMetrics.DropsBeforeTheDisplaysRateIsKnownCountAtSixtyASecond
// starts, in which the shared framerate monitor has not yet seen a frame.
TEST_F(PerformanceMetrics, FreshProcessDropsBeforeTheFirstFrame) {
    if (!std::getenv(kFreshProcessVariable)) GTEST_SKIP() << "runs only as a fresh process";
    adstest::SDKConsole capture;
    auto metrics = GADPerformanceMetrics::make();
    metrics->start();
    clock_.clock().advance(0.01);  // less than one frame of the display link: no frame yet
    ASSERT_EQ(0, GADFramerateMonitor::sharedInstance().frameDuration());
    metrics->framerateMonitorDidDetectDroppedFrames(1);
    metrics->stop();
    // At 60 frames a second 0.01 s is past the first frame slot of the bucket (0.6 of it), so the
    // one frame belongs to bucket 0; at a slower assumed rate it would fall before the sample.
    Value::Dictionary dictionary = metrics->dictionaryRepresentation();
    ASSERT_TRUE(dictionary["df"].isString());
    EXPECT_EQ("1", *dictionary["df"].asString());
    int logged = 0;
    for (const platform::LogEntry& entry : capture.entries()) {
        logged += entry.message ==
                  "Framerate monitor must know the device's maximum framerate by the time it detects dropped frames.";
    }
    EXPECT_EQ(1, logged);
}

TEST(PerformanceMetricsFallback, DropsBeforeTheDisplaysRateIsKnownCountAtSixtyASecond) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("PerformanceMetrics.FreshProcessDropsBeforeTheFirstFrame",
                                               kFreshProcessVariable, "1", output))
        << output;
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
    EXPECT_TRUE(difference.receivedByteCounts().empty());  // an interface gone since takes back nothing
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
    // The next sample has begun; ending it leaves the shared framerate monitor to the other tests.
    application->handleAppBackgrounded();
    EXPECT_FALSE(application->performanceMetrics()->hasStarted());
}

}  // namespace

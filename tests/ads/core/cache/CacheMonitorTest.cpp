// The cache monitor driven by action posts on the bus, reporting to a recording page stand-in.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "CacheTestSupport.h"
#include "ErrorReports.h"
#include "ads/core/cache/GADCacheDirectories.h"
#include "ads/core/cache/GADCacheMonitor.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/FileLocations.h"

namespace {

using cachetest::BusRecorder;
using cachetest::serverURL;
using platform::Value;

// Keeps the argument of every "VIRA_resourceCache(...)" it is asked to run.
class RecordingPage final : public GADJavascriptEvaluating {
public:
    // Cuts off the prefix and the closing parenthesis and parses the rest:
    // VIRA_resourceCache({"a":1}) leaves {"a":1}. A failed ASSERT only leaves this method, so the
    // report is not kept but the test goes on.
    void evaluateScript(const std::string& script, GADScriptCompletion = nullptr) override {
        const std::string prefix = "VIRA_resourceCache(";
        ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
        auto report = Value::fromJSON(script.substr(prefix.size(), script.size() - prefix.size() - 1));
        ASSERT_TRUE(report.ok()) << script;
        reports.push_back(report.value());
    }
    // Calls to this method and the next are dropped without a record, so the tests below would not
    // notice them.
    void asyncEvaluateFunction(const std::string&, const std::optional<Value::Dictionary>&) override {}
    void dispatchSDKEvent(const std::string&, const std::optional<Value::Dictionary>&) override {}

    // The statuses reported for a cache identifier, in order.
    std::vector<std::string> statuses(const std::string& cacheID) const {
        std::vector<std::string> out;
        for (const Value& report : reports) {
            const Value* cache = report.find("cache");
            if (cache && cache->find("cache_id")->stringValue() == cacheID) out.push_back(cache->find("status")->stringValue());
        }
        return out;
    }
    // Searches from the newest report backwards and returns null if there is none. The pointer
    // leads into the vector, so it is valid only until the next report is added.
    const Value* last(const std::string& cacheID) const {
        for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
            if (it->find("cache")->find("cache_id")->stringValue() == cacheID) return &*it;
        }
        return nullptr;
    }

    // Reports for all cache identifiers in order of arrival, which is why the two lookups above
    // filter by identifier.
    std::vector<Value> reports;
};

// The settings object is shared by the whole process, so values set here outlive the test unless
// it sets them again.
void setSettings(const Value::Dictionary& values) {
    GADSettings::sharedInstance()->addEntriesFromDictionary(values);
    GADSettings::sharedInstance()->flush();
}

// Each test gets its own source, page and monitor. The cache folder on disk is not cleared here,
// so the tests keep apart by using different file names.
class CacheMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = std::make_shared<platform::Object>();
        page_ = std::make_shared<RecordingPage>();
        monitor_ = GADCacheMonitor::make(source_, page_);
    }

    // Posts the action with source_ as the sender, the same object the monitor was made with, and
    // nests the parameters one level down under "parameters".
    void send(const std::string& action, Value::Dictionary parameters = {}) {
        GADPostNotification("com.zivire.ad.action.received." + action, source_,
                            Value::Dictionary{{"parameters", Value(std::move(parameters))}});
    }

    // Builds a complete request that single tests then alter. Without a file name the key is left
    // out altogether, which makes the monitor choose a name itself.
    Value::Dictionary cacheParameters(const std::string& cacheID, const std::string& path,
                                      std::optional<std::string> fileName = std::nullopt) {
        Value::Dictionary parameters{{"request_id", Value("r-" + cacheID)}, {"cache_id", Value(cacheID)},
                                     {"url", Value(serverURL(path).absoluteString())}, {"headers", Value("{}")},
                                     {"zid_query_id", Value("")}, {"periodic_report_interval_ms", Value("0")}};
        if (fileName) parameters["filename"] = Value(*fileName);
        return parameters;
    }

    // Looks only at the newest status, so one that is quickly replaced can be missed between two
    // polls. Wait for a status that lasts, and use statuses() to check those passed on the way.
    bool waitForStatus(const std::string& cacheID, const std::string& status) {
        return adstest::waitUntil([&] {
            auto statuses = page_->statuses(cacheID);
            return !statuses.empty() && statuses.back() == status;
        });
    }

    // Only builds the path; the folder need not exist.
    static std::string monitorFolder() {
        return platform::FileLocations::cachesDirectory() + "/VoRov/CacheMonitor";
    }

    std::shared_ptr<platform::Object> source_;
    std::shared_ptr<RecordingPage> page_;
    std::shared_ptr<GADCacheMonitor> monitor_;
};

TEST_F(CacheMonitorTest, CachesAFileAndReportsEachStateWithItsSize) {
    // Has to listen before the request is sent, or the caching-started post could be missed.
    BusRecorder bus(monitor_);
    send("cacheResource", cacheParameters("clip", "/media/file/1000", "clip.cache"));
    ASSERT_TRUE(waitForStatus("clip", "succeed"));

    EXPECT_EQ(page_->statuses("clip"), (std::vector<std::string>{"running", "running", "succeed"}));
    const Value* report = page_->last("clip");
    const std::string path = monitorFolder() + "/clip.cache";
    EXPECT_EQ(*report->find("file"), Value(Value::Dictionary{{"fileurl", Value("file://" + path)}, {"size", Value(1000)}}));
    // The request was sent with empty headers, so this one comes from the server's response.
    EXPECT_EQ(report->find("cache")->find("headers")->find("Content-Type")->stringValue(), "video/mp4");
    EXPECT_TRUE(report->find("environment")->find("disk_free_bytes")->isNumber());
    EXPECT_EQ(report->find("error"), nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), 1000u);
    // The monitor lets go of a download once it has finished, so the count returns to zero.
    EXPECT_EQ(monitor_->downloadCount(), 0u);

    // The full list is compared, so a post for each chunk or a repeated completion would fail
    // here.
    EXPECT_EQ(bus.names(), (std::vector<std::string>{"com.zivire.cache-monitor.action.caching-started",
                                                     "com.zivire.cache-monitor.action.caching-completed"}));
    EXPECT_EQ(bus.last("com.zivire.cache-monitor.action.caching-completed")->userInfo.at("cacheID"), Value("clip"));

    // Finished and still on disk: "not_running", with the file's size.
    send("resourceStatusCheck", {{"request_id", Value("r")}, {"cache_id", Value("clip")},
                                 {"fileurl", Value("file://" + path)}});
    ASSERT_TRUE(waitForStatus("clip", "not_running"));
    EXPECT_EQ(page_->last("clip")->find("file")->find("size")->integerValue(), 1000);
}

TEST_F(CacheMonitorTest, AFileWithoutANameIsNamedAfterItsCacheID) {
    send("cacheResource", cacheParameters("unnamed", "/media/file/10"));
    ASSERT_TRUE(waitForStatus("unnamed", "succeed"));
    const std::string name = GADCacheMonitorFileName("unnamed");
    // The literal pins the naming scheme. Comparing only with the function's own result would
    // follow any change to it unnoticed.
    EXPECT_EQ(name, "ed9d623d0ea1ebe1.cache");
    EXPECT_EQ(page_->last("unnamed")->find("file")->find("fileurl")->stringValue(),
              "file://" + monitorFolder() + "/" + name);
}

TEST_F(CacheMonitorTest, NamesThatLeaveTheFolderAreRefused) {
    // The rule is stricter than staying inside the folder: "sub/clip.cache" lies below it and
    // "a..b.cache" is an ordinary file name, yet both are refused.
    const char* names[] = {"../escape.cache", "..", "sub/clip.cache", "/tmp/clip.cache", "a..b.cache"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // An identifier of its own for each name keeps the wait from being satisfied by the
        // failure of the previous name.
        const std::string cacheID = std::string("bad-") + name;
        send("cacheResource", cacheParameters(cacheID, "/media/file/10", name));
        ASSERT_TRUE(waitForStatus(cacheID, "failed"));
        EXPECT_EQ(page_->last(cacheID)->find("error")->stringValue(),
                  std::string("Invalid cache file name. File name: ") + name);
        EXPECT_EQ(monitor_->downloadCount(), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(platform::FileLocations::cachesDirectory() + "/VoRov/escape.cache"));
}

TEST_F(CacheMonitorTest, RemovesOnlyFilesInsideItsFolder) {
    // Called for its effect, not its result: the folder has to exist before the streams below can
    // create files in it.
    GADSDKCacheDirectoryURL(std::string("CacheMonitor"));
    const std::string inside = monitorFolder() + "/inside.cache";
    const std::string outside = platform::FileLocations::cachesDirectory() + "/VoRov/outside.cache";
    const std::string notCache = monitorFolder() + "/kept.mp4";
    for (const auto& path : {inside, outside, notCache}) std::ofstream(path) << "x";

    // This path begins with the monitor's folder but resolves to outside.cache, so comparing the
    // beginning of the text alone would let it through.
    send("removeResource", {{"fileurl", Value("file://" + monitorFolder() + "/../outside.cache")}});
    send("removeResource", {{"fileurl", Value("file://" + outside)}});
    send("removeResource", {{"fileurl", Value("file://" + notCache)}});
    // The one valid removal goes last. With the actions handled in order, its file disappearing
    // means the three before it have had their turn, so files still present were really kept.
    send("removeResource", {{"fileurl", Value("file://" + inside)}});
    ASSERT_TRUE(adstest::waitUntil([&] { return !std::filesystem::exists(inside); }));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(notCache));
}

TEST_F(CacheMonitorTest, RemovingADownloadingFileCancelsIt) {
    struct Case {
        const char* fileName;
        bool fileKept;  // only names ending "cache" are ever deleted
    };
    // The cancellation must happen in both cases; the name decides only whether the file is
    // deleted as well.
    const Case cases[] = {{"live.cache", false}, {"live.mp4", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::string cacheID = std::string("live-") + c.fileName;
        // One chunk, then nothing for seconds: no chunk can race the removal.
        send("cacheResource", cacheParameters(cacheID, "/media/slow/2/100?interval=5", c.fileName));
        const std::string path = monitorFolder() + "/" + c.fileName;
        // With an error code, file_size does not throw while the file is missing but returns a
        // value that cannot equal 100, so the wait simply goes on.
        ASSERT_TRUE(adstest::waitUntil([&] {
            std::error_code code;
            return std::filesystem::file_size(path, code) == 100;
        }));
        send("removeResource", {{"fileurl", Value("file://" + path)}});
        ASSERT_TRUE(waitForStatus(cacheID, "failed"));
        EXPECT_EQ(page_->last(cacheID)->find("error")->stringValue(), "GCache file load cancelled.");
        EXPECT_EQ(std::filesystem::exists(path), c.fileKept);
        EXPECT_EQ(monitor_->downloadCount(), 0u);
    }
}

// Any other notice of a download, such as a reader's byte count being reached, reaches the page as
// status "unknown".
TEST_F(CacheMonitorTest, AByteCountReachedDuringTheDownloadIsReportedAsUnknown) {
    // Holds the byte-count observers. The handler below keeps a reference to it, so they stay
    // registered while the download runs.
    auto waiters = std::make_shared<GADObserverCollection>();
    GADObserverCollection observers;
    // The started notification hands over the buffer at the beginning of the download, early
    // enough to register before the second chunk arrives.
    observers.addObserverForName(kGADCacheMonitorCachingStartedNotification, monitor_, nullptr,
                                 [waiters](const GADNotification& n) {
                                     if (auto buffer = GADCacheMonitorNotifiedBuffer(n)) {
                                         // The block is empty because the test needs only the
                                         // notice itself, which the monitor passes on to the page.
                                         buffer->addObserverForNotifyBytes(150, waiters, [] {});
                                     }
                                 });
    // Chunks of 100 bytes five seconds apart: 150 is reached with the second, well before the end.
    send("cacheResource", cacheParameters("counted", "/media/slow/3/100?interval=5", "counted.cache"));
    ASSERT_TRUE(waitForStatus("counted", "unknown"));
    // The second chunk adds no "running" of its own; the third report comes from the byte count
    // alone.
    EXPECT_EQ(page_->statuses("counted"), (std::vector<std::string>{"running", "running", "unknown"}));
    // A third chunk is still to come, so the download is ended here, and the wait sees the
    // cancellation through before the fixture goes away.
    send("removeResource", {{"fileurl", Value("file://" + monitorFolder() + "/counted.cache")}});
    EXPECT_TRUE(waitForStatus("counted", "failed"));
}

TEST_F(CacheMonitorTest, ASecondRequestForADownloadingIDFailsWithoutDisturbingTheFirst) {
    // Five chunks of 100 bytes, 0.1 seconds apart, keep the first download busy when the second
    // request arrives and give it a final size of 500.
    send("cacheResource", cacheParameters("twice", "/media/slow/5/100?interval=0.1", "twice.cache"));
    send("cacheResource", cacheParameters("twice", "/media/file/10", "other.cache"));
    ASSERT_TRUE(waitForStatus("twice", "succeed"));
    const auto statuses = page_->statuses("twice");
    // The refusal is reported under the shared identifier, so "failed" appears among the first
    // download's statuses although that download ends in "succeed".
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "failed"), statuses.end());
    bool inProgressReported = false;
    for (const Value& report : page_->reports) {
        const Value* error = report.find("error");
        if (error && error->stringValue() == "Resource caching for cache ID twice is already in progress.") {
            inProgressReported = true;
        }
    }
    EXPECT_TRUE(inProgressReported);
    // 500 bytes is the first request's file; had the second taken over, the size would be 10.
    EXPECT_EQ(page_->last("twice")->find("file")->find("size")->integerValue(), 500);
    EXPECT_FALSE(std::filesystem::exists(monitorFolder() + "/other.cache"));
}

TEST_F(CacheMonitorTest, AFailedDownloadIsReportedAndItsFileRemoved) {
    send("cacheResource", cacheParameters("gone", "/media/missing", "gone.cache"));
    ASSERT_TRUE(waitForStatus("gone", "failed"));
    // Only checks that there is some text, because the wording depends on how the request failed.
    EXPECT_FALSE(page_->last("gone")->find("error")->stringValue().empty());
    // On failure the "file" key is still present but holds an empty dictionary, unlike "error",
    // which is left out on success.
    EXPECT_EQ(*page_->last("gone")->find("file"), Value(Value::Dictionary{}));
    EXPECT_FALSE(std::filesystem::exists(monitorFolder() + "/gone.cache"));
}

TEST_F(CacheMonitorTest, BadParametersAreNotAnswered) {
    adstest::ErrorReports errors;
    // Each entry lacks one required value: the request identifier, the cache identifier, then the
    // URL.
    const Value::Dictionary cases[] = {
        {{"cache_id", Value("no-request")}, {"url", Value("http://127.0.0.1/")}},
        {{"request_id", Value("no-cache-id")}, {"url", Value("http://127.0.0.1/")}},
        {{"request_id", Value("r")}, {"cache_id", Value("no-url")}},
    };
    for (const auto& parameters : cases) send("cacheResource", parameters);
    send("resourceStatusCheck", {{"request_id", Value("r")}, {"cache_id", Value("no-file-url")}});
    // The headers are valid JSON but an array, not an object. Both identifiers are present, so
    // this failure can be answered, and its answer shows that the earlier requests had their turn.
    send("cacheResource", {{"request_id", Value("r")}, {"cache_id", Value("bad-headers")},
                           {"url", Value(serverURL("/media/file/10").absoluteString())}, {"headers", Value("[1]")}});
    ASSERT_TRUE(waitForStatus("bad-headers", "failed"));
    // The single report belongs to "bad-headers"; the four requests before it got no answer.
    EXPECT_EQ(page_->reports.size(), 1u);

    // Each refusal is an error event of its own.
    const std::vector<std::string> messages = errors.messages();
    // Only the beginnings are listed, because some messages go on to print the parameters. There
    // are four, since the bad headers are reported to the page and not as an error event.
    const std::vector<std::string> starts{
        "Failed to start request for caching resource with empty request ID or cache ID. Parameters ",
        "Failed to start request for caching resource with empty request ID or cache ID. Parameters ",
        "Attempted to cache a resource with a nil URL",
        "Failed to check status. Dictionary doesn't contain enough parameters. ",
    };
    // Has to stop the test on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(messages.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(messages[i].rfind(starts[i], 0), 0u) << messages[i];
    // This message has nothing after its beginning, so it can be compared whole.
    EXPECT_EQ(messages[2], "Attempted to cache a resource with a nil URL");
}

TEST_F(CacheMonitorTest, WithVideoMetricsADownloadCarriesItsQueryIDAndReportsPeriodically) {
    // Periodic reports follow this clock, so the test decides exactly when an interval has passed.
    platform::VirtualClock::Scope clock;
    const char* periodicReport = "com.zivire.cache-monitor.action.periodic-report";
    setSettings({{"logger_reporting_probability", Value("2")},
                 {"logger_whitelisted_events", Value(R"(["com.zivire.cache-monitor.action.periodic-report"])")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
    // Waits until the logger accepts the periodic report, so that no download starts before
    // logging is in place.
    ASSERT_TRUE(adstest::waitUntil([&] { return GADEventLogger::sharedInstance()->isNotificationLogged(periodicReport); }));

    struct Case {
        const char* cacheID;
        bool metrics;
        Value interval;
        std::optional<std::string> zid;
        bool reports;
    };
    // "off" asks for reports but has metrics disabled, so it gets neither query identifier nor
    // reports. "text" and "number" give the same interval in two types. "zero" keeps its query
    // identifier but never reports.
    const Case cases[] = {
        {"off", false, Value("250"), std::nullopt, false},
        {"text", true, Value("250"), "q-text", true},
        {"number", true, Value(250), "q-number", true},
        {"zero", true, Value("0"), "q-zero", false},
    };
    BusRecorder started(monitor_);
    std::map<std::string, std::shared_ptr<GADResourceBuffer>> buffers;
    std::map<std::string, std::shared_ptr<BusRecorder>> contexts;
    for (const Case& c : cases) {
        // Set before each request, because the cases differ in whether metrics are on when the
        // download starts.
        setSettings({{"enable_video_metrics_csi", Value(c.metrics ? "1" : "0")}});
        // The second chunk would come only after 60 seconds, so all four downloads stay open for
        // the whole test.
        Value::Dictionary parameters = cacheParameters(c.cacheID, "/media/slow/2/1000?interval=60");
        parameters["zid_query_id"] = Value(std::string("q-") + c.cacheID);
        parameters["periodic_report_interval_ms"] = c.interval;
        // The recorder collects posts from all four cases, so each wait looks for exactly one more
        // than before. No completion can disturb the count, as no download finishes.
        const size_t before = started.posts().size();
        send("cacheResource", parameters);
        ASSERT_TRUE(adstest::waitUntil([&] { return started.posts().size() == before + 1; })) << c.cacheID;
        // The post carries the buffer's identifier as a string, and the buffer itself is looked up
        // from it.
        auto buffer = GADResourceBuffer::bufferWithIdentifier(
            started.posts().back().userInfo.at("resourceBuffer").stringValue());
        ASSERT_TRUE(buffer) << c.cacheID;
        buffers[c.cacheID] = buffer;
        const Value::Dictionary info = buffer->context()->userInfo();
        // Compares optionals, so a missing "zid" is told apart from an empty one.
        EXPECT_EQ(info.count("zid") ? std::optional(info.at("zid").stringValue()) : std::nullopt, c.zid) << c.cacheID;
        // Periodic reports are posted by the buffer's context and not by the monitor, so each
        // download needs a recorder of its own.
        contexts[c.cacheID] = std::make_shared<BusRecorder>(buffer->context());
    }
    auto reportCount = [&](const char* cacheID) {
        const auto names = contexts.at(cacheID)->names();
        return std::count(names.begin(), names.end(), periodicReport);
    };
    // Waits for the first chunk, so that the byte count in the reports is settled at 1000 before
    // the clock moves.
    ASSERT_TRUE(adstest::waitUntil([&] { return buffers.at("text")->bufferedContentSize() == 1000; }));
    // 0.25 seconds is one interval of 250 ms. Waiting for the first report before advancing again
    // keeps the two intervals apart, and the second shows that the report repeats.
    clock->advance(0.25);
    ASSERT_TRUE(adstest::waitUntil([&] { return reportCount("text") == 1 && reportCount("number") == 1; }));
    clock->advance(0.25);
    ASSERT_TRUE(adstest::waitUntil([&] { return reportCount("text") == 2 && reportCount("number") == 2; }));
    const auto last = contexts.at("text")->last(periodicReport);
    EXPECT_EQ(last->userInfo.at("loaded_bytes"), Value(1000));
    // Checked last, after two full intervals have passed, when an unwanted report would have had
    // time to appear.
    for (const Case& c : cases) {
        if (!c.reports) EXPECT_EQ(reportCount(c.cacheID), 0) << c.cacheID;
    }

    // Ends the four downloads that are still open, then changes the shared settings again so that
    // later tests do not run with metrics and logging switched on.
    send("cleanupCacheDirectory");
    setSettings({{"enable_video_metrics_csi", Value("0")}, {"logger_reporting_probability", Value("-1")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
}

TEST_F(CacheMonitorTest, CleanupCancelsDownloadsSilentlyAndEmptiesTheFolder) {
    BusRecorder bus(monitor_);
    // Fifty chunks 0.2 seconds apart last about ten seconds, so both downloads are certain to be
    // running at the cleanup.
    send("cacheResource", cacheParameters("one", "/media/slow/50/100?interval=0.2", "one.cache"));
    send("cacheResource", cacheParameters("two", "/media/slow/50/100?interval=0.2", "two.cache"));
    // A started download reports "running" twice. Waiting for both reports of each keeps a late
    // one from being counted after the cleanup.
    ASSERT_TRUE(adstest::waitUntil([&] { return page_->statuses("one").size() >= 2 && page_->statuses("two").size() >= 2; }));
    const size_t reportsBefore = page_->reports.size();
    send("cleanupCacheDirectory");
    // Checked without waiting: the downloads are dropped and the folder is gone by the time the
    // action has been posted.
    EXPECT_EQ(monitor_->downloadCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(monitorFolder()));
    // Let the cancelled downloads end: nothing more reaches the page or the bus.
    platform::RunLoop::main().runFor(0.3);
    // Unlike a removal, which reports "failed", the cleanup tells the page nothing about the
    // downloads it cancels.
    EXPECT_EQ(page_->reports.size(), reportsBefore);
    EXPECT_FALSE(bus.last("com.zivire.cache-monitor.action.caching-completed").has_value());
}

TEST(CacheDirectoriesTest, PrecacheFilesAreNumberedFromZero) {
    // Relies on no numbered file being in the Precache folder yet. The second call gets the next
    // number while the first file is still there.
    for (const char* name : {"precache_0.cache", "precache_1.cache"}) {
        auto file = GADCreatePrecacheFile();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->path(), platform::FileLocations::cachesDirectory() + "/VoRov/Precache/" + name);
        EXPECT_TRUE(std::filesystem::exists(file->path()));
        // The file is created empty along with its name, ready to be written to.
        EXPECT_EQ(std::filesystem::file_size(file->path()), 0u);
    }
}

TEST(CacheDirectoriesTest, RemovingACacheFile) {
    struct Case {
        const char* url;
        bool removed;
        std::optional<std::string> error;
    };
    const std::string folder = platform::FileLocations::cachesDirectory();
    std::ofstream(folder + "/a.cache") << "x";
    std::ofstream(folder + "/a.mp4") << "x";
    // A missing file counts as removed, because the result says whether the file is gone
    // afterwards. The extension decides whether deletion is allowed at all.
    const Case cases[] = {
        {"a.cache", true, std::nullopt},
        {"absent.cache", true, std::nullopt},
        {"a.mp4", false, "Invalid cache file. Cache file extension doesn't match. File file://" + folder + "/a.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        platform::Error error;
        EXPECT_EQ(GADRemoveCacheFile(*platform::URL::fileURLWithPath(folder + "/" + c.url), &error), c.removed);
        if (c.error) {
            EXPECT_EQ(error.code(), 8);
            EXPECT_EQ(error.localizedDescription(), *c.error);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/a.cache"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/a.mp4"));
    platform::Error error;
    // The name ends in ".cache", so the extension is not the reason for the refusal: only file
    // URLs can be deleted.
    EXPECT_FALSE(GADRemoveCacheFile(*platform::URL::fromString("https://example.test/x.cache"), &error));
    EXPECT_EQ(error.localizedDescription(), "Can't delete file. Invalid file URL. File: https://example.test/x.cache");
}

}  // namespace

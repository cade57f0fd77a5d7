// "cacheResource" sent by the devserver's SDK Core page in a real web view: the monitor the page
// context attaches downloads the file and the page hears every state.

#include <gtest/gtest.h>

#include <filesystem>

#include "CacheTestSupport.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/web/GADJSContext.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/FileLocations.h"

namespace {

using cachetest::loadDevServerPage;
using cachetest::serverURL;
using platform::Value;

// Makes the asynchronous call blocking by waiting until the completion handler has set done. The
// error is dropped, so callers see only a value or its absence.
std::optional<Value> evaluate(const std::shared_ptr<GADSDKCoreContext>& page, const std::string& script) {
    std::optional<Value> value;
    bool done = false;
    page->jsContext()->webViewController()->asyncEvaluateJavaScriptFromString(
        script, [&](std::optional<Value> v, std::optional<platform::Error>) {
            value = std::move(v);
            done = true;
        });
    adstest::waitUntil([&] { return done; });
    return value;
}

// The reports the page received for the cache identifier, once the last one is final.
Value::Array finalReports(const std::shared_ptr<GADSDKCoreContext>& page, const std::string& cacheID) {
    // The page filters the reports and returns them as one JSON string, which is parsed again
    // below. The identifier is pasted between single quotes, so it must not contain one.
    const std::string script = "JSON.stringify(window.sdkcoreTest.resourceReports.filter(function (r) {"
                               " return r.cache.cache_id === '" + cacheID + "'; }))";
    // Up to 200 rounds with 0.05 seconds of run loop in each, so about ten seconds plus the
    // evaluations. Giving up returns an empty array, which the callers' assertions catch.
    for (int attempt = 0; attempt < 200; ++attempt) {
        auto text = evaluate(page, script);
        if (text && text->isString()) {
            auto reports = Value::fromJSON(*text->asString());
            // An empty array is normal until the first report arrives, and back() needs at least
            // one element.
            if (reports.ok() && reports.value().count() > 0) {
                const Value& last = reports.value().asArray()->back();
                const std::string status = last.find("cache")->find("status")->stringValue();
                if (status == "succeed" || status == "failed") return *reports.value().asArray();
            }
        }
        // Running the loop instead of sleeping lets work on the main thread, including the
        // delivery of reports, go on between polls.
        platform::RunLoop::main().runFor(0.05);
    }
    return {};
}

void sendCacheResource(const std::shared_ptr<GADSDKCoreContext>& page, const std::string& cacheID,
                       const std::string& fileName, const std::string& path) {
    // All parameters travel as strings, even the headers object and the interval. The closing
    // "true" gives the evaluation a plain result whatever sendAction returns.
    evaluate(page, "window.sdkcoreTest.sendAction('cacheResource', {'request_id': 'r-" + cacheID + "', 'cache_id': '" +
                       cacheID + "', 'filename': '" + fileName + "', 'url': '" + serverURL(path).absoluteString() +
                       "', 'headers': '{}', 'zid_query_id': 'q', 'periodic_report_interval_ms': '0'}); true");
}

TEST(CacheMonitorPageTest, ThePageCachesAFileAndHearsRunningThenSucceed) {
    auto page = loadDevServerPage();
    ASSERT_TRUE(page);
    sendCacheResource(page, "page-clip", "page-clip.cache", "/media/file/1000");
    const Value::Array reports = finalReports(page, "page-clip");
    // Stops here when polling gave up, because back() is called on the array below.
    ASSERT_FALSE(reports.empty());
    std::vector<std::string> statuses;
    for (const Value& report : reports) statuses.push_back(report.find("cache")->find("status")->stringValue());
    EXPECT_EQ(statuses, (std::vector<std::string>{"running", "running", "succeed"}));

    const std::string path = platform::FileLocations::cachesDirectory() + "/VoRov/CacheMonitor/page-clip.cache";
    // Compares the whole dictionary, so an extra or missing key fails as well as a wrong value.
    EXPECT_EQ(*reports.back().find("file"),
              Value(Value::Dictionary{{"fileurl", Value("file://" + path)}, {"size", Value(1000)}}));
    EXPECT_EQ(std::filesystem::file_size(path), 1000u);
}

TEST(CacheMonitorPageTest, ANameLeadingOutOfTheFolderIsRefused) {
    auto page = loadDevServerPage();
    ASSERT_TRUE(page);
    sendCacheResource(page, "page-escape", "../escape.cache", "/media/file/10");
    const Value::Array reports = finalReports(page, "page-escape");
    // A single report means the request went straight to "failed", with no "running" before it.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].find("cache")->find("status")->stringValue(), "failed");
    EXPECT_EQ(reports[0].find("error")->stringValue(), "Invalid cache file name. File name: ../escape.cache");
    // This is where "../escape.cache" would land when resolved from the CacheMonitor folder, one
    // level up.
    EXPECT_FALSE(std::filesystem::exists(platform::FileLocations::cachesDirectory() + "/VoRov/escape.cache"));
}

}  // namespace

// The gcache loader: its checks before the page, the page's answer, and the live download it
// hands out while the cache monitor is still writing the file.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "CacheTestSupport.h"
#include "HTTP.h"
#include "ads/core/cache/GADCacheMonitor.h"
#include "ads/core/cache/GADGCache.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/js/GADSDKCoreContext.h"
#include "ads/core/settings/GADSettings.h"
#include "platform/foundation/FileLocations.h"

namespace {

using cachetest::serverURL;
using platform::Value;

// Dereferences the parsed URL without a check, so the text passed in must be one that parses.
platform::URL url(const std::string& text) { return *platform::URL::fromString(text); }

// Loads through the shared loader and waits for the one completion, which must come on the given
// queue (the main queue when none is given), never from within the load call.
GADGCacheResult load(const platform::URL& gcacheURL, std::shared_ptr<platform::DispatchQueue> queue = nullptr) {
    // Written and polled on the main queue, so it needs no lock. The three flags below are atomic
    // and shared because the completion may run on another thread while this one sets `returned`.
    std::optional<GADGCacheResult> result;
    auto returned = std::make_shared<std::atomic<bool>>(false);
    auto calledDuringLoad = std::make_shared<std::atomic<bool>>(false);
    auto onItsQueue = std::make_shared<std::atomic<bool>>(false);
    GADGCache::sharedInstance()->loadGCacheURL(
        gcacheURL, queue, GADGCacheContext{"query-1", 250}, [&, queue, returned, calledDuringLoad, onItsQueue](const GADGCacheResult& r) {
            // With a given queue the test compares queue objects, and with none it asks for the
            // main thread. Both flags are stored before the hop to the main queue, so they are
            // final by the time the wait below sees a result.
            platform::DispatchQueue* current = platform::DispatchQueue::current();
            *onItsQueue = queue ? current == queue.get() : platform::DispatchQueue::isMainThread();
            if (!*returned) *calledDuringLoad = true;
            // The block takes its own copy of the result, because `r` is a reference handed in for
            // the callback and the block runs after the callback returns.
            platform::DispatchQueue::main()->async([&, r] { result = r; });
        });
    *returned = true;
    // An EXPECT and not an ASSERT, since gtest's fatal checks cannot be used in a function that
    // returns a value. After a timeout the helper goes on to its fallback result.
    EXPECT_TRUE(adstest::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(onItsQueue->load());
    // Only a main-queue delivery is sure to wait for the call to return.
    if (!queue) EXPECT_FALSE(calledDuringLoad->load());
    // On a timeout the caller still gets a result to inspect, built from nothing but the requested
    // URL.
    return result.value_or(GADGCacheResult{gcacheURL});
}

// Checks the address extraction alone, with no page, queue or network involved.
TEST(GCacheTest, TheNetworkAddressOfAGCacheURL) {
    struct Case {
        const char* url;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"gcache://media?url=https://cdn.example.test/clip.mp4", "https://cdn.example.test/clip.mp4"},
        {"gcache://media?url=https%3A%2F%2Fcdn.example.test%2Fa.mp4&url=https://second.test/", "https://cdn.example.test/a.mp4"},
        {"gcache://media?other=1", std::nullopt},
        {"gcache://media?url=", std::nullopt},
        {"https://cdn.example.test/clip.mp4?url=https://x.test/", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto address = GADURLFromGCacheURL(url(c.url));
        // Both sides are turned into optional strings, so "no address" and "a different address"
        // are told apart by one comparison.
        EXPECT_EQ(address ? std::optional<std::string>(address->absoluteString()) : std::nullopt, c.address);
    }
}

// Feeds answer dictionaries straight to the conversion function, so the mapping is tested without
// a page having to produce them.
TEST(GCacheTest, ThePagesAnswer) {
    const platform::URL gcacheURL = url("gcache://media?url=https://cdn.example.test/clip.mp4");
    struct Case {
        const char* name;
        Value::Dictionary answer;
        std::optional<std::string> fileURL;
        std::optional<std::string> contentType;
        int64_t contentLength;
        bool isHit;
        std::optional<std::string> error;
    };
    // Keys absent from the answer fall back to no content type, length 0 and no hit. An empty
    // `fileurl` gives an error and no file URL, yet the type, the length 7 and the hit flag from
    // the same answer are still carried over.
    const Case cases[] = {
        {"complete",
         {{"fileurl", Value("file:///cache/a.cache")}, {"content-type", Value("video/mp4")},
          {"content-length", Value(1000)}, {"is_hit", Value(true)}},
         "file:///cache/a.cache", "video/mp4", 1000, true, std::nullopt},
        {"no length", {{"fileurl", Value("file:///cache/a.cache")}}, "file:///cache/a.cache", std::nullopt, 0, false,
         std::nullopt},
        {"empty file URL",
         {{"fileurl", Value("")}, {"content-type", Value("video/mp4")}, {"content-length", Value(7)}, {"is_hit", Value(true)}},
         std::nullopt, "video/mp4", 7, true,
         "Invalid fileURL returned for the requested gcahce URL. Gcache URL: "
         "gcache://media?url=https://cdn.example.test/clip.mp4, file URL: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GADGCacheResult result = GADGCacheResultFromAnswer(gcacheURL, c.answer);
        EXPECT_EQ(result.fileURL ? std::optional<std::string>(result.fileURL->absoluteString()) : std::nullopt, c.fileURL);
        EXPECT_EQ(result.contentType, c.contentType);
        EXPECT_EQ(result.contentLength, c.contentLength);
        EXPECT_EQ(result.isHit, c.isHit);
        EXPECT_EQ(result.error ? std::optional<std::string>(result.error->localizedDescription()) : std::nullopt, c.error);
        if (c.error) EXPECT_EQ(result.error->code(), 8);
    }
}

// Covers the two failures that need no page: a wrong scheme and no loaded page.
TEST(GCacheTest, FailsBeforeThePage) {
    // The controller is shared by the whole process, so a page left there by another test would
    // keep the second case from failing as expected.
    GADJSContextController::sharedInstance()->setSDKCoreContext(nullptr);
    struct Case {
        const char* url;
        int64_t code;
        std::string description;
    };
    // No page is loaded in the first case either, yet it reports code 8 and not 5, which fixes the
    // order: the scheme is checked before the page is looked for.
    const Case cases[] = {
        {"https://cdn.example.test/clip.mp4", 8, "Invalid gcache URL scheme. https://cdn.example.test/clip.mp4"},
        {"gcache://media?url=https://cdn.example.test/clip.mp4", 5, "SDKCoreContext must have loaded for gcache processing."},
    };
    auto queue = platform::DispatchQueue::makeSerial("gcache-test");
    // Four runs: each case once with a serial queue and once with a null one. `load` checks the
    // delivery queue, so early failures are held to the same delivery rule as real answers.
    for (const auto& [c, givenQueue] : {std::pair{cases[0], queue}, std::pair{cases[1], queue},
                                        std::pair{cases[0], std::shared_ptr<platform::DispatchQueue>()},
                                        std::pair{cases[1], std::shared_ptr<platform::DispatchQueue>()}}) {
        SCOPED_TRACE(c.url);
        const GADGCacheResult result = load(url(c.url), givenQueue);
        // Fatal, because the next lines dereference the error.
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code(), c.code);
        EXPECT_EQ(result.error->localizedDescription(), c.description);
        EXPECT_FALSE(result.fileURL);
        EXPECT_EQ(result.gcacheURL.absoluteString(), c.url);
    }
    // Asking did not load a page.
    EXPECT_EQ(GADJSContextController::sharedInstance()->SDKCoreContext(), nullptr);
}

// One sequence whose steps depend on each other: a first request that fills the cache, a hit
// during an announced download, a hit after its completion, and a forced failure. Reordering them
// changes what counts as a hit.
TEST(GCacheTest, ThePageCachesTheFileThenAnswersHitsWithTheLiveDownloadWhileThereIsOne) {
    auto page = cachetest::loadDevServerPage();
    ASSERT_TRUE(page);
    GADJSContextController::sharedInstance()->setSDKCoreContext(page);

    const platform::URL gcacheURL = url("gcache://media?url=" + serverURL("/media/file/1000").absoluteString());
    const GADGCacheResult first = load(gcacheURL);
    ASSERT_FALSE(first.error) << first.error->localizedDescription();
    ASSERT_TRUE(first.fileURL);
    // `rfind` with position 0 can match only at the start of the string, so this is a prefix test
    // on the cache folder.
    EXPECT_EQ(first.fileURL->path().rfind(platform::FileLocations::cachesDirectory() + "/VoRov/CacheMonitor/", 0), 0u);
    EXPECT_EQ(std::filesystem::file_size(first.fileURL->path()), 1000u);
    EXPECT_EQ(first.contentType, "video/mp4");
    EXPECT_EQ(first.contentLength, 1000);
    EXPECT_FALSE(first.isHit);
    EXPECT_EQ(first.resourceBuffer, nullptr);
    // What the page was asked: the cache request under "params", beside the action.
    const Value calls = sdkcoretest::getJSON(serverURL("/sdkcore/control/calls").absoluteString());
    const Value* request = nullptr;
    // Keeps the last matching call, under either function name. `request` points into `calls`, so
    // `calls` has to stay alive for the checks below.
    for (const Value& call : *calls.asArray()) {
        const std::string function = call.find("function")->stringValue();
        if (function == "VIRA_Cache" || function == "VIRA_handleCacheRequest") request = call.find("argument");
    }
    ASSERT_TRUE(request);
    EXPECT_EQ(*request->find("action"), Value("gcache"));
    const Value* params = request->find("params");
    ASSERT_TRUE(params);
    EXPECT_EQ(*params->find("gcache_url"), Value(gcacheURL.absoluteString()));
    // The query identifier and the 250 ms interval are the ones `load` puts in its context. The
    // conditionals turn a missing key into a failed comparison instead of a null dereference.
    EXPECT_EQ(params->find("zid_query_id") ? *params->find("zid_query_id") : Value(), Value("query-1"));
    EXPECT_EQ(params->find("periodic_report_interval_ms") ? params->find("periodic_report_interval_ms")->integerValue() : -1, 250);
    // The disk figures of the device, not an empty stand-in.
    const Value* environment = params->find("environment");
    ASSERT_TRUE(environment && environment->isDictionary());
    const Value* free = environment->find("disk_free_bytes");
    const Value* total = environment->find("disk_total_bytes");
    ASSERT_TRUE(free && total);
    EXPECT_GT(total->integerValue(), 0);
    EXPECT_LE(free->integerValue(), total->integerValue());

    // A download of the same file under way: the hit carries its buffer until it completes.
    auto monitor = std::make_shared<platform::Object>();
    // This buffer is never started: the two posts below stand for its download. `Keep` leaves the
    // page's cached file on disk when the buffer is destroyed.
    auto buffer = GADResourceBuffer::make(platform::URLRequest(serverURL("/media/file/1000")), *first.fileURL,
                                          GADResourceBuffer::FileRemoval::Keep);
    // The post carries only the buffer's identifier, yet the following hit must return this very
    // object, as the pointer comparison shows.
    GADPostNotification("com.zivire.cache-monitor.action.caching-started", monitor,
                        Value::Dictionary{{"resourceBuffer", Value(buffer->identifier())}});
    // Answered on the caller's queue, not where the page's answer arrives.
    const GADGCacheResult during = load(gcacheURL, platform::DispatchQueue::makeSerial("gcache-caller"));
    EXPECT_TRUE(during.isHit);
    EXPECT_EQ(during.resourceBuffer, buffer);

    // `buffer` is still held here, so the null buffer in the next answer comes from this post and
    // not from the object having gone away.
    GADPostNotification("com.zivire.cache-monitor.action.caching-completed", monitor,
                        Value::Dictionary{{"resourceBuffer", Value(buffer->identifier())}, {"cacheID", Value("c")}});
    const GADGCacheResult after = load(gcacheURL);
    EXPECT_TRUE(after.isHit);
    EXPECT_EQ(after.resourceBuffer, nullptr);
    EXPECT_EQ(after.fileURL, first.fileURL);

    // A failing page call hands back the page's own error.
    sdkcoretest::postControl(serverURL("/sdkcore/control/behaviour").absoluteString(),
                             sdkcoretest::parse(R"({"function": "VIRA_Cache", "mode": "unsuccessful", "times": 1})"));
    const GADGCacheResult failed = load(gcacheURL);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(failed.error->code(), 3);
    EXPECT_EQ(failed.error->localizedDescription(), "Forced failure of VIRA_Cache.");
    // The same URL was a hit just before, so a failure must not fall back on the file already
    // known.
    EXPECT_FALSE(failed.fileURL);
    EXPECT_FALSE(failed.isHit);

    // Takes the page out of the shared controller again, so later tests in this process do not
    // find it.
    GADJSContextController::sharedInstance()->setSDKCoreContext(nullptr);
}

}  // namespace

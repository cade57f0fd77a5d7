// A creative's precache actions: downloads into precache files with progress, completion and
// cancellation reported to the creative, one download per source, and the lone-source fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AdsTestEnvironment.h"
#include "VideoPlayerTestSupport.h"
#include "VideoTestSupport.h"
#include "ads/core/cache/GADCacheDirectories.h"
#include "ads/core/cache/GADResourceBuffer.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/video/precache/GADPrecacheMonitor.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

namespace {

using platform::Value;
using videotest::FakeAdView;
using videotest::settle;

// Every test drives the monitor from outside: send() posts a precache action for the fake view,
// and the monitor's answers are read back from the calls that view recorded. events(),
// eventNames() and progress() filter those calls, while download() asks the monitor itself for the
// buffer behind a cache file. A download ends on its own time, after send() has returned, so a
// test waits for ended() or a byte count before it judges. The recorded calls build up, so a test
// with several actions clears view->calls or remembers an index between them.
class Precache : public ::testing::Test {
protected:
    void SetUp() override {
        GADSetErrorEventObserverForTesting([this](const std::string& message) { errorEvents.push_back(message); });
    }
    // The observer captures this fixture, so it has to go before the fixture does; otherwise an
    // error logged later would be pushed into a destroyed vector.
    void TearDown() override { GADSetErrorEventObserverForTesting(nullptr); }

    void send(Value::Dictionary parameters) {
        GADPostNotification("com.zivire.ad.action.received.precache", view,
                            Value::Dictionary{{"parameters", Value(std::move(parameters))}});
        settle();
    }
    std::vector<Value::Dictionary> events() const { return view->payloads("onPrecacheEvent"); }
    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const auto& e : events()) names.push_back(e.at("event").stringValue());
        return names;
    }
    // The byte counts of the progress reports, from the `from`th event on.
    std::vector<uint64_t> progress(size_t from = 0) const {
        // `from` is an index into all events, not into the progress reports. With events().size()
        // taken before a restart, progress(before) leaves out the counts 1000 and 5000 of the
        // first run.
        std::vector<uint64_t> counts;
        const auto all = events();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].at("event").stringValue() == "precacheProgress") counts.push_back(all[i].at("bytesLoaded").unsignedIntegerValue());
        return counts;
    }
    // The download the monitor holds now (its file is the one precache file it knows).
    std::shared_ptr<GADResourceBuffer> download() const {
        // The file's name is not known to the test, so each file in the folder is offered to the
        // monitor until it recognises one. A file without a download behind it is passed over, and
        // no folder or no match gives null.
        auto directory = GADSDKCacheDirectoryURL(std::string(kGADPrecacheDirectoryName), nullptr);
        if (!directory) return nullptr;
        // With the error code a folder that cannot be opened gives an empty loop, and so null,
        // instead of an exception in the middle of a polled condition.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory->path(), error))
            if (auto buffer = monitor->resourceBufferForFileSource(*platform::URL::fileURLWithPath(entry.path().string())))
                return buffer;
        return nullptr;
    }
    // False while there is no download at all, so it can be polled from before the start. The
    // match is exact, which suits the gated address, where the count stands still at the number
    // let through.
    bool downloadHolds(uint64_t bytes) const {
        auto buffer = download();
        return buffer && buffer->bufferedContentSize() == bytes;
    }
    // Cancellation counts as an end too, so that a failed download stops the wait at once; the
    // test then checks which of the two it got.
    bool ended() const {
        for (const auto& name : eventNames())
            if (name == "precacheComplete" || name == "precacheCanceled") return true;
        return false;
    }

    videotest::VideoServer server;
    std::shared_ptr<FakeAdView> view = platform::UIView::make<FakeAdView>();
    // Declared after the view because members are initialised in the order of declaration and the
    // monitor is made from the view.
    std::shared_ptr<GADPrecacheMonitor> monitor = GADPrecacheMonitor::make(view, view);
    std::vector<std::string> errorEvents;
};

TEST_F(Precache, DownloadsIntoAFileAndReportsProgressThenCompletion) {
    struct Case {
        const char* name;
        Value::Dictionary extra;
        // Left empty where the number of reports depends on how fast the bytes come.
        std::optional<size_t> progressEvents;  // exactly, when known
        uint64_t bytes;
    };
    // The whole of blue.mp4 is 101734 bytes. 50000 lies inside that and 1e300 lies beyond it, and
    // beyond any 64-bit integer too, yet both expect exactly one report. The capped download stops
    // at 1000 bytes and still counts as complete, not canceled.
    const Case cases[] = {
        {"polled progress", {}, std::nullopt, 101734},
        {"one report at a byte count", {{"notifybytes", "50000"}}, 1, 101734},
        {"capped download", {{"maxbufferbytes", "1000"}}, std::nullopt, 1000},
        {"a byte count beyond any download", {{"notifybytes", "1e300"}}, 1, 101734},
    };
    // All cases use the same source on the same monitor, so each one after the first is a restart;
    // the monitor count after the loop relies on that.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the completion of the case before would satisfy ended() at once.
        view->calls.clear();
        Value::Dictionary parameters = c.extra;
        parameters["src"] = server.url("/blue.mp4");
        send(parameters);
        ASSERT_TRUE(adstest::waitUntil([&] { return ended(); }));
        // The byte-count report comes from the main queue, the completion from the download's
        // end: either may arrive first.
        if (c.progressEvents) {
            // Waits for at least the expected number; the exact comparison comes later.
            ASSERT_TRUE(adstest::waitUntil([&] {
                return size_t(std::ranges::count(eventNames(), std::string("precacheProgress"))) >= *c.progressEvents;
            }));
            // Gives a surplus report time to arrive, so that the exact count below can catch it.
            settle();
        }
        // The completion is counted and then taken out, wherever it stood. What is left must be
        // progress alone, which also rules out a cancellation that ended() would have accepted.
        std::vector<std::string> names = eventNames();
        EXPECT_EQ(std::ranges::count(names, std::string("precacheComplete")), 1);
        std::erase(names, std::string("precacheComplete"));
        for (const auto& name : names) EXPECT_EQ(name, "precacheProgress");
        if (c.progressEvents) EXPECT_EQ(names.size(), *c.progressEvents);
        // Never twice for the same byte count.
        std::vector<uint64_t> counts;
        Value::Dictionary complete;
        for (const auto& e : events()) {
            if (e.at("event").stringValue() == "precacheComplete") {
                complete = e;
            } else {
                counts.push_back(e.at("bytesLoaded").unsignedIntegerValue());
            }
        }
        // Neighbours are enough to show a repeated poll: 1000, 1000 would fail. The completion is
        // not among the counts, so a last report may carry the same number as it does.
        EXPECT_TRUE(std::adjacent_find(counts.begin(), counts.end()) == counts.end());

        EXPECT_EQ(complete.at("bytesLoaded").unsignedIntegerValue(), c.bytes);
        EXPECT_EQ(complete.at("src").stringValue(), server.url("/blue.mp4"));
        if (c.bytes == 101734) EXPECT_EQ(complete.at("totalBytes").integerValue(), 101734);
        // The creative gets the cache file as an address in text, which is parsed back here to
        // reach the file on disk.
        const std::string cached = complete.at("cachedSrc").stringValue();
        EXPECT_NE(cached.find("/Precache/precache_"), std::string::npos) << cached;
        auto fileURL = platform::URL::fromString(cached);
        ASSERT_TRUE(fileURL);
        // The count in the event has to agree with the file, so the bytes must be written out by
        // the time the completion is heard.
        EXPECT_EQ(std::filesystem::file_size(fileURL->path()), c.bytes);
        // The video action monitor finds the download behind the file.
        EXPECT_TRUE(monitor->resourceBufferForFileSource(*fileURL));
    }
    EXPECT_EQ(monitor->resourceMonitorCount(), 1u) << "one source, one monitor, restarted each time";
}

// The bytes come when the test lets them through, and the polling timer ticks on the virtual clock.
TEST_F(Precache, PolledProgressIsReportedOncePerByteCountAndAfreshForARestartedDownload) {
    // In place before the first action, so that the polling timer this action starts already runs
    // on it.
    platform::VirtualClock::Scope clock;
    const std::string source = server.url("/gated/blue.mp4");
    send({{"src", source}});
    // No time passes here, so just the work that is already due can run.
    clock->advance(0);
    EXPECT_EQ(progress(), std::vector<uint64_t>{}) << "nothing has arrived yet";

    // The gate takes a total, not an increment: 1000 now and 5000 further down leave the download
    // holding 5000, not 6000.
    server.openGateTo(1000);
    // The bytes travel in real time, whatever the virtual clock says. A tick before all 1000 are
    // held could report a smaller count and spoil the exact list.
    ASSERT_TRUE(adstest::waitUntil([&] { return downloadHolds(1000); }));
    clock->advance(0.1);
    EXPECT_EQ(progress(), std::vector<uint64_t>{1000});
    EXPECT_EQ(events().back().at("totalBytes").integerValue(), 101734) << "the whole video's length, not the part held";
    clock->advance(0.1);
    clock->advance(0.1);
    EXPECT_EQ(progress(), std::vector<uint64_t>{1000}) << "an unchanged count is not reported again";
    server.openGateTo(5000);
    ASSERT_TRUE(adstest::waitUntil([&] { return downloadHolds(5000); }));
    clock->advance(0.1);
    EXPECT_EQ(progress(), (std::vector<uint64_t>{1000, 5000}));

    // The same source again restarts the download, held back at its first byte this time.
    server.openGateTo(0);
    // Holding the old buffer keeps its address in use, so the comparison with `first` below cannot
    // take a new buffer at the same address for the old one.
    const auto first = download();
    const size_t before = events().size();
    send({{"src", source}});
    clock->advance(0);
    // Until the new buffer has replaced the old one, a tick could still read the 5000 bytes of the
    // first run.
    ASSERT_TRUE(adstest::waitUntil([&] { return download() && download() != first; }));
    clock->advance(0.1);
    EXPECT_EQ(progress(before), std::vector<uint64_t>{}) << "the restart's count starts from nothing";
    // The same total as the first run's last report, on purpose: a count remembered across the
    // restart would suppress this one.
    server.openGateTo(5000);
    ASSERT_TRUE(adstest::waitUntil([&] { return downloadHolds(5000); }));
    clock->advance(0.1);
    EXPECT_EQ(progress(before), std::vector<uint64_t>{5000}) << "the count of the download before does not hide it";
    server.openGateTo(101734);
    ASSERT_TRUE(adstest::waitUntil([&] { return ended(); }));
    EXPECT_EQ(eventNames().back(), "precacheComplete");
    EXPECT_EQ(events().back().at("bytesLoaded").unsignedIntegerValue(), 101734u);
}

TEST_F(Precache, ActionsWithoutASourceGoToTheOnlyOne) {
    send({{"src", server.url("/red.mp4")}});
    ASSERT_TRUE(adstest::waitUntil([&] { return ended(); }));
    // The completion of the first download would otherwise satisfy the next wait before the abort
    // has done anything.
    view->calls.clear();
    // The lone source is canceled (a completed one too), and then forgotten.
    send({{"abort", "1"}});
    ASSERT_TRUE(adstest::waitUntil([&] { return ended(); }));
    EXPECT_EQ(eventNames(), std::vector<std::string>{"precacheCanceled"});
    // Polled, because the cancellation may be heard before the monitor is dropped from the count.
    ASSERT_TRUE(adstest::waitUntil([&] { return monitor->resourceMonitorCount() == 0; }));

    view->calls.clear();
    send({{"src", server.url("/red.mp4")}});
    send({{"src", server.url("/blue.mp4")}});
    send({{"abort", "1"}});
    // The list holds this one message for the whole test, so the first abort, with its single
    // source, logged nothing.
    EXPECT_EQ(errorEvents, std::vector<std::string>{
        "No resourceSource target was given and does not contain exactly one video to fallback to. Count: 2"});
    // Both downloads go on to their ends.
    ASSERT_TRUE(adstest::waitUntil(
        [&] { return std::ranges::count(eventNames(), std::string("precacheComplete")) == 2; }));
}

// This address can be parsed, so the failure comes from the download itself; the next test fails
// before there is one.
TEST_F(Precache, AFailedDownloadIsCanceledAndForgotten) {
    send({{"src", server.url("/missing.mp4")}});
    ASSERT_TRUE(adstest::waitUntil([&] { return ended(); }));
    EXPECT_EQ(eventNames().back(), "precacheCanceled");
    // The event still names the source, unlike the one for an address that cannot be parsed.
    EXPECT_EQ(events().back().at("src").stringValue(), server.url("/missing.mp4"));
    ASSERT_TRUE(adstest::waitUntil([&] { return monitor->resourceMonitorCount() == 0; }));
}

TEST_F(Precache, AFailedStartLeavesNoSourceBehind) {
    // An unclosed bracket makes the host invalid, so no URL comes of it. That is why both
    // addresses in the event are empty and the byte count is 0.
    send({{"src", "http://["}});
    ASSERT_TRUE(adstest::waitUntil([&] { return ended(); }));
    const Value::Dictionary canceled = events().back();
    EXPECT_EQ(canceled.at("event").stringValue(), "precacheCanceled");
    EXPECT_EQ(canceled.at("bytesLoaded").unsignedIntegerValue(), 0u);
    EXPECT_EQ(canceled.at("src").stringValue(), "");
    EXPECT_EQ(canceled.at("cachedSrc").stringValue(), "");
    ASSERT_TRUE(adstest::waitUntil([&] { return monitor->resourceMonitorCount() == 0; }));

    // An action without a source then finds no dead monitor to fall back to.
    view->calls.clear();
    // Drops whatever the failed start logged, so that the comparison below sees the abort's
    // message alone.
    errorEvents.clear();
    send({{"abort", "1"}});
    EXPECT_TRUE(view->payloads("onPrecacheEvent").empty());
    EXPECT_EQ(errorEvents, std::vector<std::string>{
        "No resourceSource target was given and does not contain exactly one video to fallback to. Count: 0"});
}

// A process of its own, so that its monitor is the first of the process.
TEST(PrecacheFirstUse, TheFirstMonitorOfAProcessEmptiesTheFolderOfEarlierRuns) {
    // In this style the child runs the test binary afresh up to this statement instead of going on
    // from a fork, so monitors made by earlier tests do not exist in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells the outcome: 0 when the leftover file is gone, 1 when it survived, 2
    // without a cache folder, 3 when the file could not be planted. The temporary stream closes at
    // the end of its own statement, so the file is complete before the monitor is made.
    EXPECT_EXIT(
        {
            auto directory = GADSDKCacheDirectoryURL(std::string(kGADPrecacheDirectoryName), nullptr);
            if (!directory) std::exit(2);
            const std::filesystem::path leftOver = std::filesystem::path(directory->path()) / "precache_4.cache";
            std::ofstream(leftOver) << "from an earlier run";
            if (!std::filesystem::exists(leftOver)) std::exit(3);
            auto view = platform::UIView::make<FakeAdView>();
            auto monitor = GADPrecacheMonitor::make(view, view);
            std::exit(std::filesystem::exists(leftOver) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

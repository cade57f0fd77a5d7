/*
 * Sends pings to the in-process devserver and runs them through the offline buffer. The server
 * records the pings it gets, and the tests read those records back over HTTP; the fixture clears
 * them first, so a test counts only its own. The buffer's state is read from the "buffer_pings"
 * dictionary of its storage. Buffer work is queued, so a test flushes or waits before it looks
 * there. The expiry test moves a virtual clock instead of waiting.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "ErrorReports.h"
#include "NetTestSupport.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADPingsBufferManager.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "platform/core/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/net/URLSession.h"
#include "platform/ui/kit/UIApplication.h"

namespace {

using adstest::server;
using adstest::serverURL;
using platform::Value;

// The devserver's ping records, read through its sink route.
Value::Array recordedPings() {
    // Set last in the callback, after the records are stored, so the waiting thread can read them
    // once it sees true.
    std::atomic<bool> done = false;
    Value::Array records;
    auto task = platform::URLSession::shared()->dataTask(serverURL("/sink/pings"), [&](auto data, auto, auto) {
        if (data) {
            platform::Result<Value> parsed = Value::fromJSON(std::string(data->begin(), data->end()));
            // A failed fetch or an answer that isn't an array leaves the list empty, so it looks
            // the same as no pings at all.
            if (parsed && parsed.value().isArray()) records = *parsed.value().asArray();
        }
        done = true;
    });
    task->resume();
    // An ASSERT can't be used here, because it returns from the function without a value.
    EXPECT_TRUE(adstest::waitUntil([&] { return done.load(); }));
    return records;
}

std::vector<std::string> recordedPaths() {
    std::vector<std::string> paths;
    for (const Value& record : recordedPings()) paths.push_back(record.find("path")->stringValue());
    return paths;
}

class Pings : public ::testing::Test {
protected:
    // Networking has to be allowed before a test sends anything. The clearing request is waited
    // for, since one still under way could wipe out the test's own pings.
    void SetUp() override {
        adstest::allowNetworking();
        std::atomic<bool> done = false;
        platform::URLRequest clear(serverURL("/sink/pings/clear"));
        clear.setHTTPMethod("POST");
        auto task = platform::URLSession::shared()->dataTask(clear, [&](auto, auto, auto) { done = true; });
        task->resume();
        ASSERT_TRUE(adstest::waitUntil([&] { return done.load(); }));
    }
};

TEST_F(Pings, APingReachesTheServerOnceWithTheUserAgent) {
    auto application = platform::UIApplication::sharedApplication();
    // The application object is shared, so the test compares with a starting count instead of
    // assuming zero.
    const size_t tasksBefore = application->runningBackgroundTaskCount();
    // The escaped space in the query must reach the server as written, neither decoded nor escaped
    // again.
    auto pinger = GADBackgroundTaskPinger::make(serverURL("/sink/ping/impression?id=7&x=a%20b"),
                                                GADEventContext::rootContext());
    std::atomic<int> completions = 0;
    std::optional<platform::Error> error;
    pinger->pingWithCompletionHandler([&](auto response, auto e) {
        error = e;
        ++completions;
    });
    // A second call on the same pinger neither sends nor answers: its handler would raise the
    // count to 2.
    pinger->pingWithCompletionHandler([&](auto, auto) { ++completions; });
    // The ping runs inside a background task until it is answered.
    EXPECT_EQ(application->runningBackgroundTaskCount(), tasksBefore + 1);
    // The handler stores the error before it raises the count, so the error can be read after this
    // wait.
    ASSERT_TRUE(adstest::waitUntil([&] { return completions.load() == 1; }));
    EXPECT_FALSE(error);
    EXPECT_EQ(application->runningBackgroundTaskCount(), tasksBefore);

    Value::Array pings = recordedPings();
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].find("method")->stringValue(), "GET");
    EXPECT_EQ(pings[0].find("path")->stringValue(), "/sink/ping/impression");
    EXPECT_EQ(pings[0].find("query")->stringValue(), "id=7&x=a%20b");
    EXPECT_EQ(pings[0].find("headers")->find("User-Agent")->stringValue(), adstest::kTestUserAgent);
    EXPECT_EQ(pings[0].find("body")->stringValue(), "");
    // Checked again after the round trip for the records, which gave a late second completion time
    // to arrive.
    EXPECT_EQ(completions.load(), 1);
}

TEST_F(Pings, ThePingEntryPointSendsAndRefusesANilURL) {
    // What the session is handed: a request that skips local cache data, sent without the
    // URL-transaction notifications of ads (policy 0).
    std::mutex lock;
    // Guarded by the mutex, which is itself named lock, because the observer may run on another
    // thread than the test.
    std::vector<std::pair<platform::URLRequestCachePolicy, int64_t>> sent;
    GADObserverCollection observers;
    observers.addObserverForName(kGADURLTransactionRequestWillNotification, GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     auto transaction = std::dynamic_pointer_cast<GADURLSessionTransaction>(n.object);
                                     // The bus carries the transactions of the whole process, so
                                     // others are told apart by their path.
                                     if (!transaction || transaction->request().url()->path() != "/sink/ping/click") {
                                         return;
                                     }
                                     std::lock_guard<std::mutex> guard(lock);
                                     sent.emplace_back(transaction->request().cachePolicy(),
                                                       transaction->notificationPolicy());
                                 });
    adstest::ErrorReports reports;
    // The missing URL is reported before the call returns, hence no wait ahead of the count.
    GADPingURLInBackground(std::nullopt, GADEventContext::rootContext());
    EXPECT_EQ(reports.count("Cannot ping nil URL."), 1u);
    GADPingURLInBackground(serverURL("/sink/ping/click"), GADEventContext::rootContext());
    // Each try fetches the records anew. The list must equal this one path, so a ping sent by the
    // earlier call without a URL would make the wait fail.
    ASSERT_TRUE(adstest::waitUntil([] { return recordedPaths() == std::vector<std::string>{"/sink/ping/click"}; }));
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    EXPECT_EQ(sent[0].second, 0);
}

TEST_F(Pings, APingWithoutRequestAnswersError8) {
    std::atomic<bool> done = false;
    std::optional<platform::Error> error;
    // With no URL there is nothing to send, yet the handler must still be called, or a caller
    // waiting for it would hang.
    GADPinger::sharedInstance().pingURL(std::nullopt, nullptr, platform::DispatchQueue::main(), [&](auto, auto e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return done.load(); }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(error->code(), 8);
    EXPECT_EQ(error->localizedDescription(), "Invalid URL request");
}

// Stands in for a real change of the network by posting its notification. The dictionary is a
// local passed by pointer, so it is valid only until this function returns.
void postReachability(bool reachable) {
    Value::Dictionary info{{"networkReachable", Value(reachable)}};
    GADNotificationCenter::sharedInstance()->postNotificationName("com.zivire.network.reachability.changed",
                                                                  GADEventContext::rootContext(), &info);
}

TEST_F(Pings, APingBufferedOfflineIsSentOnceWhenTheNetworkComesBackAndRemoved) {
    auto storage = GADSQLStorage::make(std::nullopt);
    auto buffer = GADPingsBufferManager::make(storage);
    const std::string offline = serverURL("/sink/ping/offline?e=1").absoluteString();
    const std::string held = serverURL("/sink/ping/held").absoluteString();
    // The two pings differ in status: "ready" goes out when the network returns, while "held" must
    // still be stored at the end.
    buffer->addPing(*platform::URL::fromString(offline), "ready");
    buffer->addPing(*platform::URL::fromString(held), "held");
    buffer->flush();
    // Records are keyed by the URL's full text, query included.
    Value::Dictionary stored = storage->dictionaryForKey("buffer_pings");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[offline].find("status")->stringValue(), "ready");
    EXPECT_TRUE(stored[offline].find("timestamp")->isNumber());

    // The offline notice must send nothing, so both records have to survive it.
    postReachability(false);
    // A re-send would remove its records in a further step of the queue: wait for that one too.
    buffer->flush();
    buffer->flush();
    EXPECT_EQ(storage->dictionaryForKey("buffer_pings").size(), 2u);

    postReachability(true);
    ASSERT_TRUE(adstest::waitUntil([&] { return storage->dictionaryForKey("buffer_pings").size() == 1; }));
    EXPECT_TRUE(storage->dictionaryForKey("buffer_pings").count(held));
    // The record's removal and the ping's arrival are seen in different places, so each gets its
    // own wait.
    ASSERT_TRUE(adstest::waitUntil([] { return !recordedPaths().empty(); }));

    // A second notice finds nothing ready left to send.
    postReachability(true);
    buffer->flush();
    EXPECT_EQ(storage->dictionaryForKey("buffer_pings").size(), 1u);
    Value::Array pings = recordedPings();
    // One ping after two online notices: the first sent it and removed its record, which left the
    // second nothing to repeat.
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].find("path")->stringValue(), "/sink/ping/offline");
    EXPECT_EQ(pings[0].find("query")->stringValue(), "e=1");
    EXPECT_EQ(pings[0].find("headers")->find("User-Agent")->stringValue(), adstest::kTestUserAgent);
}

TEST_F(Pings, BufferedPingsExpireAfterTheirTimeToLive) {
    // From here time moves only by advance, in seconds, so days pass without waiting.
    platform::VirtualClock::Scope clock;
    auto storage = GADSQLStorage::make(std::nullopt);
    auto buffer = GADPingsBufferManager::make(storage);
    // No reachability notice is posted in this test, so these URLs serve only as keys.
    const std::string first = "http://a.test/first";
    const std::string again = "http://a.test/again";
    buffer->addPing(*platform::URL::fromString(first), "ready");
    buffer->addPing(*platform::URL::fromString(again), "ready");
    buffer->flush();
    const double bufferedAt = storage->dictionaryForKey("buffer_pings")[again].find("timestamp")->doubleValue();

    clock->advance(100);
    buffer->addPing(*platform::URL::fromString(again), "ready");
    buffer->flush();
    // The same URL keeps one record, with the later time.
    EXPECT_EQ(storage->dictionaryForKey("buffer_pings")[again].find("timestamp")->doubleValue(), bufferedAt + 100);

    // The second record was renewed at 100 s, so it is only 259 101 s old and stays.
    clock->advance(259101);  // the first record is now 259 201 s old
    // The URL matches no record, so whatever leaves the store here leaves because of its age.
    buffer->removePing({"http://a.test/unknown"});
    buffer->flush();
    Value::Dictionary stored = storage->dictionaryForKey("buffer_pings");
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.count(again));

    // A new manager over the store drops what has expired since.
    clock->advance(200);
    // Built on the same storage as the first manager, as after a restart. The remaining record is
    // now 259 101 + 200 = 259 301 s old, and no add or remove is needed for it to go.
    auto restarted = GADPingsBufferManager::make(storage);
    restarted->flush();
    EXPECT_TRUE(storage->dictionaryForKey("buffer_pings").empty());

    // The time to live is the setting's: a record exactly that old stays, one second more drops it.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"gads:offline_buffered_pings_ttl", Value(50)}});
    GADSettings::sharedInstance()->flush();
    restarted->addPing(*platform::URL::fromString(first), "ready");
    clock->advance(50);
    restarted->removePing({"http://a.test/unknown"});
    restarted->flush();
    EXPECT_EQ(storage->dictionaryForKey("buffer_pings").size(), 1u);
    clock->advance(1);
    restarted->removePing({"http://a.test/unknown"});
    restarted->flush();
    EXPECT_TRUE(storage->dictionaryForKey("buffer_pings").empty());
    // The short time to live would otherwise hold for later tests in this process. The reset also
    // undoes what SetUp set, but SetUp runs again before each test of this fixture.
    GADSettings::sharedInstance()->resetToDefaults();
}

}  // namespace

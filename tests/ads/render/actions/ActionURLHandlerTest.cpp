// Action URL handlers: what they post, and what they hold while paused.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/actions/GADStatelessActionHandler.h"

using platform::Value;

namespace {

// Drives GADActionURLHandler with requests and checks the notifications that come out. A handler
// is made for one source object, and what it posts carries that source, the URL, the page the
// request came from and the parsed parameters. Recorder listens for chosen names and must exist
// before the request is sent. While a handler is paused, the names on its buffer list are held,
// and resuming posts them again in order on another thread, so those tests wait for the result.
// Otherwise the post is done by the time the call returns.
class Source : public platform::Object {};

// Notes where it ended: a source is often a view, which must end on the main thread.
class EndNotingSource : public platform::Object {
public:
    explicit EndNotingSource(std::atomic<int>& endedOnMainThread) : endedOnMainThread_(endedOnMainThread) {}
    // Turns the initial -1 into 1 or 0, so a test can tell "not ended yet" from "ended on the
    // wrong thread". The flag is atomic because the test polls it while another thread may run
    // this destructor.
    ~EndNotingSource() override { endedOnMainThread_ = platform::DispatchQueue::isMainThread() ? 1 : 0; }

private:
    // Only a reference, so the flag has to outlive the source, even when the source ends late on
    // another thread.
    std::atomic<int>& endedOnMainThread_;
};

// Every notification of the given names from one source, in order.
class Recorder {
public:
    // Registers one observer per name, all appending to the same list, so the list shows the order
    // across names. The callbacks capture this, so a Recorder has to stay where it was built.
    Recorder(const std::shared_ptr<platform::Object>& source, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            observers_.addObserverForName(name, source, nullptr, [this](const GADNotification& n) {
                // Resumed actions arrive off the main thread while the test polls received(), so
                // both sides take the lock.
                std::lock_guard<std::mutex> guard(lock_);
                received_.push_back(n);
            });
        }
    }
    // Hands out a copy made under the lock, which the caller can go through while more
    // notifications arrive.
    std::vector<GADNotification> received() const {
        std::lock_guard<std::mutex> guard(lock_);
        return received_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> names;
        // Goes through received(), which takes the lock itself. Locking here as well would lock a
        // non-recursive mutex twice on one thread.
        for (const auto& n : received()) names.push_back(n.name);
        return names;
    }

private:
    GADObserverCollection observers_;
    mutable std::mutex lock_;
    std::vector<GADNotification> received_;
};

// Dereferences the parsed URL unchecked, so it may be given only texts that platform::URL accepts.
// The malformed and missing URLs in the tests below are built in other ways.
platform::URLRequest requestFor(const char* url) { return platform::URLRequest(*platform::URL::fromString(url)); }

const char* kClick = "com.zivire.ad.action.received.click";
const char* kOpenApp = "com.zivire.ad.action.received.open.app";
const char* kSMS = "com.zivire.ad-view.action-url.received.sms";

}  // namespace

TEST(ActionURLHandler, PostsTheActionWithURLSourceAndLowerCasedParameters) {
    auto source = std::make_shared<Source>();
    auto handler = GADActionURLHandler::make(source);
    Recorder recorder(source, {kOpenApp});

    platform::URLRequest request = requestFor("raru://x/open?a=app&U=https%3A%2F%2Fstore.example%2Fp&Event_ID=7");
    request.setValueForHTTPHeaderField("https://creative.example/ad.html", "Referer");
    request.setMainDocumentURL(platform::URL::fromString("https://main.example/"));
    handler->handleActionURLRequest(request);

    auto received = recorder.received();
    // Has to stop the test on a mismatch, as the lines below index the first entry.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].object, source);
    const Value::Dictionary& info = received[0].userInfo;
    EXPECT_EQ(*info.at("url").asString(), "raru://x/open?a=app&U=https%3A%2F%2Fstore.example%2Fp&Event_ID=7");
    EXPECT_EQ(*info.at("src_url").asString(), "https://creative.example/ad.html");
    EXPECT_EQ(info.at("parameters"), Value(Value::Dictionary{{"a", Value("app")},
                                                             {"u", Value("https://store.example/p")},
                                                             {"event_id", Value("7")}}));
}

// Three requests, three outcomes: the main document alone gives src_url, neither gives no entry at
// all, and a Referer that cannot be parsed also gives none although a main document is set.
TEST(ActionURLHandler, SourceURLFallsBackToTheMainDocumentAndIsLeftOutWithoutEither) {
    auto source = std::make_shared<Source>();
    auto handler = GADActionURLHandler::make(source);
    Recorder recorder(source, {kClick});

    platform::URLRequest withMainDocument = requestFor("raru://x/click");
    withMainDocument.setMainDocumentURL(platform::URL::fromString("https://main.example/page"));
    handler->handleActionURLRequest(withMainDocument);
    handler->handleActionURLRequest(requestFor("raru://x/click"));
    // A Referer that makes no URL wins all the same: no source, not the main document.
    platform::URLRequest malformedReferer = withMainDocument;
    malformedReferer.setValueForHTTPHeaderField("http://[unclosed", "Referer");
    handler->handleActionURLRequest(malformedReferer);

    auto received = recorder.received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(*received[0].userInfo.at("src_url").asString(), "https://main.example/page");
    EXPECT_EQ(received[1].userInfo.count("src_url"), 0u);
    // A URL without a query still carries "parameters", as an empty dictionary, so a receiver
    // finds the entry either way.
    EXPECT_EQ(received[1].userInfo.at("parameters"), Value(Value::Dictionary{}));
    EXPECT_EQ(received[2].userInfo.count("src_url"), 0u);
}

TEST(ActionURLHandler, NilAndNamelessURLsPostNothingAndAreReported) {
    adstest::ErrorReports reports;
    auto source = std::make_shared<Source>();
    auto handler = GADActionURLHandler::make(source);
    Recorder recorder(source, {""});

    // A default-built request holds no URL, which is reported apart from a URL that is there but
    // has no action name.
    handler->handleActionURLRequest(platform::URLRequest());
    handler->handleActionURLRequest(requestFor("raru:open"));

    EXPECT_TRUE(recorder.received().empty());
    EXPECT_EQ(reports.count("Nil action URL"), 1u);
    EXPECT_EQ(reports.count("Invalid action URL raru:open"), 1u);
}

TEST(ActionURLHandler, AGoneSourcePostsNothing) {
    auto source = std::make_shared<Source>();
    auto handler = GADActionURLHandler::make(source);
    // Listens for any sender, because the source no longer exists when the request is sent; an
    // observer tied to it could miss a post made without an object.
    Recorder anySource(GADObserverCollection::allObjects(), {kClick});
    // This has to be the last strong reference: the handler must not keep its source alive.
    source.reset();
    handler->handleActionURLRequest(requestFor("raru://x/click"));
    EXPECT_TRUE(anySource.received().empty());
}

TEST(ActionURLHandler, PausedHandlerHoldsBufferedNamesAndResumeRedispatchesInOrder) {
    auto source = std::make_shared<Source>();
    auto handler = GADActionURLHandler::make(source);
    Recorder recorder(source, {kClick, kOpenApp, kSMS});

    // From here open.app and sms are held, while click, which is not on the default buffer list,
    // goes straight through.
    handler->pauseBufferedActions();
    platform::URLRequest openApp = requestFor("raru://x/open?a=app&u=first");
    openApp.setMainDocumentURL(platform::URL::fromString("https://main.example/"));
    handler->handleActionURLRequest(openApp);
    handler->handleActionURLRequest(requestFor("raru://x/click?u=now"));
    handler->handleActionURLRequest(requestFor("sms:+1555?body=second"));

    // Checked without waiting: click was sent second but is the only one posted so far.
    EXPECT_EQ(recorder.names(), std::vector<std::string>{kClick});

    handler->resumeBufferedActions();
    // Resuming posts from another thread, so the count is polled. It stops at three: the click
    // from before and the two held actions.
    ASSERT_TRUE(adstest::waitUntil([&] { return recorder.received().size() == 3; }));
    auto received = recorder.received();
    EXPECT_EQ(recorder.names(), (std::vector<std::string>{kClick, kOpenApp, kSMS}));
    // A held action keeps its whole request, main document included, so the replayed post has the
    // same url, src_url and parameters as a direct one would.
    EXPECT_EQ(*received[1].userInfo.at("url").asString(), "raru://x/open?a=app&u=first");
    EXPECT_EQ(*received[1].userInfo.at("src_url").asString(), "https://main.example/");
    EXPECT_EQ(received[1].userInfo.at("parameters"),
              Value(Value::Dictionary{{"a", Value("app")}, {"u", Value("first")}}));

    // After resume nothing is held any more.
    handler->handleActionURLRequest(requestFor("raru://x/open?a=app&u=later"));
    // No wait is needed here: after resume the action is posted within the call again.
    EXPECT_EQ(recorder.received().size(), 4u);
}

TEST(ActionURLHandler, ActionsOutsideTheBufferListAreNeverHeld) {
    auto source = std::make_shared<Source>();
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"notifications_to_buffer", Value(R"(["com.zivire.ad.action.received.click"])")}});
    // The handler takes its buffer list when it is made. The settings are put back on the next
    // line, before any action is sent, and click is held all the same.
    auto handler = GADActionURLHandler::make(source);
    GADSettings::sharedInstance()->resetToDefaults();
    Recorder recorder(source, {kClick, kOpenApp});

    handler->pauseBufferedActions();
    handler->handleActionURLRequest(requestFor("raru://x/open?a=app"));
    handler->handleActionURLRequest(requestFor("raru://x/click"));
    // The roles are the reverse of the default list: open.app passes although paused, and click
    // stays held, since this test never resumes.
    EXPECT_EQ(recorder.names(), std::vector<std::string>{kOpenApp});
}

// Starts at -1, meaning the source still exists. If the handler or the observer collection kept
// the source alive, the wait at the end would run out instead of seeing a 0 or 1.
TEST(ActionURLHandler, ASourceLetGoAsAResumedActionIsPostedEndsOnTheMainThread) {
    std::atomic<int> endedOnMainThread{-1};
    std::shared_ptr<platform::Object> source = std::make_shared<EndNotingSource>(endedOnMainThread);
    auto handler = GADActionURLHandler::make(source);
    handler->pauseBufferedActions();
    handler->handleActionURLRequest(requestFor("raru://x/open?a=app"));

    // Its owner lets go while the held action is posted again, off the main thread.
    GADObserverCollection observers;
    // Drops the test's own reference in the middle of the post, so the last one left belongs to
    // the code that is posting on its background thread. That code must pass it to the main thread
    // rather than let it go on the spot.
    observers.addObserverForName(kOpenApp, source, nullptr, [&source](const GADNotification&) { source.reset(); });
    handler->resumeBufferedActions();
    ASSERT_TRUE(adstest::waitUntil([&] { return endedOnMainThread.load() != -1; }));
    EXPECT_EQ(endedOnMainThread.load(), 1);
}

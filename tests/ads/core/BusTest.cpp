// The notification bus, observer collections and event contexts.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <thread>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIWindow.h"

using platform::Value;

namespace {

// Stands in as the object of a post. It needs no behaviour: the tests care only about its
// identity, and a post made without an object reaches no observer.
class Poster : public platform::Object {};

// Collects what the observer blocks receive. The two vectors grow together, so index i in both
// describes the same delivery. The mutex is there because a block may run on another thread than
// the test. The tests read the vectors directly only once count() has shown that the expected
// entries are in.
struct Received {
    std::mutex lock;
    std::vector<GADNotification> notifications;
    std::vector<bool> onMainThread;

    // The block captures this, so the Received must outlive the registration that holds the block.
    // The tests therefore declare it before their GADObserverCollection: locals are destroyed in
    // reverse order, which ends the registrations first. The mutex member also makes the struct
    // neither copyable nor movable, so the captured address stays valid.
    GADNotificationCenter::Block block() {
        return [this](const GADNotification& n) {
            std::lock_guard<std::mutex> guard(lock);
            // Stores a copy, which keeps the name, object and user info readable after the post
            // has returned.
            notifications.push_back(n);
            // Recorded inside the block because the delivering thread can't be found out later.
            // Both pushes happen under one lock, so a test that has seen count() reach 1 can also
            // read onMainThread[0].
            onMainThread.push_back(platform::DispatchQueue::isMainThread());
        };
    }
    // Takes the same lock as the block, so it can be polled while another thread delivers.
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return notifications.size();
    }
};

}  // namespace

TEST(Bus, PostsCarryATimestampAndAFreshUserInfo) {
    // With the virtual clock installed, the expected timestamp can be read from clock->now() after
    // the posts and compared exactly, with no tolerance.
    platform::VirtualClock::Scope clock;
    auto poster = std::make_shared<Poster>();
    Received received;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.test.stamp.did", GADObserverCollection::allObjects(), nullptr, received.block());

    // Three cases in turn: a dictionary without a timestamp gains one, no dictionary at all yields
    // one holding just the timestamp, and a dictionary that brings its own timestamp keeps it,
    // here 12.5 rather than the clock's time.
    Value::Dictionary given{{"k", Value("v")}};
    GADPostNotification("com.zivire.test.stamp.did", poster, &given);
    GADPostNotification("com.zivire.test.stamp.did", poster);
    Value::Dictionary ownStamp{{"timestamp", Value(12.5)}};
    GADPostNotification("com.zivire.test.stamp.did", poster, &ownStamp);

    ASSERT_EQ(received.count(), 3u) << "observers without a queue run during the post";
    EXPECT_EQ(received.notifications[0].userInfo,
              (Value::Dictionary{{"k", Value("v")}, {"timestamp", Value(clock->now())}}));
    // The dictionary was passed by pointer, so a post that stamped it in place would leave two
    // entries here. One entry shows that the stamp went into a separate dictionary.
    EXPECT_EQ(given.size(), 1u) << "the poster's dictionary is not changed";
    EXPECT_EQ(received.notifications[1].userInfo, (Value::Dictionary{{"timestamp", Value(clock->now())}}));
    EXPECT_EQ(received.notifications[2].userInfo.at("timestamp"), Value(12.5));
    EXPECT_EQ(received.notifications[0].object, poster);
}

// A page's answer in a user info may be megabytes: observers of one post, queued or not, read
// the one notification of the post rather than a copy of its user info each.
TEST(Bus, ObserversOfOnePostReadTheSameUserInfo) {
    auto poster = std::make_shared<Poster>();
    auto queue = platform::OperationQueue::make("bus-shared");
    // Sized up front and never resized, so each block writes its own element and no write can move
    // the others.
    std::vector<const Value::Dictionary*> seen(3, nullptr);
    GADObserverCollection observers;
    for (size_t i = 0; i < seen.size(); ++i) {
        // Observers 0 and 1 run without a queue and observer 2 runs on the operation queue. The
        // index is captured by value because the loop variable has changed by the time the blocks
        // run. Each block keeps the address of the dictionary, not its contents: equal addresses
        // prove sharing, while equal contents would also pass for copies.
        observers.addObserverForName("com.zivire.test.shared.did", GADObserverCollection::allObjects(),
                                     i == 2 ? queue : nullptr,
                                     [&seen, i](const GADNotification& n) { seen[i] = &n.userInfo.dictionary(); });
    }
    GADPostNotification("com.zivire.test.shared.did", poster, Value::Dictionary{{"result", Value("large")}});
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[1], seen[0]);
    // There is no wait before this check, so it relies on the queued block having run by the time
    // the post returns.
    EXPECT_EQ(seen[2], seen[0]);
}

// A user info passed on to another post is shared with it; one the post must stamp is its own.
TEST(Bus, ARepostSharesTheUserInfoItPassesOn) {
    platform::VirtualClock::Scope clock;
    auto poster = std::make_shared<Poster>();
    const Value::Dictionary* first = nullptr;
    const Value::Dictionary* reposted = nullptr;
    // Holds a copy of the values, because the dictionary that reposted points to may be gone once
    // the post is over. The pointers themselves are only compared, never followed.
    Value::Dictionary repostedValues;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.test.first.did", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     first = &n.userInfo.dictionary();
                                     // A nested post from inside an observer. By now n.userInfo
                                     // carries the timestamp that the outer post added, so the
                                     // inner post has nothing to add and can hand on the same
                                     // dictionary.
                                     GADPostNotification("com.zivire.test.second.did", poster, n.userInfo);
                                 });
    observers.addObserverForName("com.zivire.test.second.did", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     reposted = &n.userInfo.dictionary();
                                     repostedValues = n.userInfo;
                                 });

    GADPostNotification("com.zivire.test.first.did", poster, Value::Dictionary{{"result", Value("large")}});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reposted, first);

    // The opposite case: this user info has no timestamp, so the post has to build a stamped
    // dictionary of its own. The object stays alive through the checks, so its address can't be
    // reused by that new dictionary and the comparison of addresses is reliable.
    const GADUserInfo unstamped(Value::Dictionary{{"result", Value("large")}});
    GADPostNotification("com.zivire.test.second.did", poster, unstamped);
    ASSERT_NE(reposted, &unstamped.dictionary());
    EXPECT_EQ(repostedValues, (Value::Dictionary{{"result", Value("large")}, {"timestamp", Value(clock->now())}}));
    EXPECT_EQ(unstamped.size(), 1u) << "the poster's user info is not changed";
}

TEST(Bus, APostWithoutObjectReachesNobody) {
    Received received;
    GADObserverCollection observers;
    // Observes this name only: background work of earlier tests may still post other names.
    observers.addObserverForName("com.zivire.test.nil.did", GADObserverCollection::allObjects(), nullptr,
                                 received.block());
    // Both ways of posting are tried with a null object. The pump that follows gives a delivery
    // deferred to the main run loop its chance to arrive; without it a count of 0 could just mean
    // "not yet".
    GADPostNotification("com.zivire.test.nil.did", nullptr);
    GADPostNotificationOnMainThread("com.zivire.test.nil.did", nullptr);
    platform::RunLoop::main().pump();
    EXPECT_EQ(received.count(), 0u);
}

TEST(Bus, MainThreadNamesPostedElsewhereArriveOnTheMainQueue) {
    adstest::ErrorReports reports;
    auto poster = std::make_shared<Poster>();
    Received received;
    GADObserverCollection observers;
    // The name decides here: the thread below uses the plain GADPostNotification, yet delivery
    // must move to the main thread. In the next test it is the posting function that asks for
    // this.
    observers.addObserverForName("com.zivire.mt.test.did", GADObserverCollection::allObjects(), nullptr, received.block());

    // Starts at 99 so that the check for 0 can pass only if the background thread really stored a
    // count.
    std::atomic<size_t> seenWhenPostReturned{99};
    std::thread background([&] {
        GADPostNotification("com.zivire.mt.test.did", poster);
        seenWhenPostReturned = received.count();
    });
    // While the main thread is blocked in this join it can't run an observer, so the delivery can
    // only come afterwards, during the wait below.
    background.join();
    EXPECT_EQ(seenWhenPostReturned.load(), 0u) << "the post returns before its observers run";
    ASSERT_TRUE(adstest::waitUntil([&] { return received.count() == 1; }));
    EXPECT_TRUE(received.onMainThread[0]);
    // Delivery still succeeds, but the wrong thread is reported, once for the one background post.
    // The check comes before the second post, which is made on the main thread.
    EXPECT_EQ(reports.count("Main thread notification posted on a background thread. Name: com.zivire.mt.test.did"), 1u);

    GADPostNotification("com.zivire.mt.test.did", poster);
    EXPECT_EQ(received.count(), 2u) << "on the main thread the post delivers at once";
}

TEST(Bus, APostForTheMainThreadMadeElsewhereIsDeliveredThere) {
    auto poster = std::make_shared<Poster>();
    Received received;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.test.on-main.did", GADObserverCollection::allObjects(), nullptr,
                                 received.block());
    // Unlike the test above, the name is an ordinary one and the request for the main thread lies
    // in the function called.
    std::thread background([&] { GADPostNotificationOnMainThread("com.zivire.test.on-main.did", poster); });
    background.join();
    ASSERT_TRUE(adstest::waitUntil([&] { return received.count() == 1; }));
    EXPECT_TRUE(received.onMainThread[0]);

    GADPostNotificationOnMainThread("com.zivire.test.on-main.did", poster);
    EXPECT_EQ(received.count(), 2u) << "on the main thread the post delivers at once";
}

TEST(Bus, RelaysPlatformNotificationsWithATimestamp) {
    GADNotificationCenter::sharedInstance();
    Received received;
    GADObserverCollection observers;
    observers.addObserverForName("UIApplicationDidEnterBackgroundNotification", GADObserverCollection::allObjects(),
                                 nullptr, received.block());
    // Only the address matters: the platform centre takes the sender as a plain pointer, and the
    // bus must pass the same pointer on in sender. Being static, it stays valid for any later
    // delivery.
    static const int sender = 0;
    platform::NotificationCenter::defaultCenter()->post("UIApplicationDidEnterBackgroundNotification", &sender,
                                                        {{"reason", Value("test")}});
    ASSERT_EQ(received.count(), 1u);
    EXPECT_EQ(received.notifications[0].sender, &sender);
    EXPECT_TRUE(received.notifications[0].userInfo.count("timestamp"));
    EXPECT_EQ(received.notifications[0].userInfo.at("reason"), Value("test"));
    // The next test lists these 17 names in order, so adding or removing a relay means changing
    // both tests.
    EXPECT_EQ(GADNotificationCenter::relayedNotificationNames().size(), 17u);
}

TEST(Bus, RelaysEachPlatformNameInRegistrationOrder) {
    // Compared as a whole vector, so the order counts as well as the contents: a name that is
    // moved, missing or extra fails the check.
    const std::vector<std::string> names{"NSUserDefaultsDidChangeNotification",
                                         "UIApplicationWillEnterForegroundNotification",
                                         "UIApplicationDidBecomeActiveNotification",
                                         "UIApplicationDidEnterBackgroundNotification",
                                         "UIApplicationWillResignActiveNotification",
                                         "UIApplicationDidChangeStatusBarOrientationNotification",
                                         "UIDeviceOrientationDidChangeNotification",
                                         "CTRadioAccessTechnologyDidChangeNotification",
                                         "UIWindowDidBecomeKeyNotification",
                                         "com.ump.post.log",
                                         "AVAudioSessionMediaServicesWereResetNotification",
                                         "AVAudioSessionRouteChangeNotification",
                                         "UISceneWillDeactivateNotification",
                                         "UISceneWillEnterForegroundNotification",
                                         "UISceneDidEnterBackgroundNotification",
                                         "UISceneDidActivateNotification",
                                         "CTServiceRadioAccessTechnologyDidChangeNotification"};
    EXPECT_EQ(GADNotificationCenter::relayedNotificationNames(), names);
    static const int sender = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A new Received and a new collection for each name, so the expected count is 1 every time
        // and a delivery for an earlier name can't hide a missing one. A count of 2 would mean
        // that the name is relayed twice.
        Received received;
        GADObserverCollection observers;
        observers.addObserverForName(name, GADObserverCollection::allObjects(), nullptr, received.block());
        platform::NotificationCenter::defaultCenter()->post(name, &sender, {});
        EXPECT_EQ(received.count(), 1u);
    }
}

// The consent SDK posts its telemetry without a sender; the relay still brings it onto the bus,
// which drops posts of its own that come without one.
TEST(Bus, RelaysConsentTelemetryThatHasNoSender) {
    GADNotificationCenter::sharedInstance();
    Received received;
    GADObserverCollection observers;
    observers.addObserverForName("com.ump.post.log", GADObserverCollection::allObjects(), nullptr, received.block());
    platform::NotificationCenter::defaultCenter()->post(
        "com.ump.post.log", nullptr,
        {{"description", Value("fc_request")}, {"latency", Value(int64_t{42})}, {"adapter_version", Value("2.7.0")}});
    ASSERT_EQ(received.count(), 1u);
    EXPECT_EQ(received.notifications[0].sender, nullptr);
    EXPECT_EQ(received.notifications[0].userInfo.at("description"), Value("fc_request"));
    EXPECT_EQ(received.notifications[0].userInfo.at("latency"), Value(int64_t{42}));
    EXPECT_EQ(received.notifications[0].userInfo.at("adapter_version"), Value("2.7.0"));
}

// A platform poster that attaches itself reaches the bus's observers as the notification's
// object, and observers of that sender alone receive it.
TEST(Bus, RelaysKeepTheSenderThePlatformAttached) {
    GADNotificationCenter::sharedInstance();
    auto scene = platform::UIWindowScene::make();
    auto window = platform::UIWindow::makeWithWindowScene(scene);
    Received received, fromWindow;
    GADObserverCollection observers;
    for (const char* name : {"UIWindowDidBecomeKeyNotification", "UISceneWillEnterForegroundNotification"}) {
        observers.addObserverForName(name, GADObserverCollection::allObjects(), nullptr, received.block());
    }
    // Observes a name that the loop above already covers, but for this window alone. The key
    // window post should therefore reach both receivers, and the scene post only the first.
    observers.addObserverForName("UIWindowDidBecomeKeyNotification", window, nullptr, fromWindow.block());

    // Fills in both forms of the sender: object is the raw pointer that identifies it, and
    // objectRef is the shared reference that the relay can hand on as the notification's object.
    auto postAttached = [](const char* name, const std::shared_ptr<platform::Object>& sender) {
        platform::Notification notification;
        notification.name = name;
        notification.object = sender.get();
        notification.objectRef = sender;
        platform::NotificationCenter::defaultCenter()->post(notification);
    };
    postAttached("UIWindowDidBecomeKeyNotification", window);
    postAttached("UISceneWillEnterForegroundNotification", scene);

    ASSERT_EQ(received.count(), 2u);
    // The notification holds its object as a base type, so the cast back also shows that the real
    // window arrived and not merely something non-null.
    EXPECT_EQ(std::dynamic_pointer_cast<platform::UIWindow>(received.notifications[0].object), window);
    EXPECT_EQ(received.notifications[0].sender, static_cast<const void*>(window.get()));
    EXPECT_EQ(std::dynamic_pointer_cast<platform::UIWindowScene>(received.notifications[1].object), scene);
    EXPECT_TRUE(received.notifications[1].userInfo.count("timestamp"));
    ASSERT_EQ(fromWindow.count(), 1u);
    EXPECT_EQ(fromWindow.notifications[0].object, window);

    // An attachment that is not the sender is not passed on.
    platform::Notification mismatched;
    // Here object names the scene while objectRef holds the window. The notification still
    // arrives, as the third one, but with a null object, so no observer is told that the window
    // was the sender.
    mismatched.name = "UIWindowDidBecomeKeyNotification";
    mismatched.object = scene.get();
    mismatched.objectRef = std::static_pointer_cast<platform::Object>(window);
    platform::NotificationCenter::defaultCenter()->post(mismatched);
    ASSERT_EQ(received.count(), 3u);
    EXPECT_EQ(received.notifications[2].object, nullptr);
    scene->disconnect();
}

// End to end with the platform's own posters: observers of one sender get the scene that enters
// the foreground and the window that became key.
TEST(Bus, RelaysBringTheRealSceneAndKeyWindow) {
    GADNotificationCenter::sharedInstance();
    // A fresh, inactive application: a scene entering the foreground inactive changes only itself.
    platform::UIApplication::sharedApplication()->reset();
    auto scene = platform::UIWindowScene::make();
    auto window = platform::UIWindow::makeWithWindowScene(scene);
    Received received;
    GADObserverCollection observers;
    // Both observers are tied to one sender but write to the same Received, so the order of
    // arrival can be checked too: the scene first, then the window, matching the two calls below.
    observers.addObserverForName("UISceneWillEnterForegroundNotification", scene, nullptr, received.block());
    observers.addObserverForName("UIWindowDidBecomeKeyNotification", window, nullptr, received.block());

    scene->setActivationState(platform::UISceneActivationState::ForegroundInactive);
    window->makeKeyWindow();

    struct Expected {
        const char* name;
        std::shared_ptr<platform::Object> object;
    };
    const Expected expected[] = {{"UISceneWillEnterForegroundNotification", scene},
                                 {"UIWindowDidBecomeKeyNotification", window}};
    ASSERT_EQ(received.count(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(received.notifications[i].name, expected[i].name);
        EXPECT_EQ(received.notifications[i].object, expected[i].object) << expected[i].name;
        EXPECT_TRUE(received.notifications[i].userInfo.count("timestamp")) << expected[i].name;
    }
    // The application object is shared by the whole process, so the key window set up here could
    // otherwise carry over into later tests.
    platform::UIApplication::sharedApplication()->reset();
}

TEST(ObserverCollection, ReleaseEndsEveryRegistration) {
    auto poster = std::make_shared<Poster>();
    Received received;
    {
        // The inner scope is the point of the test: the collection is destroyed at its closing
        // brace, and the posts after it must find no registration left. The count stays at the 1
        // reached inside.
        GADObserverCollection observers;
        for (const char* name : {"com.zivire.a.did", "com.zivire.b.did", "com.zivire.c.did"}) {
            observers.addObserverForName(name, GADObserverCollection::allObjects(), nullptr, received.block());
        }
        EXPECT_EQ(observers.count(), 3u);
        GADPostNotification("com.zivire.b.did", poster);
        EXPECT_EQ(received.count(), 1u);
    }
    for (const char* name : {"com.zivire.a.did", "com.zivire.b.did", "com.zivire.c.did"}) {
        GADPostNotification(name, poster);
    }
    EXPECT_EQ(received.count(), 1u);
}

TEST(ObserverCollection, SenderFiltersAndTheNilSender) {
    adstest::ErrorReports reports;
    auto mine = std::make_shared<Poster>();
    auto other = std::make_shared<Poster>();
    Received fromMine, fromAny;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.filter.did", mine, nullptr, fromMine.block());
    observers.addObserverForName("com.zivire.filter.did", GADObserverCollection::allObjects(), nullptr, fromAny.block());
    // Uses the same receiver as the line above on purpose. If a null sender were taken to mean any
    // sender, the two posts below would raise fromAny to 4 instead of 2.
    observers.addObserverForName("com.zivire.filter.did", nullptr, nullptr, fromAny.block());
    EXPECT_EQ(observers.count(), 2u) << "a nil sender registers nothing";
    EXPECT_EQ(reports.count("Cannot observe events from a nil object. The provided block will not be retained and "
                            "may affect related objects' lifespans. Name: com.zivire.filter.did"),
              1u);
    GADPostNotification("com.zivire.filter.did", mine);
    GADPostNotification("com.zivire.filter.did", other);
    EXPECT_EQ(fromMine.count(), 1u);
    EXPECT_EQ(fromAny.count(), 2u);
}

TEST(Bus, RemovingATokenStopsOnlyThatObserver) {
    auto poster = std::make_shared<Poster>();
    Received first, second;
    auto& bus = GADNotificationCenter::sharedInstance();
    // On the bus itself a null sender means any sender, unlike in GADObserverCollection, where it
    // registers nothing and is reported.
    auto tokenA = bus->addObserverForName("com.zivire.remove.did", nullptr, nullptr, first.block());
    auto tokenB = bus->addObserverForName("com.zivire.remove.did", nullptr, nullptr, second.block());
    bus->removeEventObserver(tokenA);
    GADPostNotification("com.zivire.remove.did", poster);
    EXPECT_EQ(first.count(), 0u);
    EXPECT_EQ(second.count(), 1u);
}

TEST(Bus, QueuedObserversRunOnTheirOperationQueue) {
    auto poster = std::make_shared<Poster>();
    auto queue = platform::OperationQueue::make("bus-observers");
    // Atomic because the block writes it on the queue's thread while the test polls it. It shows
    // that the block ran off the main thread, not which queue ran it.
    std::atomic<bool> onQueue{false};
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.queued.did", GADObserverCollection::allObjects(), queue,
                                 [&](const GADNotification&) { onQueue = !platform::DispatchQueue::isMainThread(); });
    GADPostNotification("com.zivire.queued.did", poster);
    EXPECT_TRUE(adstest::waitUntil([&] { return onQueue.load(); }));
}

TEST(EventContext, PathsAndMergedEntries) {
    // The root adds nothing to a path. Each context below it appends one "name_identifier" entry
    // to its parent's path, so banner has one entry and request has two, outermost first.
    const auto& root = GADEventContext::rootContext();
    EXPECT_TRUE(root->componentPath().empty());
    EXPECT_EQ(root->identifier(), "");
    auto banner = GADEventContext::make(root, "banner");
    ASSERT_EQ(banner->componentPath().size(), 1u);
    EXPECT_EQ(banner->componentPath()[0], "banner_" + banner->identifier());
    // The identifier must be a UUID in upper case: hexadecimal groups of 8, 4, 4, 4 and 12 digits.
    EXPECT_TRUE(std::regex_match(banner->identifier(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << banner->identifier();
    auto request = GADEventContext::make(banner, "ad_request");
    EXPECT_NE(request->identifier(), banner->identifier());
    EXPECT_EQ(request->componentPath(),
              (std::vector<std::string>{"banner_" + banner->identifier(), "ad_request_" + request->identifier()}));

    // Reading a context's user info merges in its parent's entries, and the context's own value
    // wins for a shared key. So request reads "child" for "shared", while banner still reads
    // "parent": setting a value on a child never writes to the parent.
    banner->setUserInfoObject(Value("parent"), "shared");
    banner->setUserInfoObject(Value("kept"), "only_parent");
    request->setUserInfoObject(Value("child"), "shared");
    request->setUserInfoObject(Value(), "only_parent");
    Value::Dictionary merged = request->userInfo();
    EXPECT_EQ(merged.at("shared"), Value("child"));
    EXPECT_EQ(merged.at("only_parent"), Value("kept")) << "a null value changes nothing";
    EXPECT_EQ(banner->userInfo().at("shared"), Value("parent"));
}

TEST(EventContext, ContextForObjectAndErrors) {
    auto plain = std::make_shared<Poster>();
    // An object that has no context of its own falls back to the root, so callers get a usable
    // context either way. A context passed in is returned as it is.
    EXPECT_EQ(GADEventContextForObject(plain), GADEventContext::rootContext());
    auto context = GADEventContext::make(GADEventContext::rootContext(), "ad");
    EXPECT_EQ(GADEventContextForObject(context), context);

    // Without an error there is no "error" entry, but a public code is still recorded, the string
    // "11".
    GADEventContextSetError(context, std::nullopt);
    EXPECT_EQ(context->userInfo().count("error"), 0u);
    EXPECT_EQ(context->userInfo().at("public_error_code"), Value("11"));
    // Setting an error replaces the earlier public code. The two codes differ in value and type:
    // internal code 2 is kept as an integer inside the "error" entry, while the public code is the
    // string "5".
    GADEventContextSetError(context, GADInternalErrorWithCode(2));
    EXPECT_EQ(context->userInfo().at("public_error_code"), Value("5"));
    EXPECT_EQ(context->userInfo().at("error").find("code")->integerValue(), 2);
}

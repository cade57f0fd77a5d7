/*
 * Checks how a notification centre matches, orders and delivers posts, and how long observers stay
 * registered. Each addObserver call returns a token that owns the registration, so the tests keep
 * tokens in locals for as long as delivery is wanted. Observers without a queue run on the posting
 * thread; those with one run on that queue while post waits. The later tests cover the cases where
 * such waiting could lock up: posting from inside the same queue, and posting to the main queue
 * from the main thread or another one.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

// Only the addresses matter: they act as two distinct sender identities, and the equal values play
// no part.
const int kSenderA = 0;
const int kSenderB = 0;

TEST(NotificationCenterTest, MatchesByNameAndSender) {
    struct Case {
        const char* label;
        std::string observedName;
        const void* observedSender;
        std::string postedName;
        const void* postedSender;
        bool delivered;
    };
    // On the observing side an empty name or a null sender matches anything. On the posting side
    // null is no wildcard: in noSenderPosted an observer tied to kSenderA hears nothing.
    const Case cases[] = {
        {"sameName", "n", nullptr, "n", nullptr, true},
        {"otherName", "n", nullptr, "m", nullptr, false},
        {"anyName", "", nullptr, "m", &kSenderA, true},
        {"sameSender", "n", &kSenderA, "n", &kSenderA, true},
        {"otherSender", "n", &kSenderA, "n", &kSenderB, false},
        {"noSenderPosted", "n", &kSenderA, "n", nullptr, false},
        {"anySenderAnyName", "", nullptr, "x", &kSenderB, true},
        {"anyNameOneSender", "", &kSenderB, "x", &kSenderB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto center = NotificationCenter::make();
        std::vector<Notification> got;
        auto token = center->addObserver(c.observedName, c.observedSender, nullptr,
                                         [&](const Notification& n) { got.push_back(n); });
        center->post(c.postedName, c.postedSender, {{"k", Value("v")}});
        // Exactly one delivery is required, which also makes got[0] valid below.
        ASSERT_EQ(got.size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(got[0].name, c.postedName);
            EXPECT_EQ(got[0].object, c.postedSender);
            EXPECT_EQ(got[0].userInfo.at("k"), Value("v"));
        }
    }
}

TEST(NotificationCenterTest, DeliversInRegistrationOrderOnThePostersThread) {
    auto center = NotificationCenter::make();
    std::vector<int> order;
    std::thread::id ranOn;
    auto a = center->addObserver("n", nullptr, nullptr, [&](const Notification&) { order.push_back(1); });
    auto b = center->addObserver("n", nullptr, nullptr, [&](const Notification&) {
        order.push_back(2);
        ranOn = std::this_thread::get_id();
    });
    // Observes any name, yet still takes its place by registration order, after the two observers
    // of "n".
    auto c = center->addObserver("", nullptr, nullptr, [&](const Notification&) { order.push_back(3); });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center->post("n");
    });
    // Joining first makes the poster's writes to order and ranOn visible here, so they need no
    // lock.
    t.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ranOn, poster);
}

TEST(NotificationCenterTest, TokensRemoveTheirObserver) {
    auto center = NotificationCenter::make();
    int calls = 0;
    {
        auto token = center->addObserver("n", nullptr, nullptr, [&](const Notification&) { ++calls; });
        EXPECT_TRUE(token.isActive());
        center->post("n");
        // Moving hands the registration over and leaves the source inactive. The observer is still
        // registered once, so the next post raises calls from 1 to 2.
        NotificationCenter::ObserverToken moved = std::move(token);
        EXPECT_FALSE(token.isActive());
        center->post("n");
        EXPECT_EQ(calls, 2) << "moving the token keeps the observer";
    }
    center->post("n");
    EXPECT_EQ(calls, 2) << "destroyed token removes the observer";

    auto explicitToken = center->addObserver("n", nullptr, nullptr, [&](const Notification&) { ++calls; });
    center->removeObserver(explicitToken);
    EXPECT_FALSE(explicitToken.isActive());
    center->removeObserver(explicitToken);  // twice is harmless
    center->post("n");
    EXPECT_EQ(calls, 2);

    auto outliving = center->addObserver("n", nullptr, nullptr, [](const Notification&) {});
    // Drops the test's only reference to the centre. The token turning inactive shows that it does
    // not keep the centre alive.
    center.reset();
    EXPECT_FALSE(outliving.isActive());
    outliving.remove();  // after the centre is gone
}

TEST(NotificationCenterTest, ObserversAddedOrRemovedDuringAPostFollowTheRule) {
    auto center = NotificationCenter::make();
    std::vector<std::string> calls;
    // Both tokens are declared before the first observer because its callback captures them by
    // reference and changes them during the post.
    NotificationCenter::ObserverToken removedLater;
    NotificationCenter::ObserverToken added;
    auto first = center->addObserver("n", nullptr, nullptr, [&](const Notification&) {
        calls.push_back("first");
        // Removes an observer that is registered later and has not had its turn yet, so "removed"
        // never shows up, not even in the first post.
        removedLater.remove();
        // The check keeps the second post from replacing the observer that the first one added.
        if (!added.isActive())
            added = center->addObserver("n", nullptr, nullptr, [&](const Notification&) { calls.push_back("added"); });
    });
    removedLater = center->addObserver("n", nullptr, nullptr, [&](const Notification&) { calls.push_back("removed"); });
    center->post("n");
    // An observer added during a post misses that post and gets the next one.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    center->post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(NotificationCenterTest, QueuedObserverRunsOnItsQueueBeforePostReturns) {
    auto center = NotificationCenter::make();
    auto queue = OperationQueue::make("test.notifications");
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    auto token = center->addObserver("n", nullptr, queue, [&](const Notification& n) {
        ranOn = std::this_thread::get_id();
        EXPECT_EQ(n.userInfo.at("x"), Value(1));
        ran = true;
    });
    center->post("n", nullptr, {{"x", Value(1)}});
    EXPECT_TRUE(ran.load()) << "post waits for queued observers";
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(NotificationCenterTest, PostingFromInsideAQueuedObserverToTheSameQueueRunsInline) {
    auto center = NotificationCenter::make();
    auto queue = OperationQueue::make("test.notifications.serial");
    // With one slot, the outer observer occupies the queue while it posts "inner". Waiting there
    // for a queued operation would never end, so the inner observer has to run inline, between
    // "outer" and "outer done".
    queue->setMaxConcurrentOperationCount(1);
    std::vector<std::string> calls;
    auto outer = center->addObserver("outer", nullptr, queue, [&](const Notification&) {
        calls.push_back("outer");
        center->post("inner");
        calls.push_back("outer done");
    });
    auto inner = center->addObserver("inner", nullptr, queue, [&](const Notification&) { calls.push_back("inner"); });
    center->post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner", "outer done"}));
}

TEST(NotificationCenterTest, MainQueueObserverFromTheMainThreadRunsInline) {
    RunLoop::main();  // this thread is the main thread
    auto center = NotificationCenter::make();
    std::thread::id ranOn;
    // The poster is the thread that serves the main queue, so queueing the block and waiting for
    // it would hang; it runs directly instead.
    auto token = center->addObserver("n", nullptr, OperationQueue::mainQueue(),
                                     [&](const Notification&) { ranOn = std::this_thread::get_id(); });
    center->post("n");
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(NotificationCenterTest, MainQueueObserverFromAnotherThreadRunsOnMainWhileThePosterWaits) {
    RunLoop::main();
    auto center = NotificationCenter::make();
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> seenByPoster{false};
    std::atomic<bool> posted{false};
    auto token = center->addObserver("n", nullptr, OperationQueue::mainQueue(),
                                     [&](const Notification&) { ranOnMain = std::this_thread::get_id() == mainThread; });
    std::thread poster([&] {
        center->post("n");
        // Read straight after post returns, so it is true only if the observer had already
        // finished on the main thread.
        seenByPoster = ranOnMain.load();
        posted = true;
    });
    // The main thread must keep its run loop turning so the observer can run. Joining the poster
    // first would deadlock, each thread waiting for the other; the limit of 10 turns a hang into a
    // failure.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return posted.load(); }, 10));
    poster.join();
    EXPECT_TRUE(ranOnMain.load());
    EXPECT_TRUE(seenByPoster.load()) << "the observer ran before post returned";
}

TEST(NotificationCenterTest, ConcurrentPostsAndRegistrations) {
    auto center = NotificationCenter::make();
    std::atomic<int> received{0};
    auto steady = center->addObserver("n", nullptr, nullptr, [&](const Notification&) { ++received; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // The token dies at the end of each pass, so registrations come and go while other
                // threads are posting.
                auto temporary = center->addObserver("n", nullptr, nullptr, [](const Notification&) {});
                center->post("n");
            }
        });
    }
    for (auto& t : threads) t.join();
    // Four threads post 200 times each, and the steady observer must get each post exactly once
    // despite the changing list.
    EXPECT_EQ(received.load(), 800);
}

TEST(NotificationCenterTest, CarriesTheSenderItselfWhenGiven) {
    auto center = NotificationCenter::make();
    auto sender = std::make_shared<std::string>("sender");
    std::shared_ptr<void> received;
    // Matching uses the raw object pointer, while objectRef carries the shared reference that the
    // observer can keep.
    auto token = center->addObserver("n", sender.get(), nullptr, [&](const Notification& n) { received = n.objectRef; });
    Notification notification;
    notification.name = "n";
    notification.object = sender.get();
    notification.objectRef = sender;
    center->post(notification);
    EXPECT_EQ(received, std::static_pointer_cast<void>(sender));
}

TEST(NotificationCenterTest, DefaultCenterIsOneInstance) {
    EXPECT_EQ(NotificationCenter::defaultCenter(), NotificationCenter::defaultCenter());
    // Centres from make are separate from the shared default one.
    EXPECT_NE(NotificationCenter::defaultCenter(), NotificationCenter::make());
}

}  // namespace
}  // namespace platform

/*
 * Exercises groups and semaphores on real threads without a virtual clock: notifications, waits
 * that succeed or time out, and the pairing of enters with leaves and signals with waits.
 * Main-queue work needs the main thread to pump its loop, either directly or from inside a wait
 * made there. Blocks capture test locals by reference, so a test has to see its work finished
 * before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

// In seconds. Waits that should succeed end long before this, so its size matters only when
// something fails.
constexpr TimeInterval kBound = 10;

TEST(DispatchGroupTest, NotifyRunsOnceEveryTaskHasLeft) {
    DispatchGroup group;
    bool notified = false;
    for (int i = 0; i < 3; ++i) group.enter();
    group.notify(DispatchQueue::main(), [&] { notified = true; });
    group.leave();
    group.leave();
    // Gives a notification sent too early the chance to run. Without this the flag would be false
    // merely because the main queue had not been served.
    RunLoop::main().pump();
    EXPECT_FALSE(notified);
    group.leave();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return notified; }, kBound));
}

// No task ever enters, so no leave will come to set the notification off; notify() has to see to
// it itself.
TEST(DispatchGroupTest, NotifyOnAnEmptyGroupRunsAtOnce) {
    DispatchGroup group;
    bool notified = false;
    group.notify(DispatchQueue::main(), [&] { notified = true; });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return notified; }, kBound));
}

TEST(DispatchGroupTest, NotifyAfterAsyncBlocksOnSeveralQueues) {
    DispatchGroup group;
    std::atomic<int> done{0};
    int seenByNotify = -1;
    auto serial = DispatchQueue::makeSerial("test.group");
    for (int i = 0; i < 20; ++i) {
        group.async(i % 2 ? serial : DispatchQueue::global(), [&] { ++done; });
    }
    bool notified = false;
    group.notify(DispatchQueue::main(), [&] {
        // Records the count at the moment of the notification. Reading it after the loop could
        // hide a notification that came before the last block.
        seenByNotify = done.load();
        notified = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return notified; }, kBound));
    EXPECT_EQ(seenByNotify, 20);
}

TEST(DispatchGroupTest, WaitTimesOutWhileATaskIsOutstanding) {
    struct Case {
        const char* name;
        bool onMainThread;
    };
    for (const Case& c : {Case{"worker", false}, Case{"main", true}}) {
        DispatchGroup group;
        group.enter();
        bool result = true;
        if (c.onMainThread) {
            result = group.wait(0.02);
        } else {
            // Joining before `result` is read is what lets it be a plain bool.
            std::thread([&] { result = group.wait(0.02); }).join();
        }
        EXPECT_FALSE(result) << c.name;
        group.leave();
        // A wait that timed out leaves the group usable: after the leave, even a zero time-out
        // succeeds.
        EXPECT_TRUE(group.wait(0)) << c.name;
    }
}

TEST(DispatchGroupTest, WaitOnMainThreadKeepsTheMainQueueRunning) {
    DispatchGroup group;
    auto worker = DispatchQueue::makeSerial("test.group.main");
    bool ranOnMain = false;
    // The worker is held in sync() until the main thread runs the inner block, while the main
    // thread is itself in group.wait(). If that wait did not serve the main queue, neither could
    // go on and the wait would time out.
    group.async(worker, [&] { DispatchQueue::main()->sync([&] { ranOnMain = true; }); });
    EXPECT_TRUE(group.wait(kBound));
    EXPECT_TRUE(ranOnMain);
}

TEST(DispatchGroupTest, WaitOnWorkerReturnsWhenTheGroupEmpties) {
    DispatchGroup group;
    group.enter();
    std::atomic<bool> waited{false};
    // The leave may come before or after this thread begins to wait; the result must be true
    // either way.
    std::thread waiter([&] { waited = group.wait(kBound); });
    DispatchQueue::global()->async([&] { group.leave(); });
    waiter.join();
    EXPECT_TRUE(waited.load());
}

using DispatchGroupDeathTest = ::testing::Test;

TEST(DispatchGroupDeathTest, MoreLeavesThanEntersAbort) {
    // This style runs the test program afresh for the dying statement instead of going on from a
    // bare fork, which matters when other threads are alive.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DispatchGroup group;
            group.enter();
            group.leave();
            group.leave();
        },
        "more leaves than enters");
}

TEST(DispatchSemaphoreTest, InitialValueAdmitsThatManyWaiters) {
    for (long initial : {0L, 1L, 3L}) {
        DispatchSemaphore semaphore(initial);
        // Starting at 3, three waits succeed at once and the fourth fails; one signal then admits
        // one more.
        for (long i = 0; i < initial; ++i) EXPECT_TRUE(semaphore.wait(0)) << initial;
        EXPECT_FALSE(semaphore.wait(0)) << initial;
        semaphore.signal();
        EXPECT_TRUE(semaphore.wait(0)) << initial;
    }
}

TEST(DispatchSemaphoreTest, SignalFromAnotherQueueWakesTheWaiter) {
    DispatchSemaphore semaphore(0);
    DispatchQueue::global()->async([&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait(kBound));
}

TEST(DispatchSemaphoreTest, WaitTimesOut) {
    DispatchSemaphore semaphore(0);
    EXPECT_FALSE(semaphore.wait(0.02));
}

TEST(DispatchSemaphoreTest, EverySignalReleasesExactlyOneWaiter) {
    constexpr int kWaiters = 8;
    DispatchSemaphore semaphore(0);
    DispatchGroup group;
    std::atomic<int> released{0};
    for (int i = 0; i < kWaiters; ++i) {
        // Each waiter has a serial queue of its own, since a block that waits holds up the queue
        // it runs on.
        group.async(DispatchQueue::makeSerial("test.sem"), [&] {
            if (semaphore.wait(kBound)) ++released;
        });
    }
    for (int i = 0; i < kWaiters; ++i) semaphore.signal();
    ASSERT_TRUE(group.wait(kBound));
    EXPECT_EQ(released.load(), kWaiters);
    // Eight signals met eight waiters, so nothing may be left over for a ninth wait.
    EXPECT_FALSE(semaphore.wait(0));
}

}  // namespace
}  // namespace platform

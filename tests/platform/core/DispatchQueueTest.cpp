/*
 * Exercises dispatch queues on real threads: order and exclusion, barriers, the main queue's tie
 * to the run loop, suspension, lifetime, and the aborts on misuse. Blocks write to locals captured
 * by reference, so a test drains its queue before reading them: an empty sync does it on a serial
 * queue, a syncBarrier on a concurrent one, and turns of RunLoop::main() for main-queue blocks, as
 * the test body occupies the main thread. The main queue and the workers are shared, so leftover
 * work or a leftover suspension would reach the next test.
 */
#include "platform/core/DispatchQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/RunLoop.h"

namespace platform {
namespace {

constexpr TimeInterval kBound = 10;  // real seconds; only reached when something is broken

// Counts how many blocks run at once and remembers the most seen.
struct Overlap {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    // Raises `most` by compare-and-swap. A failed exchange reloads `seen`, so the loop ends when
    // this thread has stored n or another has stored at least as much: with n = 2 and `most`
    // already at 3, nothing is written.
    void enter() {
        int n = ++now;
        int seen = most.load();
        while (n > seen && !most.compare_exchange_weak(seen, n)) {
        }
    }
    void leave() { --now; }
};

// Lets blocks wait, with a real-time bound, until `count` of them have arrived.
struct Latch {
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    bool arriveAndWait(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        cv.notify_all();
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return arrived >= count; });
    }
};

// Four threads submit 200 blocks each, every third one (i = 0, 3, 6 and so on) through sync.
// Threads may interleave freely; only the order within one thread is fixed, so entries carry the
// thread number.
TEST(DispatchQueueTest, SerialQueueKeepsSubmissionOrderOfAsyncAndSyncFromSeveralThreads) {
    auto queue = DispatchQueue::makeSerial("test.serial", QoS::Utility);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::mutex mutex;
    std::vector<std::pair<int, int>> order;  // (thread, index)
    Overlap overlap;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                auto block = [&, t, i] {
                    overlap.enter();
                    {
                        // Keeps the vector intact even if the queue let two blocks overlap, so
                        // that such a failure shows in overlap.most and not as a data race.
                        std::lock_guard<std::mutex> lock(mutex);
                        order.emplace_back(t, i);
                    }
                    overlap.leave();
                };
                if (i % 3 == 0) {
                    queue->sync(block);
                } else {
                    queue->async(block);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Async blocks may still be pending after the joins; on a serial queue this returns only once
    // they have all run.
    queue->sync([] {});
    ASSERT_EQ(order.size(), static_cast<size_t>(kThreads * kPerThread));
    EXPECT_EQ(overlap.most.load(), 1);
    // Starting at -1 makes 0 the first index expected from each thread; a lost, repeated or
    // swapped block breaks the step of one.
    std::vector<int> last(kThreads, -1);
    for (auto [t, i] : order) {
        EXPECT_EQ(i, last[t] + 1) << "thread " << t;
        last[t] = i;
    }
}

// The vector needs no lock: the queue runs one block at a time, and sync returns only after its
// own block, the 51st, so the reads afterwards are ordered too.
TEST(DispatchQueueTest, SyncOnSerialQueueWaitsForEarlierBlocksAndRunsOnCaller) {
    auto queue = DispatchQueue::makeSerial("test.sync");
    std::vector<int> order;
    for (int i = 0; i < 50; ++i) queue->async([&order, i] { order.push_back(i); });
    std::thread::id ranOn;
    DispatchQueue* currentInside = nullptr;
    queue->sync([&] {
        order.push_back(50);
        ranOn = std::this_thread::get_id();
        // The block runs on the calling thread, yet current() has to name the queue and not the
        // thread's usual main queue.
        currentInside = DispatchQueue::current();
    });
    ASSERT_EQ(order.size(), 51u);
    for (int i = 0; i <= 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(currentInside, queue.get());
}

TEST(DispatchQueueTest, LabelQoSAndKindAreKept) {
    struct Case {
        std::shared_ptr<DispatchQueue> queue;
        std::string label;
        QoS qos;
        DispatchQueue::Kind kind;
    };
    const Case cases[] = {
        {DispatchQueue::makeSerial("a.serial", QoS::UserInitiated), "a.serial", QoS::UserInitiated,
         DispatchQueue::Kind::Serial},
        {DispatchQueue::makeConcurrent("a.concurrent", QoS::Background), "a.concurrent",
         QoS::Background, DispatchQueue::Kind::Concurrent},
        {DispatchQueue::global(QoS::Utility), "global.utility", QoS::Utility,
         DispatchQueue::Kind::Concurrent},
        {DispatchQueue::main(), "main", QoS::UserInteractive, DispatchQueue::Kind::Main},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.queue->label(), c.label);
        EXPECT_EQ(c.queue->qos(), c.qos) << c.label;
        EXPECT_EQ(c.queue->kind(), c.kind) << c.label;
    }
    EXPECT_STREQ(toString(QoS::UserInitiated), "user-initiated");
}

// Each block waits in the latch until all four are inside, so they must run at the same time. On a
// queue that ran them one by one, the first three would each wait 5 seconds alone, 15 in all, and
// group.wait would give up at 10.
TEST(DispatchQueueTest, ConcurrentQueuesRunBlocksTogether) {
    for (auto queue : {DispatchQueue::makeConcurrent("test.concurrent"), DispatchQueue::global()}) {
        constexpr int kBlocks = 4;
        Latch latch;
        DispatchGroup group;
        std::atomic<int> met{0};
        for (int i = 0; i < kBlocks; ++i) {
            group.async(queue, [&] {
                if (latch.arriveAndWait(kBlocks)) ++met;
            });
        }
        ASSERT_TRUE(group.wait(kBound));
        EXPECT_EQ(met.load(), kBlocks) << queue->label();
    }
}

// Eight blocks, a barrier, eight more: the barrier must see 8 of the first batch, 0 of the second,
// and only itself in the overlap count.
TEST(DispatchQueueTest, BarrierWaitsForEarlierBlocksAndRunsAlone) {
    auto queue = DispatchQueue::makeConcurrent("test.barrier");
    Overlap overlap;
    std::atomic<int> before{0};
    std::atomic<int> after{0};
    int beforeSeenByBarrier = -1;
    int afterSeenByBarrier = -1;
    int overlapInBarrier = -1;
    auto work = [&](std::atomic<int>& counter) {
        return [&] {
            overlap.enter();
            ++counter;
            overlap.leave();
        };
    };
    for (int i = 0; i < 8; ++i) queue->async(work(before));
    queue->asyncBarrier([&] {
        overlap.enter();
        overlapInBarrier = overlap.now.load();
        beforeSeenByBarrier = before.load();
        afterSeenByBarrier = after.load();
        overlap.leave();
    });
    for (int i = 0; i < 8; ++i) queue->async(work(after));
    int beforeSeenBySyncBarrier = -1;
    // Reads `after`, so 8 means the second batch had finished before this barrier ran. Its return
    // also makes the plain ints written by the first barrier ready to read.
    queue->syncBarrier([&] { beforeSeenBySyncBarrier = after.load(); });
    EXPECT_EQ(beforeSeenByBarrier, 8);
    EXPECT_EQ(afterSeenByBarrier, 0);
    EXPECT_EQ(overlapInBarrier, 1);
    EXPECT_EQ(beforeSeenBySyncBarrier, 8);
}

// An async block needs a turn of the main loop, while sync on the main thread runs its block at
// once, since waiting there would block the very thread that turns the loop. So sync overtakes the
// earlier block.
TEST(DispatchQueueTest, MainQueueSyncRunsInlineOnMainThreadAheadOfQueuedBlocks) {
    ASSERT_TRUE(DispatchQueue::isMainThread());
    std::vector<std::string> order;
    DispatchQueue::main()->async([&] { order.push_back("async"); });
    DispatchQueue::main()->sync([&] {
        order.push_back("sync");
        EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main().get());
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return order.size() == 2; }, kBound));
    EXPECT_EQ(order, (std::vector<std::string>{"sync", "async"}));
}

// The worker stays blocked in main()->sync until this thread turns the loop; a wait that did not
// turn it would leave both threads stuck.
TEST(DispatchQueueTest, MainQueueSyncFromWorkerWaitsForTheMainLoop) {
    auto queue = DispatchQueue::makeSerial("test.worker");
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::vector<int> order;  // touched on the main thread only
    // Posted before the worker's block exists, so 1 has to come before 2.
    DispatchQueue::main()->async([&] { order.push_back(1); });
    queue->async([&] {
        DispatchQueue::main()->sync([&] {
            ranOnMain = DispatchQueue::isMainThread();
            order.push_back(2);
        });
        returned = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return returned.load(); }, kBound));
    EXPECT_TRUE(ranOnMain.load());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(DispatchQueueTest, CurrentAndIsMainThread) {
    auto queue = DispatchQueue::makeSerial("test.current");
    DispatchQueue* seen = nullptr;
    bool mainInside = true;
    queue->async([&] {
        seen = DispatchQueue::current();
        mainInside = DispatchQueue::isMainThread();
    });
    queue->sync([] {});
    EXPECT_EQ(seen, queue.get());
    EXPECT_FALSE(mainInside);
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main().get());
    EXPECT_TRUE(DispatchQueue::main()->isCurrent());

    // Starts non-null, so nullptr can only come from current(): a plain thread that runs no block
    // is on no queue.
    DispatchQueue* onForeignThread = queue.get();
    std::thread([&] { onForeignThread = DispatchQueue::current(); }).join();
    EXPECT_EQ(onForeignThread, nullptr);
}

TEST(DispatchQueueTest, RunOnMainThreadIsInlineOnMainAndHopsFromWorkers) {
    bool inline_ = false;
    runOnMainThread([&] { inline_ = true; });
    EXPECT_TRUE(inline_);

    std::atomic<bool> onMain{false};
    std::atomic<bool> ran{false};
    DispatchQueue::global()->async([&] {
        runOnMainThread([&] {
            onMain = DispatchQueue::isMainThread();
            ran = true;
        });
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ran.load(); }, kBound));
    EXPECT_TRUE(onMain.load());
}

TEST(DispatchQueueTest, SuspendedQueueStartsNothingUntilResumed) {
    for (auto queue : {DispatchQueue::makeSerial("test.suspend.serial"),
                       DispatchQueue::makeConcurrent("test.suspend.concurrent")}) {
        std::atomic<int> ran{0};
        queue->suspend();
        queue->suspend();  // counted: two resumes are needed
        for (int i = 0; i < 5; ++i) queue->async([&] { ++ran; });
        // Blocks of a suspended queue are not outstanding work.
        EXPECT_TRUE(DispatchQueue::waitForWorkersIdle(kBound));
        EXPECT_EQ(ran.load(), 0) << queue->label();
        // One suspend is still in force: 2 - 1 = 1.
        queue->resume();
        EXPECT_TRUE(DispatchQueue::waitForWorkersIdle(kBound));
        EXPECT_EQ(ran.load(), 0) << queue->label();
        queue->resume();
        // A barrier, because a plain sync on the concurrent queue would not have to wait for the
        // five blocks.
        queue->syncBarrier([] {});
        EXPECT_EQ(ran.load(), 5) << queue->label();
    }
}

TEST(DispatchQueueTest, SuspendedMainQueueHoldsItsBlocks) {
    bool ran = false;
    DispatchQueue::main()->suspend();
    DispatchQueue::main()->async([&] { ran = true; });
    RunLoop::main().pump();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(DispatchQueue::allIdle());
    // The main queue is shared, so a suspension left in place would stall later tests.
    DispatchQueue::main()->resume();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ran; }, kBound));
}

TEST(DispatchQueueTest, BlockingBlocksDoNotStarveOtherQueues) {
    // More blocked blocks than cores: the pool grows so that the releasing block still runs.
    constexpr int kBlocked = 16;
    DispatchSemaphore release(0);
    DispatchGroup group;
    std::vector<std::shared_ptr<DispatchQueue>> queues;
    // Each blocking block gets its own serial queue; on a single one they would line up and hold
    // just one thread between them.
    for (int i = 0; i < kBlocked; ++i) {
        queues.push_back(DispatchQueue::makeSerial("test.blocked"));
        group.async(queues.back(), [&] { release.wait(kBound); });
    }
    auto releaser = DispatchQueue::makeSerial("test.releaser");
    releaser->async([&] {
        for (int i = 0; i < kBlocked; ++i) release.signal();
    });
    EXPECT_TRUE(group.wait(kBound));
}

TEST(DispatchQueueTest, AllIdleSeesPendingMainWork) {
    EXPECT_TRUE(RunLoop::main().runUntil([] { return DispatchQueue::allIdle(); }, kBound));
    bool ran = false;
    DispatchQueue::main()->async([&] { ran = true; });
    EXPECT_FALSE(DispatchQueue::allIdle());
    RunLoop::main().pump();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(DispatchQueue::allIdle());
}

using DispatchQueueDeathTest = ::testing::Test;

// EXPECT_DEATH runs each body in a child process and looks for the text in what the child writes
// to stderr. The threadsafe style starts that child by running the test binary afresh, because
// worker threads may exist and a bare fork copies only the calling thread.
TEST(DispatchQueueDeathTest, SyncOntoTheQueueRunningTheCallerAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"serial to itself",
         [] {
             auto q = DispatchQueue::makeSerial("self");
             q->sync([&] { q->sync([] {}); });
         }},
        {"serial through another queue",
         [] {
             // The caller still holds `a` while it runs on `b`, so the check has to look along the
             // whole chain and not just at the current queue.
             auto a = DispatchQueue::makeSerial("outer");
             auto b = DispatchQueue::makeSerial("inner");
             a->sync([&] { b->sync([&] { a->sync([] {}); }); });
         }},
        {"async block syncing to its own queue",
         [] {
             auto q = DispatchQueue::makeSerial("self-async");
             q->async([&] { q->sync([] {}); });
             // The abort comes on a worker; this wait keeps the child process alive until then.
             DispatchQueue::waitForWorkersIdle(kBound);
         }},
        {"barrier on its own concurrent queue",
         [] {
             auto q = DispatchQueue::makeConcurrent("self-concurrent");
             // A barrier waits for blocks that are already running, and the caller is one of them,
             // so it could never start.
             q->sync([&] { q->syncBarrier([] {}); });
         }},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(c.body(), "deadlock") << c.name;
    }
}

TEST(DispatchQueueDeathTest, ResumingAQueueThatIsNotSuspendedAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(DispatchQueue::makeSerial("never-suspended")->resume(), "is not suspended");
}

// The gate holds the first block, so three more are still queued when the test drops its own
// reference; pending work has to keep the queue alive.
TEST(DispatchQueueTest, QueueStaysAliveUntilItsBlocksHaveRun) {
    DispatchSemaphore gate(0);
    std::atomic<int> ran{0};
    std::weak_ptr<DispatchQueue> weak;
    {
        auto queue = DispatchQueue::makeSerial("test.released");
        weak = queue;
        queue->async([&] { gate.wait(kBound); });
        for (int i = 0; i < 3; ++i) queue->async([&] { ++ran; });
    }
    EXPECT_FALSE(weak.expired());
    gate.signal();
    ASSERT_TRUE(DispatchQueue::waitForWorkersIdle(kBound));
    EXPECT_EQ(ran.load(), 3);
    // Polled and not checked once, as the last reference may go a little after the workers count
    // as idle.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return weak.expired(); }, kBound));
}

// Stopping and restarting at random points must not reorder blocks. Every 50th goes through sync
// (0, 50, up to 1950), which mixes the caller's thread with the workers.
TEST(DispatchQueueTest, SerialOrderHoldsAcrossSuspendAndResumeFromAnotherThread) {
    auto queue = DispatchQueue::makeSerial("test.suspend.order");
    constexpr int kBlocks = 2000;
    std::vector<int> order;
    std::atomic<bool> stop{false};
    std::thread toggler([&] {
        // `stop` is read only between whole pairs, so the thread always leaves the queue resumed.
        while (!stop) {
            queue->suspend();
            queue->resume();
        }
    });
    for (int i = 0; i < kBlocks; ++i) {
        if (i % 50 == 0) {
            queue->sync([&order, i] { order.push_back(i); });
        } else {
            queue->async([&order, i] { order.push_back(i); });
        }
    }
    queue->sync([] {});
    stop = true;
    toggler.join();
    ASSERT_EQ(order.size(), static_cast<size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) ASSERT_EQ(order[i], i);
}

TEST(DispatchQueueTest, SyncOntoOwnConcurrentQueueRunsInline) {
    auto q = DispatchQueue::makeConcurrent("test.reentrant");
    bool ran = false;
    // The inner block may run beside the outer one, so the nested sync has nothing to wait for; on
    // a serial queue it would abort.
    q->sync([&] { q->sync([&] { ran = true; }); });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace platform

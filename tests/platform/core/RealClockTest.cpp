/*
 * Runs clocks, delays, timers and deadlines against real time. Delayed work is measured with the
 * monotonic clock, and the tests turn the main loop until it arrives. They check that nothing
 * comes early but allow lateness up to kBound, so a slow machine does not fail them.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

constexpr TimeInterval kBound = 10;

TEST(RealClockTest, ReadsWallAndMonotonicTime) {
    EXPECT_FALSE(Clock::current().isVirtual());
    RealClock clock;
    EXPECT_GT(clock.now(), 1.6e9);  // after 2020
    TimeInterval a = clock.monotonic();
    TimeInterval b = clock.monotonic();
    // Equal readings are fine; only a step backwards is wrong.
    EXPECT_LE(a, b);
}

TEST(RealClockTest, InstallReturnsThePreviousClockAndNullRestoresARealOne) {
    auto virtualClock = std::make_shared<VirtualClock>(100, 5);
    auto previous = Clock::install(virtualClock);
    EXPECT_FALSE(previous->isVirtual());
    EXPECT_DOUBLE_EQ(Clock::current().now(), 100);
    EXPECT_DOUBLE_EQ(Clock::current().monotonic(), 5);
    auto replaced = Clock::install(nullptr);
    EXPECT_EQ(replaced, virtualClock);
    EXPECT_FALSE(Clock::current().isVirtual());
    // The installed clock is shared, so later tests need the earlier one back, not whichever real
    // clock null put in.
    Clock::install(previous);
}

TEST(RealClockTest, AfterFiresThroughTheRunLoop) {
    struct Case {
        const char* name;
        std::shared_ptr<DispatchQueue> queue;
    };
    for (const Case& c : {Case{"main", DispatchQueue::main()},
                          Case{"serial", DispatchQueue::makeSerial("test.real.after")}}) {
        TimeInterval start = Clock::current().monotonic();
        // 0 stands for not fired yet. Atomic because the serial queue's block may write it on a
        // worker while the main thread polls.
        std::atomic<TimeInterval> firedAt{0};
        c.queue->after(0.03, [&] { firedAt = Clock::current().monotonic(); });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return firedAt.load() > 0; }, kBound)) << c.name;
        EXPECT_GE(firedAt.load() - start, 0.03) << c.name;
    }
}

TEST(RealClockTest, TimerFiresOnTheMainLoopNeverEarly) {
    TimeInterval start = Clock::current().monotonic();
    std::vector<TimeInterval> firedAt;
    auto timer = Timer::scheduled(0.02, true, [&](Timer& t) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        firedAt.push_back(Clock::current().monotonic() - start);
        if (firedAt.size() == 3) t.invalidate();
    }, 0.005);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !timer->isValid(); }, kBound));
    ASSERT_EQ(firedAt.size(), 3u);
    // Counted from the start, the three firings may come no earlier than 0.02, 0.04 and 0.06
    // seconds.
    for (size_t i = 0; i < firedAt.size(); ++i) EXPECT_GE(firedAt[i], 0.02 * (i + 1)) << i;
}

TEST(RealClockTest, RunLoopRunStopsWhenAskedAndRunForReturns) {
    // The stop goes by way of a worker to the main queue, so it runs as a block inside run(),
    // which would otherwise keep going.
    DispatchQueue::global()->async([] { DispatchQueue::main()->async([] { RunLoop::main().stop(); }); });
    RunLoop::main().run();
    EXPECT_FALSE(RunLoop::main().isRunning());

    bool ranInside = false;
    DispatchQueue::main()->async([&] { ranInside = RunLoop::main().isRunning(); });
    RunLoop::main().runFor(0.01);
    EXPECT_TRUE(ranInside);
}

TEST(RealClockTest, CancelledDeadlineNeverFires) {
    std::atomic<bool> fired{false};
    auto token = DeadlineScheduler::shared().schedule(Clock::current().monotonic() + 0.01,
                                                      DispatchQueue::main(), [&] { fired = true; });
    EXPECT_TRUE(DeadlineScheduler::shared().cancel(token));
    EXPECT_FALSE(DeadlineScheduler::shared().cancel(token));
    bool marker = false;
    // Due at 0.03, after the cancelled deadline at 0.01, so a deadline that survived the cancel
    // would have set `fired` by the time the marker runs.
    DispatchQueue::main()->after(0.03, [&] { marker = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return marker; }, kBound));
    EXPECT_FALSE(fired.load());
}

}  // namespace
}  // namespace platform

// Semaphore and group waits with a time-out, on a virtual clock: they end when virtual time says
// so, and no test here waits for real time to pass.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

// A real-time bound on pumping for things that happen at once; never reached when all is well.
constexpr TimeInterval kBound = 10;

class ClockWaitTest : public ::testing::Test {
protected:
    VirtualClock::Scope scope_;
    VirtualClock& clock() { return scope_.clock(); }
    TimeInterval elapsed() const { return Clock::current().monotonic() - start_; }
    // A worker parked in a wait does not count as work, so the queues go idle.
    static bool waitUntilIdle() { return RunLoop::main().runUntil([] { return DispatchQueue::allIdle(); }, kBound); }

    const TimeInterval start_ = Clock::current().monotonic();
    std::shared_ptr<DispatchQueue> worker_ = DispatchQueue::makeSerial("test.clockwait");
};

TEST_F(ClockWaitTest, SemaphoreWaitOnAWorkerTimesOutWhenVirtualTimeSaysSo) {
    DispatchSemaphore semaphore(0);
    std::atomic<bool> done{false};
    std::atomic<bool> obtained{true};
    std::atomic<double> endedAt{-1};
    worker_->async([&] {
        obtained = semaphore.wait(5);
        endedAt = elapsed();
        done = true;
    });
    ASSERT_TRUE(waitUntilIdle());
    clock().advance(4.9);
    EXPECT_FALSE(done.load());
    clock().advance(0.1);
    ASSERT_TRUE(done.load());
    EXPECT_FALSE(obtained.load());
    EXPECT_DOUBLE_EQ(endedAt.load(), 5);
}

TEST_F(ClockWaitTest, SemaphoreSignalledBeforeTheTimeOutIsObtained) {
    DispatchSemaphore semaphore(0);
    std::atomic<bool> done{false};
    std::atomic<bool> obtained{false};
    worker_->async([&] {
        obtained = semaphore.wait(10);
        done = true;
    });
    ASSERT_TRUE(waitUntilIdle());
    clock().advance(3);
    EXPECT_FALSE(done.load());
    semaphore.signal();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, kBound));
    EXPECT_TRUE(obtained.load());
    // The abandoned deadline fires nothing later.
    clock().advance(20);
    EXPECT_DOUBLE_EQ(elapsed(), 23);
    EXPECT_FALSE(semaphore.wait(0));
}

TEST_F(ClockWaitTest, FastForwardJumpsToAGroupWaitTimeOut) {
    clock().setFastForward(true);
    DispatchGroup group;
    group.enter();
    auto other = DispatchQueue::makeSerial("test.clockwait.leave");
    other->after(100, [&group] { group.leave(); });
    std::atomic<bool> done{false};
    std::atomic<bool> emptied{true};
    std::atomic<double> endedAt{-1};
    worker_->async([&] {
        emptied = group.wait(30);
        endedAt = elapsed();
        done = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, kBound));
    EXPECT_FALSE(emptied.load());
    EXPECT_DOUBLE_EQ(endedAt.load(), 30);
    // A second wait outlasts the leave.
    std::atomic<bool> second{false};
    done = false;
    worker_->async([&] {
        second = group.wait(100);
        endedAt = elapsed();
        done = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, kBound));
    EXPECT_TRUE(second.load());
    EXPECT_DOUBLE_EQ(endedAt.load(), 100);
}

TEST_F(ClockWaitTest, MainThreadWaitsRunTheLoopUntilTheirVirtualDeadline) {
    clock().setFastForward(true);
    DispatchSemaphore semaphore(0);
    EXPECT_FALSE(semaphore.wait(2));
    EXPECT_DOUBLE_EQ(elapsed(), 2);

    // Main-queue work still runs during the wait, and can signal it.
    DispatchQueue::main()->after(3, [&] { semaphore.signal(); });
    EXPECT_TRUE(semaphore.wait(60));
    EXPECT_DOUBLE_EQ(elapsed(), 5);

    DispatchGroup group;
    group.enter();
    worker_->after(20, [&group] { group.leave(); });
    EXPECT_FALSE(group.wait(10));
    EXPECT_DOUBLE_EQ(elapsed(), 15);
    EXPECT_TRUE(group.wait(50));
    EXPECT_DOUBLE_EQ(elapsed(), 25);
}

TEST_F(ClockWaitTest, ZeroTimeOutAnswersAtOnce) {
    DispatchSemaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0));
    DispatchGroup group;
    EXPECT_TRUE(group.wait(0));
    group.enter();
    EXPECT_FALSE(group.wait(0));
    group.leave();
    EXPECT_DOUBLE_EQ(elapsed(), 0);
}

}  // namespace
}  // namespace platform

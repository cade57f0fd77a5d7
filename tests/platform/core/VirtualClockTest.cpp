/*
 * Drives deadlines, timers and run loops on a clock that moves only when told to, so hours of
 * virtual time pass at once and fire times can be checked exactly. The fixture installs the
 * virtual clock and notes its time; a test then queues work, advances the clock and compares what
 * ran and when. Advancing stops at the deadlines on its way, runs main queue blocks and waits for
 * worker queues, so results can be read as soon as it returns. Other tests suspend a queue to make
 * a fire late, or turn on fast-forward, where the waiting itself moves the clock.
 */
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

// Limit for runUntil, in seconds that do not count on the virtual clock: a fast-forward run that
// jumps 3660 virtual seconds still finishes within it.
constexpr TimeInterval kBound = 10;

// Times are measured from the test's start, so they carry rounding from the subtraction.
void expectTimes(const std::vector<TimeInterval>& actual, const std::vector<TimeInterval>& expected,
                 const std::string& what = {}) {
    // The loop below indexes both vectors, so a length mismatch must end the helper here. It ends
    // only the helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " #" << i;
}

// Members are initialised in the order of declaration, so scope_ has to stay above start_:
// otherwise start_ would be read from the clock that was current before the scope, and elapsed()
// would not begin at 0.
class VirtualClockTest : public ::testing::Test {
protected:
    VirtualClock::Scope scope_;
    VirtualClock& clock() { return scope_.clock(); }
    TimeInterval elapsed() const { return Clock::current().monotonic() - start_; }

    const TimeInterval start_ = Clock::current().monotonic();
};

TEST_F(VirtualClockTest, TimeMovesOnlyWhenAdvanced) {
    EXPECT_TRUE(Clock::current().isVirtual());
    EXPECT_EQ(&Clock::current(), &clock());
    TimeInterval wall = Clock::current().now();
    EXPECT_DOUBLE_EQ(wall, 1.8e9);
    clock().advance(2.5);
    EXPECT_DOUBLE_EQ(Clock::current().monotonic(), start_ + 2.5);
    EXPECT_DOUBLE_EQ(Clock::current().now(), wall + 2.5);
    clock().advanceTo(start_ + 1);  // never backwards
    EXPECT_DOUBLE_EQ(elapsed(), 2.5);
}

// The count is taken inside the inner scope, while its deadline is pending, and again after the
// scope has ended, when the outer clock must be current and the queue of deadlines empty.
TEST_F(VirtualClockTest, ScopeRestoresThePreviousClockAndDropsItsDeadlines) {
    size_t before;
    {
        VirtualClock::Scope inner;
        EXPECT_EQ(&Clock::current(), &inner.clock());
        DispatchQueue::main()->after(5, [] { ADD_FAILURE() << "dropped deadline fired"; });
        EXPECT_EQ(DeadlineScheduler::shared().pendingCount(), 1u);
        before = DeadlineScheduler::shared().pendingCount();
    }
    EXPECT_EQ(before, 1u);
    EXPECT_EQ(&Clock::current(), &clock());
    EXPECT_EQ(DeadlineScheduler::shared().pendingCount(), 0u);
    // Goes past the 5 seconds of the dropped block, so a deadline that had outlived its scope
    // would run and fail the test.
    clock().advance(10);
}

// The deadlines are added as 2, 1, 3, so the nextDeadline checks show ordering by time and not by
// insertion. Cancelling the earliest must make 2 the next one.
TEST_F(VirtualClockTest, SchedulerKeepsDeadlinesInOrderAndCancels) {
    DeadlineScheduler& scheduler = DeadlineScheduler::shared();
    std::vector<int> fired;
    // The number is copied into the returned closure because it runs after note() has returned;
    // only the vector is held by reference.
    auto note = [&](int n) { return [&fired, n] { fired.push_back(n); }; };
    TimeInterval next = 0;
    EXPECT_FALSE(scheduler.nextDeadline(&next));
    scheduler.schedule(start_ + 2, DispatchQueue::main(), note(2));
    auto cancelled = scheduler.schedule(start_ + 1, DispatchQueue::main(), note(1));
    scheduler.schedule(start_ + 3, nullptr, note(3));  // null: the main queue
    ASSERT_TRUE(scheduler.nextDeadline(&next));
    EXPECT_DOUBLE_EQ(next, start_ + 1);
    EXPECT_TRUE(scheduler.cancel(cancelled));
    EXPECT_EQ(scheduler.pendingCount(), 2u);
    ASSERT_TRUE(scheduler.nextDeadline(&next));
    EXPECT_DOUBLE_EQ(next, start_ + 2);
    // Only the deadline at 2 is due by 2.5, hence the count of 1. Its block is merely placed on
    // the main queue, so nothing is recorded until the pump below.
    EXPECT_EQ(scheduler.fireDue(start_ + 2.5), 1u);  // hands over without moving time
    RunLoop::main().pump();
    EXPECT_EQ(fired, (std::vector<int>{2}));
    // fireDue left the clock at the start, so this reaches exactly 3, and a deadline equal to the
    // current time counts as due.
    clock().advance(3);
    EXPECT_EQ(fired, (std::vector<int>{2, 3}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(VirtualClockTest, AfterZeroIsHandedOverAtOnce) {
    bool ran = false;
    DispatchQueue::main()->after(0, [&] { ran = true; });
    RunLoop::main().pump();
    EXPECT_TRUE(ran);
    EXPECT_DOUBLE_EQ(elapsed(), 0);
}

TEST_F(VirtualClockTest, AfterFiresOnlyOnceTimeReachesItsDeadline) {
    struct Case {
        const char* name;
        std::shared_ptr<DispatchQueue> queue;
    };
    const Case cases[] = {{"main", DispatchQueue::main()},
                          {"serial", DispatchQueue::makeSerial("test.after")},
                          {"global", DispatchQueue::global()}};
    for (const auto& c : cases) {
        // Atomic because the serial and global queues run the block off the main thread.
        std::atomic<bool> fired{false};
        c.queue->after(5, [&] { fired = true; });
        clock().advance(4.999);
        EXPECT_FALSE(fired.load()) << c.name;
        clock().advance(0.001);
        // Read without any further waiting: advance() must return only after the worker's block
        // has run.
        EXPECT_TRUE(fired.load()) << c.name;
    }
}

// The blocks are queued out of order, with the zero delay last. The three at 2 seconds share a
// deadline, so only the order of scheduling can separate them.
TEST_F(VirtualClockTest, DeadlinesFireInTimeOrderAndEqualOnesInSchedulingOrder) {
    for (auto queue : {DispatchQueue::main(), DispatchQueue::makeSerial("test.order")}) {
        std::vector<std::string> order;  // written by one serial queue at a time
        auto record = [&](std::string name) { return [&, name] { order.push_back(name); }; };
        queue->after(3, record("3"));
        queue->after(1, record("1"));
        queue->after(2, record("2a"));
        queue->after(2, record("2b"));
        queue->after(2, record("2c"));
        queue->after(0, record("0"));
        clock().advance(5);
        EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2a", "2b", "2c", "3"})) << queue->label();
    }
}

// Each delay counts from the virtual time at which its callback runs: main at 1, worker at 2, main
// again at 3. Advancing must therefore stop at every deadline and look for new ones, since a
// single jump to 3 would push the chain beyond the interval.
TEST_F(VirtualClockTest, WorkScheduledByAFiredCallbackWithinTheIntervalFiresInTheSameAdvance) {
    auto worker = DispatchQueue::makeSerial("test.chain");
    std::vector<TimeInterval> firedAt;  // main thread only
    auto note = [&] { firedAt.push_back(elapsed()); };
    DispatchQueue::main()->after(1, [&] {
        note();
        // Hops through a worker queue, which advancing waits for as well.
        worker->after(1, [&] { DispatchQueue::main()->after(1, note); });
    });
    DispatchQueue::main()->after(2.5, note);
    clock().advance(3);
    expectTimes(firedAt, {1, 2.5, 3});
    clock().advance(10);
    EXPECT_EQ(firedAt.size(), 3u);
}

// Both blocks share the deadline, so one jump fires both. The second call finds nothing pending
// and returns false.
TEST_F(VirtualClockTest, AdvanceToNextDeadlineJumpsToIt) {
    int fired = 0;
    DispatchQueue::main()->after(42, [&] { ++fired; });
    DispatchQueue::main()->after(42, [&] { ++fired; });
    EXPECT_TRUE(clock().advanceToNextDeadline());
    EXPECT_EQ(fired, 2);
    EXPECT_DOUBLE_EQ(elapsed(), 42);
    EXPECT_FALSE(clock().advanceToNextDeadline());
}

TEST_F(VirtualClockTest, RepeatingTimerFiresOncePerIntervalWithoutDrift) {
    int fires = 0;
    bool onMain = true;
    bool offGrid = false;
    // With an interval of 1 the nth fire belongs at n seconds, so the fire count doubles as the
    // expected time. The results are folded into flags and checked once after the run.
    auto timer = Timer::scheduled(1, true, [&](Timer&) {
        ++fires;
        onMain = onMain && DispatchQueue::isMainThread();
        offGrid = offGrid || std::abs(elapsed() - fires) > 1e-9;
    });
    clock().advance(601);
    EXPECT_EQ(fires, 601);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(offGrid);
    EXPECT_DOUBLE_EQ(timer->fireDate(), start_ + 602);
    timer->invalidate();
}

// The plan is 1, 2, 3, 4, 5. The fire due at 1 is handled at 3.7, those at 2 and 3 are dropped,
// and the next comes at 4 and not at 4.7.
TEST_F(VirtualClockTest, LateRepeatingTimerKeepsItsPlanAndSkipsMissedFires) {
    std::vector<TimeInterval> firedAt;
    auto timer = Timer::scheduled(1, true, [&](Timer&) { firedAt.push_back(elapsed()); });
    // The main queue is held, so the first fire is handled late, at 3.7.
    DispatchQueue::main()->suspend();
    clock().advance(3.7);
    DispatchQueue::main()->resume();
    // Runs the held fire before time moves on; the next advance then covers 3.7 to 5.
    RunLoop::main().pump();
    clock().advance(1.3);
    expectTimes(firedAt, {3.7, 4, 5});
    timer->invalidate();
}

TEST_F(VirtualClockTest, TimerWithToleranceNeverFiresEarly) {
    for (TimeInterval tolerance : {0.0, 0.1, 0.5}) {
        int fires = 0;
        auto timer = Timer::scheduled(1, false, [&](Timer&) { ++fires; }, tolerance);
        EXPECT_DOUBLE_EQ(timer->tolerance(), tolerance);
        clock().advance(0.999);
        EXPECT_EQ(fires, 0) << tolerance;
        // Brings the total to 1 + tolerance, the latest moment at which the timer may fire; for
        // 0.5 that is 1.5 seconds.
        clock().advance(0.001 + tolerance);
        EXPECT_EQ(fires, 1) << tolerance;
        EXPECT_FALSE(timer->isValid()) << "a one-shot timer is invalid after firing";
    }
}

TEST_F(VirtualClockTest, InvalidateStopsATimer) {
    struct Case {
        const char* name;
        int invalidateAfterFires;  // 0: invalidated from outside after three fires
    };
    for (const Case& c : {Case{"from outside", 0}, Case{"from its handler", 2}}) {
        int fires = 0;
        auto timer = Timer::scheduled(1, true, [&](Timer& t) {
            // The count is at least 1 when compared, so the case with 0 never invalidates from
            // here.
            if (++fires == c.invalidateAfterFires) t.invalidate();
        });
        clock().advance(3);
        if (c.invalidateAfterFires == 0) timer->invalidate();
        int firesAtInvalidate = c.invalidateAfterFires ? c.invalidateAfterFires : 3;
        clock().advance(10);
        EXPECT_EQ(fires, firesAtInvalidate) << c.name;
        EXPECT_FALSE(timer->isValid()) << c.name;
    }
}

// The only strong pointer the test holds ends with the inner block, so the two fires prove that
// something else keeps the timer alive.
TEST_F(VirtualClockTest, TimerIsHeldByTheLoopUntilInvalidated) {
    int fires = 0;
    std::weak_ptr<Timer> weak;
    {
        auto timer = Timer::scheduled(1, true, [&](Timer&) { ++fires; });
        weak = timer;
    }
    clock().advance(2);
    EXPECT_EQ(fires, 2);
    ASSERT_FALSE(weak.expired());
    // The pointer from lock() is a temporary that dies with this statement, so the timer can be
    // gone on the next line only if invalidate() gave up the loop's hold.
    weak.lock()->invalidate();
    EXPECT_TRUE(weak.expired());
}

// The manual fire is recorded at 0. The new date gives a fire at 3, and the following one comes a
// full interval later, at 13, so the old date at 10 is no longer used. For the one-shot timer,
// fire() uses up its single fire and the date at 5 passes silently.
TEST_F(VirtualClockTest, FireAndSetFireDate) {
    std::vector<TimeInterval> firedAt;
    auto timer = Timer::scheduled(10, true, [&](Timer&) { firedAt.push_back(elapsed()); });
    timer->fire();  // a repeating timer keeps its plan
    EXPECT_TRUE(timer->isValid());
    timer->setFireDate(start_ + 3);
    clock().advance(13);
    expectTimes(firedAt, {0, 3, 13});
    timer->invalidate();

    int oneShotFires = 0;
    auto oneShot = Timer::scheduled(5, false, [&](Timer&) { ++oneShotFires; });
    oneShot->fire();
    EXPECT_FALSE(oneShot->isValid());
    clock().advance(10);
    EXPECT_EQ(oneShotFires, 1);
}

TEST_F(VirtualClockTest, SetFireDateSupersedesAFireAlreadyHandedOver) {
    struct Case {
        const char* name;
        // Counted from the start of the case, held in base, and not from start_: the first case
        // leaves the clock at 7, so the second begins there.
        TimeInterval newDateFromStart;
        std::vector<TimeInterval> expected;
    };
    const Case cases[] = {{"moved later", 6, {6}}, {"same date again: fires once", 1, {1}}};
    for (const Case& c : cases) {
        TimeInterval base = elapsed();
        std::vector<TimeInterval> firedAt;
        auto timer = Timer::scheduled(1, false, [&](Timer&) { firedAt.push_back(elapsed() - base); });
        DispatchQueue::main()->suspend();
        clock().advance(1);  // the fire waits in the held main queue
        timer->setFireDate(start_ + base + c.newDateFromStart);
        DispatchQueue::main()->resume();
        // The fire handed over before setFireDate is now stale and must be ignored. In the second
        // case the new date is already due, so exactly one of the two may be recorded, at 1.
        RunLoop::main().pump();
        clock().advance(6);
        expectTimes(firedAt, c.expected, c.name);
    }
}

TEST_F(VirtualClockTest, FastForwardJumpsWhenEverythingIsIdle) {
    clock().setFastForward(true);
    EXPECT_TRUE(clock().fastForward());
    auto worker = DispatchQueue::makeSerial("test.ff");
    std::atomic<bool> done{false};
    // The worker's delay begins when the main block runs, so two jumps are needed, to 3600 and
    // then to 3660.
    DispatchQueue::main()->after(3600, [&] { worker->after(60, [&] { done = true; }); });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, kBound));
    EXPECT_DOUBLE_EQ(elapsed(), 3660);
}

// A busy worker might still schedule something earlier, so time must stand still until it is done:
// the first wait for the deadline runs out with the clock at 0, and the jump to 10 follows the
// release.
TEST_F(VirtualClockTest, FastForwardWaitsWhileAWorkerIsBusy) {
    clock().setFastForward(true);
    auto worker = DispatchQueue::makeSerial("test.ff.busy");
    DispatchSemaphore release(0);
    std::atomic<bool> started{false};
    bool fired = false;
    worker->async([&] {
        started = true;
        release.wait();
    });
    DispatchQueue::main()->after(10, [&] { fired = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return started.load(); }, kBound));
    EXPECT_FALSE(RunLoop::main().runUntil([&] { return fired; }, 0.05));
    EXPECT_DOUBLE_EQ(elapsed(), 0);
    release.signal();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return fired; }, kBound));
    EXPECT_DOUBLE_EQ(elapsed(), 10);
}

// The main thread is blocked inside a block here, so the loop cannot do the jump between its
// turns. It has to happen within group.wait(), or the worker's leave() at 100 would never come.
TEST_F(VirtualClockTest, FastForwardAlsoJumpsForAMainBlockWaitingOnAGroup) {
    clock().setFastForward(true);
    auto worker = DispatchQueue::makeSerial("test.ff.nested");
    bool waited = false;
    bool done = false;
    DispatchQueue::main()->async([&] {
        DispatchGroup group;
        group.enter();
        worker->after(100, [&group] { group.leave(); });
        waited = group.wait();
        done = true;
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, kBound));
    EXPECT_TRUE(waited);
    EXPECT_DOUBLE_EQ(elapsed(), 100);
}

TEST_F(VirtualClockTest, WithoutFastForwardRunUntilDoesNotMoveTime) {
    bool fired = false;
    DispatchQueue::main()->after(1, [&] { fired = true; });
    EXPECT_FALSE(RunLoop::main().runUntil([&] { return fired; }, 0.05));
    EXPECT_DOUBLE_EQ(elapsed(), 0);
}

// The source is first resumed at 1, after its time of 0.5 has passed. That fire is not made up
// for, and the first one recorded is at 1.5.
TEST_F(VirtualClockTest, DispatchSourceTimerRepeatsOnItsPlan) {
    auto queue = DispatchQueue::makeSerial("test.source");
    std::vector<TimeInterval> firedAt;  // on `queue` only, read after advancing
    auto source = DispatchSourceTimer::make(queue);
    source->schedule(0.5, 1);
    source->setEventHandler([&] {
        EXPECT_TRUE(queue->isCurrent());
        firedAt.push_back(elapsed());
    });
    clock().advance(1);
    EXPECT_TRUE(firedAt.empty()) << "a new source is suspended";
    source->resume();
    clock().advance(2.5);
    expectTimes(firedAt, {1.5, 2.5, 3.5});
    // The fire at 4.5 is handled late, at 4.7, because the queue is held; the next one keeps
    // the plan.
    queue->suspend();
    clock().advance(1.2);
    queue->resume();
    // The queue is serial, so this empty block returns only after the held fire has been handled,
    // while the clock still reads 4.7.
    queue->sync([] {});
    clock().advance(0.8);
    expectTimes(firedAt, {1.5, 2.5, 3.5, 4.7, 5.5});
}

TEST_F(VirtualClockTest, DispatchSourceTimerSuspendCancelAndOneShot) {
    auto queue = DispatchQueue::makeSerial("test.source2");
    std::atomic<int> fires{0};
    std::atomic<int> cancels{0};
    auto source = DispatchSourceTimer::make(queue);
    source->setEventHandler([&] { ++fires; });
    source->setCancelHandler([&] { ++cancels; });
    source->schedule(1, 1);
    source->resume();
    clock().advance(2);
    EXPECT_EQ(fires.load(), 2);
    source->suspend();
    // Five planned fires, at 3 to 7, pass while the source is suspended; resuming adds one to the
    // count and not five.
    clock().advance(5);
    EXPECT_EQ(fires.load(), 2);
    source->resume();  // the missed fires are merged into one
    queue->sync([] {});
    EXPECT_EQ(fires.load(), 3);
    source->cancel();
    clock().advance(5);
    EXPECT_EQ(fires.load(), 3);
    EXPECT_EQ(cancels.load(), 1);
    EXPECT_TRUE(source->isCancelled());

    auto once = DispatchSourceTimer::make(queue);
    once->setEventHandler([&] { ++fires; });
    // An interval of 0 means no repeat. Both sources share the counter, so a total of 4 also shows
    // that the cancelled one stayed silent.
    once->schedule(1, 0);
    once->resume();
    clock().advance(10);
    EXPECT_EQ(fires.load(), 4);
}

}  // namespace
}  // namespace platform

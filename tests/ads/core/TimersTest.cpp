// GADTimer, GADScheduler and the main-run-loop timer on the virtual clock.

#include <gtest/gtest.h>

#include <atomic>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "ads/core/dispatch/GADMainRunLoopTimer.h"
#include "ads/core/dispatch/GADScheduler.h"
#include "ads/core/dispatch/GADTimer.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"

namespace {

// Lets the timer's queue and the main queue run what is queued so far.
void settle() {
    // Two rounds, because work crosses queues: the first drains the workers and then the blocks
    // they left on main, the second catches what those main blocks handed back to a worker.
    platform::DispatchQueue::waitForWorkersIdle(5);
    platform::RunLoop::main().pump();
    platform::DispatchQueue::waitForWorkersIdle(5);
    platform::RunLoop::main().pump();
}

// Only Advance reads seconds. firedAfter is a running total, not a change, so once the handler has
// run, every later step in the list has to say 1.
struct Step {
    enum Kind { Start, Pause, Resume, ForceExpire, Advance } kind;
    double seconds = 0;
    int firedAfter = 0;  // handler runs counted after the step
};

// Plays the steps against one ten-second timer and compares the total number of handler runs after
// each of them. The step index in the failure message starts at 0.
void run(const char* name, std::vector<Step> steps) {
    SCOPED_TRACE(name);
    // Declared before the timer, so the timer is made under the virtual clock and destroyed before
    // the clock's scope ends.
    platform::VirtualClock::Scope clock;
    // The handler holds its own reference to the counter, so a run still queued when this function
    // returns has valid memory to write to.
    auto fired = std::make_shared<std::atomic<int>>(0);
    auto timer = GADTimer::make(10, [fired] { ++*fired; });
    int index = 0;
    for (const Step& step : steps) {
        switch (step.kind) {
            case Step::Start: timer->start(); break;
            case Step::Pause: timer->pause(); break;
            case Step::Resume: timer->resume(); break;
            case Step::ForceExpire: timer->forceExpire(); break;
            case Step::Advance: clock->advance(step.seconds); break;
        }
        // Draining after every step makes its effect complete before the next one; otherwise an
        // advance could overtake a start or pause that is still queued.
        settle();
        EXPECT_EQ(fired->load(), step.firedAfter) << "after step " << index;
        ++index;
    }
}

}  // namespace

TEST(Timer, PauseResumeAndForceExpireOnTheVirtualClock) {
    using S = Step;
    run("runs once after its interval", {{S::Start}, {S::Advance, 9.9}, {S::Advance, 0.1, 1}, {S::Advance, 50, 1}});
    // Four of ten seconds pass before the pause, so six remain. The 100 paused seconds do not
    // count, and 5.9 + 0.1 uses up the six.
    run("a pause keeps the remaining time",
        {{S::Start}, {S::Advance, 4}, {S::Pause}, {S::Advance, 100}, {S::Resume}, {S::Advance, 5.9}, {S::Advance, 0.1, 1}});
    // Six seconds remain after the first pause. If the second pause subtracted time again, less
    // would be left and the timer would fire during the 5.9 step, where 0 is expected.
    run("two pauses subtract the elapsed time once",
        {{S::Start}, {S::Advance, 4}, {S::Pause}, {S::Advance, 3}, {S::Pause}, {S::Resume}, {S::Advance, 5.9},
         {S::Advance, 0.1, 1}});
    // 3 + 6.9 + 0.1 makes 10. A resume that began a new interval would still have about three
    // seconds to go at that point.
    run("resuming a running timer changes nothing",
        {{S::Start}, {S::Advance, 3}, {S::Resume}, {S::Advance, 6.9}, {S::Advance, 0.1, 1}, {S::Advance, 20, 1}});
    // The second start comes at 5, and the timer still fires at 10 rather than 15. The last 20
    // seconds show that no second countdown was left behind.
    run("starting twice keeps the first interval",
        {{S::Start}, {S::Advance, 5}, {S::Start}, {S::Advance, 5, 1}, {S::Advance, 20, 1}});
    // The 20 seconds run past the original due time of 10, so a countdown that survived the forced
    // run would raise the total to 2.
    run("force-expire fires at once and only once",
        {{S::Start}, {S::Advance, 1}, {S::ForceExpire, 0, 1}, {S::Advance, 20, 1}, {S::ForceExpire, 0, 1}});
    run("force-expire fires a paused timer", {{S::Start}, {S::Pause}, {S::ForceExpire, 0, 1}, {S::Resume, 0, 1}});
    // Start does not begin the countdown while the timer is paused: 30 seconds pass without a run,
    // and the full ten are still to come after the resume.
    run("a pause before start waits for resume",
        {{S::Pause}, {S::Start}, {S::Advance, 30}, {S::Resume}, {S::Advance, 9.9}, {S::Advance, 0.1, 1}});
}

// A negative duration is reported and runs out at once.
TEST(Timer, ANegativeIntervalIsReportedAndFiresAtOnce) {
    platform::VirtualClock::Scope clock;
    adstest::ErrorReports reports;
    auto fired = std::make_shared<std::atomic<int>>(0);
    auto timer = GADTimer::make(-2, [fired] { ++*fired; });
    timer->start();
    // The clock is not advanced, so the run can only come from the timer being due already when it
    // starts.
    settle();
    EXPECT_EQ(fired->load(), 1);
    EXPECT_EQ(reports.count("Interval must be non-negative. Interval -2.000000"), 1u);
}

TEST(Timer, AReleasedTimerNeverFires) {
    platform::VirtualClock::Scope clock;
    auto fired = std::make_shared<std::atomic<int>>(0);
    {
        auto timer = GADTimer::make(1, [fired] { ++*fired; });
        timer->start();
        // Settling inside the block lets the start take effect first, so what is released is a
        // running timer and not one whose start is still queued.
        settle();
    }
    clock->advance(5);
    settle();
    EXPECT_EQ(fired->load(), 0);
}

TEST(Timer, TheHandlerRunsOnTheMainQueue) {
    platform::VirtualClock::Scope clock;
    // Covers both ways to fire, by running out and by force, since each could reach the handler
    // from a different thread.
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced" : "expired");
        auto runs = std::make_shared<std::atomic<int>>(0);
        auto onMain = std::make_shared<std::atomic<bool>>(false);
        auto timer = GADTimer::make(1, [runs, onMain] {
            *onMain = platform::DispatchQueue::isMainThread();
            ++*runs;
        });
        timer->start();
        if (forced) {
            timer->forceExpire();
        } else {
            clock->advance(1);
        }
        settle();
        ASSERT_EQ(runs->load(), 1);
        EXPECT_TRUE(onMain->load());
    }
}

TEST(Scheduler, RunsItsBlockOnItsQueue) {
    platform::VirtualClock::Scope clock;
    auto queue = platform::DispatchQueue::makeSerial("scheduler-block-queue");
    auto labels = std::make_shared<std::vector<std::string>>();
    auto scheduler = GADScheduler::make(1, queue, [labels] {
        platform::DispatchQueue* current = platform::DispatchQueue::current();
        // A block running outside any queue records "none" instead of dereferencing a null
        // pointer, and the comparison at the end then fails with a readable value.
        labels->push_back(current ? current->label() : std::string("none"));
    });
    scheduler->start();
    // One period of 1 plus its tolerance of 0.1 is the latest the first run may come, and the
    // second is not due before 2, so exactly one label is expected.
    clock->advance(1.1);
    settle();
    scheduler->stop();
    EXPECT_EQ(*labels, (std::vector<std::string>{"scheduler-block-queue"}));
}

TEST(Scheduler, FiresOnePeriodAfterStartWithATenthOfItAsTolerance) {
    platform::VirtualClock::Scope clock;
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto queue = platform::DispatchQueue::makeSerial("scheduler-test");
    auto scheduler = GADScheduler::make(60, queue, [runs] { ++*runs; });
    scheduler->start();
    scheduler->start();
    EXPECT_DOUBLE_EQ(scheduler->tolerance(), 6);
    clock->advance(59.9);
    settle();
    EXPECT_EQ(runs->load(), 0) << "no run at start";
    // The clock now stands at 66.1, just beyond 60 + 6, the latest moment the first run may come.
    clock->advance(6.2);  // one period, within its tolerance
    settle();
    EXPECT_EQ(runs->load(), 1) << "starting twice made one timer";
    // 126.1 is past the second run's latest moment, 120 + 6, and well short of the third.
    clock->advance(60);
    settle();
    EXPECT_EQ(runs->load(), 2);
    scheduler->stop();
    // Ten periods without a run show that stop cancels the repetition and not just the next run.
    clock->advance(600);
    settle();
    EXPECT_EQ(runs->load(), 2);
    scheduler->start();
    // Time before the stop must not count towards the new period: 59 seconds after the restart is
    // still too early, and 59 + 7.1 = 66.1 is past 60 + 6.
    clock->advance(59);
    settle();
    EXPECT_EQ(runs->load(), 2) << "a restart waits a full period";
    clock->advance(7.1);
    settle();
    EXPECT_EQ(runs->load(), 3);
}

// Each scheduler has one bad argument and two good ones, so each refusal has a single cause. make
// still returns an object; the refusal shows after start, when isStarted stays false.
TEST(Scheduler, RefusesANegativeIntervalAndMissingParts) {
    auto queue = platform::DispatchQueue::makeSerial("scheduler-test");
    auto negative = GADScheduler::make(-1, queue, [] {});
    negative->start();
    EXPECT_FALSE(negative->isStarted());
    auto noQueue = GADScheduler::make(1, nullptr, [] {});
    noQueue->start();
    EXPECT_FALSE(noQueue->isStarted());
    auto noBlock = GADScheduler::make(1, queue, nullptr);
    noBlock->start();
    EXPECT_FALSE(noBlock->isStarted());
}

// A zero interval (a server setting) passes the start conditions but must not spin the loop.
TEST(Scheduler, AZeroIntervalRunsAtTheMinimumPeriod) {
    platform::VirtualClock::Scope clock;
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto queue = platform::DispatchQueue::makeSerial("scheduler-test");
    auto scheduler = GADScheduler::make(0, queue, [runs] { ++*runs; });
    scheduler->start();
    ASSERT_TRUE(scheduler->isStarted());
    clock->advance(1);
    settle();
    // The lower bound shows that the block keeps repeating, with room for late runs. The upper
    // bound is the number of minimum periods in one second, plus one for a run on the boundary.
    EXPECT_GE(runs->load(), 50);
    EXPECT_LE(runs->load(), static_cast<int>(1 / kGADMinimumRepeatingInterval) + 1);
    scheduler->stop();
}

TEST(MainRunLoopTimer, KeepsItsIntervalAndTolerance) {
    platform::VirtualClock::Scope clock;
    // A plain int captured by reference is enough here, because the timer fires on the main run
    // loop, which settle pumps from this same function.
    int fired = 0;
    auto timer = GADMainRunLoopTimer(false, [&](platform::Timer&) { ++fired; }, 2, 0.5);
    EXPECT_DOUBLE_EQ(timer->interval(), 2);
    EXPECT_DOUBLE_EQ(timer->tolerance(), 0.5);
    clock->advance(2);
    settle();
    EXPECT_EQ(fired, 1);
    // An interval of zero is raised to the minimum, and interval() returns the raised value, not
    // the one passed in.
    auto clamped = GADMainRunLoopTimer(true, [](platform::Timer&) {}, 0, 0);
    EXPECT_DOUBLE_EQ(clamped->interval(), kGADMinimumRepeatingInterval);
    clamped->invalidate();
}

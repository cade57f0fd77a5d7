// GADOperation, the dispatch-time and elapsed-time helpers, and deallocation handlers, on the
// virtual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "AdsTestEnvironment.h"
#include "ErrorReports.h"
#include "ads/core/dispatch/GADAsyncOperation.h"
#include "ads/core/dispatch/GADClockHelpers.h"
#include "ads/core/dispatch/GADDeallocationMonitor.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/dispatch/GADOperation.h"
#include "ads/core/errors/GADErrors.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"

namespace {

// What a completion block delivered. It is written on a queue's thread and read by the test, so
// every field is used under the lock. The count shows a second completion, which the result alone
// could hide.
struct Completion {
    std::mutex lock;
    int calls = 0;
    std::any result;
    std::optional<platform::Error> error;
    // Starts as true, so that a completion that never ran cannot pass a check for having run off
    // the main thread.
    bool onMainThread = true;
};

GADOperation::CompletionBlock recordInto(const std::shared_ptr<Completion>& completion) {
    // The block shares ownership of the record, so a completion that comes after the test body has
    // ended still has somewhere to write.
    return [completion](std::any result, std::optional<platform::Error> error) {
        std::lock_guard<std::mutex> lock(completion->lock);
        ++completion->calls;
        completion->result = std::move(result);
        completion->error = std::move(error);
        completion->onMainThread = platform::DispatchQueue::isMainThread();
    };
}

// Takes the lock itself, so it must not be called by a thread that already holds it: std::mutex is
// not recursive. The tests therefore poll with it first and lock the record afterwards.
int callsOf(const std::shared_ptr<Completion>& completion) {
    std::lock_guard<std::mutex> lock(completion->lock);
    return completion->calls;
}

}  // namespace

// The work only stores its finish block and leaves it uncalled, so nothing but the time-out can
// complete the operation.
TEST(Operation, TimesOutAfterItsTimeoutWithInternalError17) {
    platform::VirtualClock::Scope clock;
    auto completion = std::make_shared<Completion>();
    GADOperation::Finish late;
    auto operation = GADOperation::make("com.zivire.vorov.n.render-ad", 2.5,
                                        [&late](GADOperation::Finish finish) { late = finish; }, recordInto(completion));
    operation->start();
    // 2.4 seconds stop just short of the 2.5 second limit, and the 0.1 added below reaches it.
    clock->advance(2.4);
    // A completion arrives on a global queue, so an early one could still be on its way. The
    // workers have to be idle before a count of zero proves anything.
    platform::DispatchQueue::waitForWorkersIdle(5);
    EXPECT_EQ(callsOf(completion), 0) << "not before its time-out";
    clock->advance(0.1);
    ASSERT_TRUE(adstest::waitUntil([&] { return callsOf(completion) == 1; }));
    {
        // The inner block gives the lock back before the late finish: callsOf below takes the same
        // mutex on this thread and would otherwise hang.
        std::lock_guard<std::mutex> lock(completion->lock);
        ASSERT_TRUE(completion->error.has_value());
        EXPECT_EQ(completion->error->domain(), kGADInternalErrorDomain);
        EXPECT_EQ(completion->error->code(), 17);
        EXPECT_EQ(completion->error->localizedDescription(),
                  "Operation timed out. Name: com.zivire.vorov.n.render-ad, timeout: 2.5 seconds.");
        EXPECT_FALSE(completion->onMainThread) << "completions run on a global queue";
    }
    // A finish after the time-out has to be dropped: the count stays at 1 and the operation keeps
    // its time-out error.
    late(std::string("too late"), std::nullopt);
    platform::DispatchQueue::waitForWorkersIdle(5);
    EXPECT_EQ(callsOf(completion), 1);
    EXPECT_EQ(operation->error()->code(), 17);
}

// The work finishes twice before it returns, the second time with another text and an error, so
// either field would show if the second call won.
TEST(Operation, FinishesOnceWithTheFirstResult) {
    platform::VirtualClock::Scope clock;
    auto completion = std::make_shared<Completion>();
    int runs = 0;
    auto operation = GADOperation::make("twice", 1.0,
                                        [&runs](GADOperation::Finish finish) {
                                            ++runs;
                                            finish(std::string("first"), std::nullopt);
                                            finish(std::string("second"), GADInternalErrorWithCode(3));
                                        },
                                        recordInto(completion));
    operation->start();
    operation->start();
    ASSERT_TRUE(adstest::waitUntil([&] { return callsOf(completion) == 1; }));
    // Five seconds go well past the 1.0 second limit. A time-out still armed after the finish
    // would show as a second call or as an error.
    clock->advance(5);
    platform::DispatchQueue::waitForWorkersIdle(5);
    // Held to the end of the test, which is why the count is read directly here and not through
    // callsOf.
    std::lock_guard<std::mutex> lock(completion->lock);
    EXPECT_EQ(completion->calls, 1);
    EXPECT_EQ(runs, 1) << "a second start does nothing";
    EXPECT_EQ(std::any_cast<std::string>(completion->result), "first");
    EXPECT_FALSE(completion->error.has_value()) << "the time-out lost the race";
    EXPECT_FALSE(completion->onMainThread) << "a work that finishes at once still completes on a global queue";
}

// The work itself moves the clock on by 1 second. Counted from the start, the limit would fall at
// 2.5 and have passed once the clock shows 1 + 2.4 = 3.4. Counted from the end of the work it
// falls at 3.5, which only the last 0.1 reaches.
TEST(Operation, TheTimeOutCountsFromTheEndOfTheWork) {
    platform::VirtualClock::Scope clock;
    auto completion = std::make_shared<Completion>();
    auto operation = GADOperation::make("slow-start", 2.5,
                                        [&clock](GADOperation::Finish) { clock->advance(1); }, recordInto(completion));
    operation->start();
    clock->advance(2.4);
    platform::DispatchQueue::waitForWorkersIdle(5);
    EXPECT_EQ(callsOf(completion), 0) << "the second the work took does not count";
    clock->advance(0.1);
    ASSERT_TRUE(adstest::waitUntil([&] { return callsOf(completion) == 1; }));
    std::lock_guard<std::mutex> lock(completion->lock);
    ASSERT_TRUE(completion->error.has_value());
    EXPECT_EQ(completion->error->code(), 17);
}

// Without a limit the operation stays open until the work calls finish, however far the clock
// moves, and then completes as usual with the result and no error.
TEST(Operation, ZeroOrNegativeTimeoutWaitsForTheWorkForEver) {
    for (double timeout : {0.0, -1.0}) {
        SCOPED_TRACE(timeout);
        platform::VirtualClock::Scope clock;
        auto completion = std::make_shared<Completion>();
        GADOperation::Finish finishLater;
        auto operation = GADOperation::make("patient", timeout,
                                            [&](GADOperation::Finish finish) { finishLater = finish; },
                                            recordInto(completion));
        operation->start();
        clock->advance(100000);
        platform::DispatchQueue::waitForWorkersIdle(5);
        EXPECT_EQ(callsOf(completion), 0);
        finishLater(42, std::nullopt);
        ASSERT_TRUE(adstest::waitUntil([&] { return callsOf(completion) == 1; }));
        std::lock_guard<std::mutex> lock(completion->lock);
        // The result travels in a std::any, so the cast must name the exact type that was passed
        // in: the literal 42 is an int.
        EXPECT_EQ(std::any_cast<int>(completion->result), 42);
        EXPECT_FALSE(completion->error.has_value());
    }
}

TEST(DispatchHelpers, NegativeIntervalsAreNowAndReported) {
    platform::VirtualClock::Scope clock;
    // Has to exist before the calls whose error reports it counts.
    adstest::ErrorReports reports;
    // "Now" is given as the time 0, not as the clock's reading less one second. A valid interval
    // is added to the reading, as the 2 below shows.
    EXPECT_EQ(GADDispatchTimeFromInterval(-1).monotonic, 0);
    EXPECT_EQ(reports.count("Interval must be non-negative. Interval -1.000000"), 1u);
    EXPECT_DOUBLE_EQ(GADDispatchTimeFromInterval(2).monotonic, clock->monotonic() + 2);
    std::atomic<bool> ran{false};
    GADDispatchAfter(GADDispatchTimeFromInterval(-1), platform::DispatchQueue::main(), [&] { ran = true; });
    EXPECT_TRUE(adstest::waitUntil([&] { return ran.load(); })) << "a time that has already come runs at once";
}

TEST(DispatchHelpers, IntervalsThatAreNoFiniteNumberNeverRun) {
    struct Case {
        double seconds;
        const char* report;
    };
    // Minus infinity is treated as not finite rather than as negative: it gets the "must be
    // finite" report and, like the other two, a time of plus infinity, where -1 would give 0.
    for (const Case& c : {Case{std::nan(""), "Interval must be finite. Interval nan"},
                          Case{INFINITY, "Interval must be finite. Interval inf"},
                          Case{-INFINITY, "Interval must be finite. Interval -inf"}}) {
        platform::VirtualClock::Scope clock;
        adstest::ErrorReports reports;
        const GADDispatchTime when = GADDispatchTimeFromInterval(c.seconds);
        EXPECT_TRUE(std::isinf(when.monotonic) && when.monotonic > 0) << c.report;
        EXPECT_EQ(reports.count(c.report), 1u);
        // Compared again after the call, since a refused time must not leave an entry waiting in
        // the scheduler.
        const size_t pending = platform::DeadlineScheduler::shared().pendingCount();
        bool ran = false;
        GADDispatchAfter(when, platform::DispatchQueue::main(), [&] { ran = true; });
        EXPECT_EQ(reports.count("Dispatch time must be finite. Time inf"), 1u) << c.report;
        EXPECT_EQ(platform::DeadlineScheduler::shared().pendingCount(), pending) << c.report;
        clock->advance(1e9);
        // Pumps until the main run loop has nothing left, so a block queued by mistake would have
        // run before the check.
        while (platform::RunLoop::main().pump()) {
        }
        EXPECT_FALSE(ran) << c.report;
    }
    // A time that is itself no number is refused as well, not run at once.
    adstest::ErrorReports reports;
    bool ran = false;
    // Every ordered comparison with NaN is false, so a plain test for "later than now" would not
    // hold this block back. The time needs a check of its own.
    GADDispatchAfter(GADDispatchTime{std::nan("")}, platform::DispatchQueue::main(), [&] { ran = true; });
    EXPECT_EQ(reports.count("Dispatch time must be finite. Time nan"), 1u);
    while (platform::RunLoop::main().pump()) {
    }
    EXPECT_FALSE(ran);
}

TEST(DispatchHelpers, ElapsedMilliseconds) {
    struct Case {
        int64_t start, end, expected;
    };
    // A start of 0 gives 0 and not 500, and an end before the start gives 0 and not a negative
    // number: 700 to 500 is 0, while 100 to 500 is 400.
    for (const Case& c : {Case{0, 500, 0}, Case{700, 500, 0}, Case{100, 500, 400}, Case{1, 1, 0}, Case{500, 0, 0}}) {
        EXPECT_EQ(GADElapsedMilliseconds(c.start, c.end), c.expected) << c.start << " " << c.end;
    }
    platform::VirtualClock::Scope clock;
    int64_t before = GADMillisecondsSinceBoot();
    clock->advance(1.5);
    EXPECT_EQ(GADMillisecondsSinceBoot() - before, 1500);
}

TEST(DispatchHelpers, RunOnMainThreadIsInlineOnTheMainThread) {
    bool ran = false;
    GADRunOnMainThread([&] { ran = true; });
    // Nothing is waited for or pumped in between, so the block must have run inside the call.
    EXPECT_TRUE(ran);
    std::atomic<bool> fromWorker{false};
    std::atomic<bool> onMain{false};
    platform::DispatchQueue::global()->async([&] {
        GADRunOnMainThread([&] {
            onMain = platform::DispatchQueue::isMainThread();
            // Set last, because the test waits on this flag and then reads onMain. The other order
            // could let it read onMain too early.
            fromWorker = true;
        });
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return fromWorker.load(); }));
    EXPECT_TRUE(onMain.load());
}

// The two queues differ in both kind and class, so a helper that ignored either argument would
// fail on one of them.
TEST(DispatchHelpers, QueuesHaveTheirLabelAndClass) {
    auto serial = GADCreateDispatchQueue("com.zivire.vorov.n.test", GADQueueAttribute::Serial, GADQualityOfService::Utility);
    EXPECT_EQ(serial->label(), "com.zivire.vorov.n.test");
    EXPECT_EQ(serial->qos(), platform::QoS::Utility);
    EXPECT_EQ(serial->kind(), platform::DispatchQueue::Kind::Serial);
    auto concurrent = GADCreateDispatchQueue("com.zivire.vorov.n.internal-native-ad", GADQueueAttribute::Concurrent,
                                             GADQualityOfService::Default);
    EXPECT_EQ(concurrent->kind(), platform::DispatchQueue::Kind::Concurrent);
    EXPECT_EQ(concurrent->qos(), platform::QoS::Default);
}

namespace {
class Watched : public platform::Object {};
}  // namespace

TEST(DeallocationHandlers, RunInOrderOfAdditionWhenTheObjectGoes) {
    // The handlers share ownership of the list and its mutex, because they may run on another
    // thread after the object and its block are gone.
    auto order = std::make_shared<std::vector<int>>();
    auto mutex = std::make_shared<std::mutex>();
    auto add = [&](int n) {
        return [order, mutex, n] {
            std::lock_guard<std::mutex> lock(*mutex);
            order->push_back(n);
        };
    };
    {
        auto object = std::make_shared<Watched>();
        GADAddDeallocationHandler(*object, add(1));
        // An empty handler is accepted and skipped: it neither runs nor upsets the order of the
        // handlers around it.
        GADAddDeallocationHandler(*object, nullptr);
        GADAddDeallocationHandler(*object, add(2));
        GADAddDeallocationHandler(*object, add(3));
        // Every handler joins the object's one monitor: none runs while the object lives.
        platform::DispatchQueue::waitForWorkersIdle(5);
        // Declared after the object, so it is destroyed first. The mutex is therefore free when
        // the object goes and its handlers want to take it.
        std::lock_guard<std::mutex> lock(*mutex);
        EXPECT_TRUE(order->empty());
    }
    ASSERT_TRUE(adstest::waitUntil([&] {
        std::lock_guard<std::mutex> lock(*mutex);
        return order->size() == 3;
    }));
    // Three entries are enough to end the wait above. This one gives a surplus run time to show up
    // in the list.
    platform::DispatchQueue::waitForWorkersIdle(5);
    std::lock_guard<std::mutex> lock(*mutex);
    EXPECT_EQ(*order, (std::vector<int>{1, 2, 3}));
}

// The task returns at once and only hands out its completion, so the operation has to stay
// executing, and hold back its dependant, after the task's own code has ended.
TEST(AsyncOperation, FinishesOnlyWhenTheTaskCallsItsCompletion) {
    auto queue = platform::OperationQueue::make("async-operations");
    GADAsyncOperation::Completion complete;
    std::mutex lock;
    auto first = GADAsyncOperation::make([&](GADAsyncOperation::Completion completion) {
        std::lock_guard<std::mutex> guard(lock);
        complete = completion;
    });
    std::atomic<bool> dependantRan{false};
    auto dependant = platform::BlockOperation::make([&] { dependantRan = true; });
    // Added before either operation is in the queue. Later, the dependant might already have
    // started.
    dependant->addDependency(first);
    queue->addOperation(first);
    queue->addOperation(dependant);
    ASSERT_TRUE(adstest::waitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return complete != nullptr;
    }));
    EXPECT_TRUE(first->isExecuting());
    EXPECT_FALSE(first->isFinished());
    EXPECT_FALSE(dependantRan.load());
    complete();
    // A second call must do no harm.
    complete();
    // The dependant can start only once the first operation has finished, so its run makes the
    // state checks below free of a race.
    ASSERT_TRUE(adstest::waitUntil([&] { return dependantRan.load(); }));
    EXPECT_TRUE(first->isFinished());
    EXPECT_FALSE(first->isExecuting());
}

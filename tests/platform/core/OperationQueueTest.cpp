/*
 * Checks how operations are ordered, limited, cancelled and finished. An operation waits for its
 * dependencies, executes and finishes, and the tests watch that path through flags set by the
 * work, a Journal of the run order, and semaphores that hold an operation at a known point. Work
 * blocks capture test locals by reference, so a test waits for its queue before those locals go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

constexpr TimeInterval kBound = 10;

// Records the order in which operations ran.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> entries;
    // Returns work that appends the entry when it runs, not now. The closure copies the text but
    // holds only a pointer to this Journal, which must outlive the operations.
    std::function<void()> note(std::string entry) {
        return [this, entry] {
            std::lock_guard<std::mutex> lock(mutex);
            entries.push_back(entry);
        };
    }
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> lock(mutex);
        return entries;
    }
};

// Added as c, b, a while the chain demands a, b, c, so running them in order of arrival would
// fail.
TEST(OperationQueueTest, DependenciesRunFirstWhateverTheOrderAdded) {
    auto queue = OperationQueue::make("test.deps");
    Journal journal;
    auto a = BlockOperation::make(journal.note("a"));
    auto b = BlockOperation::make(journal.note("b"));
    auto c = BlockOperation::make(journal.note("c"));
    c->addDependency(b);
    b->addDependency(a);
    EXPECT_FALSE(c->isReady());
    // Only direct dependencies are listed: c names b, not the a behind it.
    EXPECT_EQ(c->dependencies().size(), 1u);
    queue->addOperation(c);
    queue->addOperation(b);
    queue->addOperation(a);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.get(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(queue->operationCount(), 0u);
    for (auto& op : {a, b, c}) {
        EXPECT_TRUE(op->isFinished());
        EXPECT_FALSE(op->isExecuting());
    }
}

TEST(OperationQueueTest, DependencyOnAnotherQueuesOperation) {
    auto first = OperationQueue::make("test.first");
    auto second = OperationQueue::make("test.second");
    Journal journal;
    // Keeps `a` from finishing before `b` has been added; otherwise `b` could find its dependency
    // already met and never wait across queues.
    auto gate = std::make_shared<DispatchSemaphore>(0);
    auto a = BlockOperation::make([&journal, gate] {
        gate->wait(kBound);
        journal.note("a")();
    });
    auto b = BlockOperation::make(journal.note("b"));
    b->addDependency(a);
    first->addOperation(a);
    second->addOperation(b);
    gate->signal();
    second->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(journal.get(), (std::vector<std::string>{"a", "b"}));
}

// Cancelling lifts the wait for dependencies: blocker never runs, yet op must finish and call its
// completion block with its work left out, or the wait for the queue would not end.
TEST(OperationQueueTest, CancelledOperationSkipsItsWorkButStillFinishes) {
    struct Case {
        const char* name;
        bool cancelBeforeAdding;
    };
    for (const Case& c : {Case{"before adding", true}, Case{"while waiting for a dependency", false}}) {
        auto queue = OperationQueue::make("test.cancel");
        std::atomic<bool> ran{false};
        std::atomic<bool> completed{false};
        auto blocker = BlockOperation::make([] {});
        auto op = BlockOperation::make([&] { ran = true; });
        op->setCompletionBlock([&] { completed = true; });
        op->addDependency(blocker);  // never added to a queue: op waits until cancelled
        if (c.cancelBeforeAdding) op->cancel();
        queue->addOperation(op);
        if (!c.cancelBeforeAdding) {
            // Only op counts; being a dependency does not put blocker in the queue.
            EXPECT_EQ(queue->operationCount(), 1u) << c.name;
            op->cancel();
        }
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_FALSE(ran.load()) << c.name;
        EXPECT_TRUE(completed.load()) << c.name;
        EXPECT_TRUE(op->isCancelled()) << c.name;
        EXPECT_TRUE(op->isFinished()) << c.name;
    }
}

TEST(OperationQueueTest, CancelAllOperations) {
    auto queue = OperationQueue::make("test.cancelAll");
    // Suspended first, so none of the five can start before the cancel reaches it.
    queue->setSuspended(true);
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i) queue->addOperation([&] { ++ran; });
    EXPECT_EQ(queue->operationCount(), 5u);
    queue->cancelAllOperations();
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 0);
}

// Six operations compete for `limit` slots. Each one that starts signals and then stays put, so
// with a limit of 2, two waits succeed and a third finds nothing.
TEST(OperationQueueTest, MaxConcurrentOperationCountIsRespected) {
    for (long limit : {1L, 2L, 3L}) {
        auto queue = OperationQueue::make("test.max");
        queue->setMaxConcurrentOperationCount(limit);
        EXPECT_EQ(queue->maxConcurrentOperationCount(), limit);
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        DispatchSemaphore started(0);
        DispatchSemaphore release(0);
        constexpr int kOps = 6;
        for (int i = 0; i < kOps; ++i) {
            queue->addOperation([&] {
                int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                started.signal();
                release.wait(kBound);
                --running;
            });
        }
        for (long i = 0; i < limit; ++i) ASSERT_TRUE(started.wait(kBound)) << limit;
        // A zero timeout only polls: the slots are full and nobody has been released, so no
        // further signal may be there.
        EXPECT_FALSE(started.wait(0)) << "more than " << limit << " started";
        // Six signals cover the operations held now and those that start later in the freed slots.
        for (int i = 0; i < kOps; ++i) release.signal();
        queue->waitUntilAllOperationsAreFinished();
        // Equality checks both sides: the limit is never exceeded, and it is fully used.
        EXPECT_EQ(most.load(), limit);
    }
}

TEST(OperationQueueTest, DefaultLimitRunsOperationsTogether) {
    auto queue = OperationQueue::make("test.wide");
    EXPECT_EQ(queue->maxConcurrentOperationCount(), OperationQueue::kDefaultMaxConcurrentOperationCount);
    constexpr int kOps = 3;
    DispatchSemaphore started(0);
    DispatchSemaphore release(0);
    // None is released until all three have signalled, so they must be running at the same time.
    for (int i = 0; i < kOps; ++i) {
        queue->addOperation([&] {
            started.signal();
            release.wait(kBound);
        });
    }
    for (int i = 0; i < kOps; ++i) EXPECT_TRUE(started.wait(kBound));
    for (int i = 0; i < kOps; ++i) release.signal();
    queue->waitUntilAllOperationsAreFinished();
}

TEST(OperationQueueTest, SuspendedQueueStartsNothing) {
    auto queue = OperationQueue::make("test.suspended");
    queue->setSuspended(true);
    EXPECT_TRUE(queue->isSuspended());
    std::atomic<bool> ran{false};
    queue->addOperation([&] { ran = true; });
    // Gives an operation that wrongly started time to finish, so that the check of `ran` means
    // something.
    EXPECT_TRUE(DispatchQueue::waitForWorkersIdle(kBound));
    EXPECT_FALSE(ran.load());
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(ran.load());
}

TEST(OperationQueueTest, UnderlyingQueueAndMainQueue) {
    auto serial = DispatchQueue::makeSerial("test.underlying");
    auto queue = OperationQueue::make("test.onSerial");
    queue->setUnderlyingQueue(serial);
    EXPECT_EQ(queue->underlyingQueue(), serial);
    EXPECT_EQ(queue->name(), "test.onSerial");
    std::atomic<DispatchQueue*> ranOn{nullptr};
    queue->addOperation([&] { ranOn = DispatchQueue::current(); });
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ranOn.load(), serial.get());

    auto utility = OperationQueue::make("test.utility");
    utility->setQualityOfService(QoS::Utility);
    // With no underlying queue set, the quality of service picks the global queue that runs the
    // operations.
    EXPECT_EQ(utility->underlyingQueue(), nullptr);
    utility->addOperation([&] { ranOn = DispatchQueue::current(); });
    utility->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ranOn.load(), DispatchQueue::global(QoS::Utility).get());

    auto& main = OperationQueue::mainQueue();
    EXPECT_EQ(main->maxConcurrentOperationCount(), 1);
    EXPECT_EQ(main->underlyingQueue(), DispatchQueue::main());
    bool onMain = false;
    main->addOperation([&] { onMain = DispatchQueue::isMainThread(); });
    // The waiting thread is the one that must run the operation, so this wait has to run
    // main-queue work itself and not just block.
    main->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(onMain);
}

// Finishes itself later, from another queue.
class DeferredOperation : public Operation {
public:
    explicit DeferredOperation(std::shared_ptr<DispatchSemaphore> gate) : gate_(std::move(gate)) {}
    // The return of main() does not end the operation; the later call to finish() does.
    bool isAsynchronous() const override { return true; }
    void main() override {
        // The block outlives main(), so it takes a strong reference that keeps the operation and
        // its gate alive through finish(). This needs the object to be owned by a shared_ptr.
        auto self = std::static_pointer_cast<DeferredOperation>(shared_from_this());
        DispatchQueue::global()->async([self] {
            self->gate_->wait(kBound);
            self->finish();
        });
    }

private:
    std::shared_ptr<DispatchSemaphore> gate_;
};

// With a limit of 1, the second operation can start only when the first has finished; main()
// returning early must not free the slot.
TEST(OperationQueueTest, AsynchronousOperationFinishesItself) {
    auto queue = OperationQueue::make("test.async");
    queue->setMaxConcurrentOperationCount(1);
    auto gate = std::make_shared<DispatchSemaphore>(0);
    auto op = std::make_shared<DeferredOperation>(gate);
    std::atomic<bool> nextRan{false};
    queue->addOperation(op);
    queue->addOperation([&] { nextRan = true; });
    // Polled because the start happens on another thread. The closed gate then holds the operation
    // in this state for the checks that follow.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return op->isExecuting(); }, kBound));
    EXPECT_FALSE(op->isFinished());
    EXPECT_FALSE(nextRan.load()) << "the limit counts the operation until it finishes";
    EXPECT_EQ(queue->operationCount(), 2u);
    gate->signal();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(op->isFinished());
    EXPECT_TRUE(nextRan.load());
}

// `never` is not in any queue, so op can finish only if removing the dependency is itself enough
// to get it started.
TEST(OperationQueueTest, WaitUntilFinishedAndRemovedDependency) {
    auto queue = OperationQueue::make("test.wait");
    auto never = BlockOperation::make([] {});
    auto op = BlockOperation::make([] {});
    op->addDependency(never);
    queue->addOperation(op);
    EXPECT_FALSE(op->isReady());
    op->removeDependency(never);  // no longer waits
    op->waitUntilFinished();
    EXPECT_TRUE(op->isFinished());
}

using OperationQueueDeathTest = ::testing::Test;

// The queue is suspended so that op is still waiting in it, not finished, when the second add
// comes.
TEST(OperationQueueDeathTest, AddingAnOperationTwiceAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto queue = OperationQueue::make();
            queue->setSuspended(true);
            auto op = BlockOperation::make([] {});
            queue->addOperation(op);
            queue->addOperation(op);
        },
        "already in a queue");
}

}  // namespace
}  // namespace platform

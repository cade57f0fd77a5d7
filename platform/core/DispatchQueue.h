#pragma once
// Dispatch queues in the manner of the phone's libdispatch, on one shared worker pool.
//
// Ordering contract:
//  - A serial queue runs its blocks one at a time, in submission order (async and sync blocks
//    interleave in the order they were submitted). Blocks of different queues run concurrently.
//  - The main queue is a serial queue drained by the main run loop (RunLoop::main()), on the
//    main thread only, in submission order.
//  - A global queue is concurrent: its blocks start in submission order but may run together.
//  - sync(block) returns after the block has run. On a serial or concurrent queue it waits for
//    the blocks (barriers) submitted before it and then runs the block on the calling thread.
//    main().sync() from the main thread runs the block inline at once (no deadlock); from any
//    other thread the block runs on the main thread, in turn, and the caller waits. A sync to a
//    serial queue that is already running the caller (directly or further up its stack)
//    deadlocks on the phone, and here aborts with a message instead; a non-barrier sync to the
//    concurrent queue running the caller runs inline.
//  - Blocks run on a shared pool of worker threads that grows when every thread is busy (up to
//    a bound), so blocks that wait do not starve other queues. No lock of ours is held while a
//    block runs. A queue stays alive until its submitted blocks have run.
//  - Barriers, suspend and resume have no effect on the global queues (barrier blocks there are
//    plain blocks).
//  - after(seconds, block) submits the block asynchronously once Clock::current() reaches the
//    deadline (see Clock.h for virtual time).
//  - current() is the queue whose block is running on this thread (the main queue on the main
//    thread outside any other queue), or nullptr on a thread the platform did not start.
//  - Timeouts of DispatchGroup::wait and DispatchSemaphore::wait are measured on Clock: real
//    time with the real clock; with a virtual clock the wait ends when virtual time reaches its
//    deadline, and a worker block parked in such a wait does not keep the queues from counting
//    as idle meanwhile (see ClockWait.h).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Clock.h"

namespace platform {

enum class QoS { UserInteractive, UserInitiated, Default, Utility, Background, Unspecified };

const char* toString(QoS qos);

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Block = std::function<void()>;
    enum class Kind { Serial, Concurrent, Main };

    static std::shared_ptr<DispatchQueue> makeSerial(std::string label, QoS qos = QoS::Default);
    static std::shared_ptr<DispatchQueue> makeConcurrent(std::string label, QoS qos = QoS::Default);
    static const std::shared_ptr<DispatchQueue>& main();
    static const std::shared_ptr<DispatchQueue>& global(QoS qos = QoS::Default);
    static DispatchQueue* current();
    static bool isMainThread();

    virtual ~DispatchQueue();

    const std::string& label() const { return label_; }
    QoS qos() const { return qos_; }
    Kind kind() const { return kind_; }
    bool isCurrent() const { return current() == this; }

    void async(Block block);
    void sync(const Block& block);
    void after(TimeInterval seconds, Block block);
    // A barrier block on a concurrent queue waits for the blocks before it and runs alone.
    void asyncBarrier(Block block);
    void syncBarrier(const Block& block);

    // Suspending stops the queue from starting new blocks until resumed (counted, as in GCD).
    void suspend();
    void resume();

    // True when no block of any queue (the main queue included) is pending or running; the
    // virtual clock's fast-forward and advance() rely on it.
    static bool allIdle();
    // Blocks (real time, bounded) until no block of any non-main queue is pending or running.
    static bool waitForWorkersIdle(TimeInterval realTimeout);

protected:
    DispatchQueue(std::string label, QoS qos, Kind kind);

private:
    friend class DispatchRuntime;
    struct Impl;
    std::string label_;
    QoS qos_;
    Kind kind_;
    std::unique_ptr<Impl> impl_;
};

// Runs the block on the main thread: inline when already there, else asynchronously.
void runOnMainThread(std::function<void()> block);

class DispatchGroup {
public:
    DispatchGroup();
    ~DispatchGroup();
    void enter();
    void leave();
    void async(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);
    // Submits the block to the queue once every entered task has left (at once if none).
    void notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block);
    // Returns true when the group emptied before the timeout on Clock (negative: forever).
    // Waiting on the main thread keeps the main run loop pumping, so main-queue work can finish.
    bool wait(TimeInterval timeout = -1);

private:
    struct State;
    std::shared_ptr<State> state_;
};

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);
    ~DispatchSemaphore();
    void signal();
    // Returns true when the semaphore was obtained before the timeout on Clock (negative:
    // forever).
    bool wait(TimeInterval timeout = -1);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A timer source: calls its handler on its queue at `start` seconds from resume, then every
// `interval` seconds (0: once), on Clock. Deadlines are scheduled from the planned fire time,
// not from when the handler ran, so a repeating source does not drift; fires missed while the
// source was suspended or its queue busy are merged into one. A new source is suspended;
// suspend/resume are counted, and resuming one that is not suspended aborts. Releasing the last
// reference cancels the source (the cancel handler still runs on the queue).
class DispatchSourceTimer : public std::enable_shared_from_this<DispatchSourceTimer> {
public:
    static std::shared_ptr<DispatchSourceTimer> make(std::shared_ptr<DispatchQueue> queue);
    ~DispatchSourceTimer();
    void schedule(TimeInterval start, TimeInterval interval, TimeInterval leeway = 0);
    void setEventHandler(std::function<void()> handler);
    void setCancelHandler(std::function<void()> handler);
    void resume();
    void suspend();
    void cancel();
    bool isCancelled() const;

private:
    explicit DispatchSourceTimer(std::shared_ptr<DispatchQueue> queue);
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Operations and operation queues (maximum concurrency, dependencies, cancellation).
// An operation queue starts ready operations in the order they were added, at most
// maxConcurrentOperationCount at a time, on its underlying queue; a cancelled operation is ready
// at once, skips main() and finishes. While an operation's start() runs, its queue stays alive,
// so the operations queued behind it still start after the last other reference is released.
// An operation belongs to one queue, once.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    Operation();
    virtual ~Operation();

    // Runs main() unless cancelled, then finishes (asynchronous operations finish themselves).
    virtual void start();
    virtual void main() {}
    virtual bool isAsynchronous() const { return false; }

    void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;
    bool isReady() const;  // every dependency finished

    void addDependency(const std::shared_ptr<Operation>& op);
    void removeDependency(const std::shared_ptr<Operation>& op);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    // Called once, on the thread that finishes the operation.
    void setCompletionBlock(std::function<void()> block);
    // Blocks (real time) until finished.
    void waitUntilFinished();

protected:
    // Asynchronous operations call these themselves.
    void markExecuting();
    void finish();

private:
    friend class OperationQueue;
    struct State;
    std::shared_ptr<State> state_;
};

class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block);
    static std::shared_ptr<BlockOperation> make(std::function<void()> block);
    void main() override;

private:
    std::function<void()> block_;
};

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    static constexpr long kDefaultMaxConcurrentOperationCount = -1;

    static std::shared_ptr<OperationQueue> make(std::string name = {});
    static const std::shared_ptr<OperationQueue>& mainQueue();
    ~OperationQueue();

    void addOperation(std::shared_ptr<Operation> op);
    void addOperation(std::function<void()> block);
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    size_t operationCount() const;

    void setMaxConcurrentOperationCount(long count);
    long maxConcurrentOperationCount() const;
    void setSuspended(bool suspended);
    bool isSuspended() const;
    // Operations run on this queue when set (default: a global queue of the queue's QoS).
    void setUnderlyingQueue(std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<DispatchQueue> underlyingQueue() const;
    void setQualityOfService(QoS qos);
    const std::string& name() const;

private:
    explicit OperationQueue(std::string name);
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform

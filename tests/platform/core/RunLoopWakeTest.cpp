// The main loop sleeps until there is work: these tests count how often the main thread went to
// sleep, and stop a loop that nothing woke with a watchdog, so that a missing wake fails instead
// of hanging.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

namespace platform {
namespace {

constexpr TimeInterval kBound = 10;

// How often the calling thread has gone to sleep so far.
long sleepsOfThisThread() {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    const std::string key = "voluntary_ctxt_switches:";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    ADD_FAILURE() << "no " << key << " in /proc/thread-self/status";
    return 0;
}

// Whether thread `tid` of this process is asleep (state S).
bool isAsleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto end = content.rfind(')');  // the command name may hold spaces
    return end != std::string::npos && end + 2 < content.size() && content[end + 2] == 'S';
}

// Waits (bounded) until the main thread sleeps, so that what follows needs the loop woken.
void awaitMainThreadAsleep(pid_t mainThread) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!isAsleep(mainThread) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
}

// Runs the main loop until something stops it; a watchdog stops it after `bound` seconds of
// real time. Returns false when the watchdog had to.
bool runUntilStoppedWithin(TimeInterval bound) {
    std::mutex mutex;
    std::condition_variable finished;
    bool returned = false;
    bool watchdogStopped = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::duration<double>(bound), [&] { return returned; })) {
            watchdogStopped = true;
            RunLoop::main().stop();
        }
    });
    RunLoop::main().run();
    {
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
    }
    finished.notify_all();
    watchdog.join();
    return !watchdogStopped;
}

TEST(RunLoopWakeTest, AnIdleRunSleepsUntilItsTimer) {
    DispatchQueue::main()->after(0.1, [] { RunLoop::main().stop(); });
    long before = sleepsOfThisThread();
    ASSERT_TRUE(runUntilStoppedWithin(kBound));
    // One sleep until the deadline; a loop that polled every 5 ms would sleep some twenty times.
    EXPECT_LE(sleepsOfThisThread() - before, 5);
}

TEST(RunLoopWakeTest, AnIdleRunUntilRechecksLessAndLessOften) {
    long before = sleepsOfThisThread();
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 0.3));
    // Rechecks after 5, 10, 20, 40 and then every 50 ms: about ten sleeps, not sixty.
    EXPECT_LE(sleepsOfThisThread() - before, 15);
}

TEST(RunLoopWakeTest, RunUntilSeesAConditionChangedByAThreadThatDoesNotWakeIt) {
    const pid_t mainThread = static_cast<pid_t>(syscall(SYS_gettid));
    std::atomic<bool> flag{false};
    std::thread other([&] {
        awaitMainThreadAsleep(mainThread);
        flag = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return flag.load(); }, kBound));
    other.join();
}

// Counts the main context's polls while alive.
class PollCounter {
public:
    PollCounter() : previous_(g_main_context_get_poll_func(nullptr)) {
        polls_ = 0;
        forward_ = previous_;
        g_main_context_set_poll_func(nullptr, &PollCounter::poll);
    }
    ~PollCounter() { g_main_context_set_poll_func(nullptr, previous_); }
    int polls() const { return polls_; }

private:
    static gint poll(GPollFD* fds, guint count, gint timeout) {
        ++polls_;
        return forward_(fds, count, timeout);
    }
    static inline int polls_ = 0;
    static inline GPollFunc forward_ = nullptr;
    GPollFunc previous_;
};

TEST(RunLoopWakeTest, ADueDeadlinesBlockRunsInTheTurnThatFiresIt) {
    bool ran = false;
    DeadlineScheduler::shared().schedule(RealClock().monotonic() - 1, DispatchQueue::main(), [&] { ran = true; });
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(ran);
}

TEST(RunLoopWakeTest, ARunPollsOncePerWake) {
    struct Case {
        const char* name;
        TimeInterval delay;  // of the block that stops the run
        int maxPolls;
    };
    // A loop that looked without waiting before each sleep, or that ran a fired deadline's block
    // a turn later, would poll two and three times.
    const Case cases[] = {{"deadline already due", -1, 1}, {"deadline after a sleep", 0.02, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunLoop::main().pump();  // takes the wake that the last stop() left
        DeadlineScheduler::shared().schedule(RealClock().monotonic() + c.delay, DispatchQueue::main(),
                                             [] { RunLoop::main().stop(); });
        PollCounter counter;
        ASSERT_TRUE(runUntilStoppedWithin(kBound));
        EXPECT_LE(counter.polls(), c.maxPolls);
    }
}

TEST(RunLoopWakeTest, RunWakesForAMainQueueDeadlineScheduledFromAnotherThread) {
    DeadlineScheduler::shared();  // set up before the loop sleeps
    const pid_t mainThread = static_cast<pid_t>(syscall(SYS_gettid));
    std::thread other([&] {
        awaitMainThreadAsleep(mainThread);
        DispatchQueue::main()->after(0.01, [] { RunLoop::main().stop(); });
    });
    EXPECT_TRUE(runUntilStoppedWithin(kBound));
    other.join();
}

TEST(RunLoopWakeTest, RunWakesForAMainQueueBlockFromAnotherThread) {
    const pid_t mainThread = static_cast<pid_t>(syscall(SYS_gettid));
    std::thread other([&] {
        awaitMainThreadAsleep(mainThread);
        DispatchQueue::main()->async([] { RunLoop::main().stop(); });
    });
    EXPECT_TRUE(runUntilStoppedWithin(kBound));
    other.join();
}

class FastForwardRunTest : public ::testing::Test {
protected:
    VirtualClock::Scope scope_{true};
    const TimeInterval start_ = Clock::current().monotonic();
    const pid_t mainThread_ = static_cast<pid_t>(syscall(SYS_gettid));
    TimeInterval elapsed() const { return Clock::current().monotonic() - start_; }
};

TEST_F(FastForwardRunTest, RunJumpsOnceABusyWorkerFinishes) {
    auto worker = DispatchQueue::makeSerial("test.wake.worker");
    DispatchSemaphore gate(0);
    worker->async([&] {
        gate.wait(kBound);
        awaitMainThreadAsleep(mainThread_);  // the loop waits for this block to end
    });
    DispatchQueue::main()->after(10, [] { RunLoop::main().stop(); });
    DispatchQueue::main()->async([&] { gate.signal(); });
    EXPECT_TRUE(runUntilStoppedWithin(kBound));
    EXPECT_DOUBLE_EQ(elapsed(), 10);
}

TEST_F(FastForwardRunTest, RunJumpsToADeadlineScheduledFromAnotherThread) {
    std::thread other([&] {
        awaitMainThreadAsleep(mainThread_);
        DispatchQueue::main()->after(60, [] { RunLoop::main().stop(); });
    });
    EXPECT_TRUE(runUntilStoppedWithin(kBound));
    other.join();
    EXPECT_DOUBLE_EQ(elapsed(), 60);
}

}  // namespace
}  // namespace platform

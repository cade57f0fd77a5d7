#include "platform/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <future>
#include <thread>

namespace platform {
namespace {

sigset_t currentMask() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

// A library's threads often block every signal (GLib's do). A worker that such a thread happens
// to start must still take the signals the program takes, or a runtime that stops threads with a
// signal (a collector scanning their stacks) waits for it forever.
TEST(WorkerPoolTest, AWorkerTakesThePoolMakersSignalsWhicheverThreadStartedIt) {
    const sigset_t makersMask = currentMask();
    ASSERT_EQ(sigismember(&makersMask, SIGUSR1), 0);
    auto* pool = new WorkerPool(1);  // its thread lives until the process exits
    std::promise<bool> usr1Blocked;
    std::thread([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, nullptr);
        pool->submit([&] {
            const sigset_t mask = currentMask();
            usr1Blocked.set_value(sigismember(&mask, SIGUSR1) == 1);
        });
    }).join();
    EXPECT_FALSE(usr1Blocked.get_future().get());
}

}  // namespace
}  // namespace platform

#pragma once
// Repeats a block on a dispatch queue every `interval` seconds, driven by a main-run-loop timer
// with a tolerance of one tenth of the interval. The first run comes one period after start.
// start and stop belong on the main thread; destruction invalidates the timer there.

#include <functional>
#include <memory>

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

class GADScheduler : public std::enable_shared_from_this<GADScheduler> {
public:
    static std::shared_ptr<GADScheduler> make(double interval, std::shared_ptr<platform::DispatchQueue> queue,
                                              std::function<void()> block);
    ~GADScheduler();

    // Does nothing with a negative interval, no queue or block, or while a timer exists.
    void start();
    void stop();
    void executeBlocks();
    double interval() const { return interval_; }
    bool isStarted() const { return timer_ != nullptr; }
    // The timer's tolerance while started (0 otherwise).
    double tolerance() const;

private:
    GADScheduler(double interval, std::shared_ptr<platform::DispatchQueue> queue, std::function<void()> block);

    std::function<void()> block_;
    std::shared_ptr<platform::DispatchQueue> queue_;
    std::shared_ptr<platform::Timer> timer_;
    double interval_;
};

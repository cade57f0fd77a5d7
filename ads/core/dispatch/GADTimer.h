#pragma once
// A pausable one-shot timer on the platform clock. start, pause, resume and forceExpire return
// at once and take effect on the timer's own serial queue, in call order. The handler runs at
// most once, on the main queue. A released timer never fires.

#include <functional>
#include <memory>

#include "platform/core/DispatchQueue.h"

class GADTimer : public std::enable_shared_from_this<GADTimer> {
public:
    static std::shared_ptr<GADTimer> make(double timeInterval, std::function<void()> handler);

    void start();
    void pause();
    void resume();
    // Fires the handler now unless it already ran, whatever the state.
    void forceExpire();

private:
    GADTimer(double timeInterval, std::function<void()> handler);
    void resumeStep();
    void expiryCheck(int64_t identifier);

    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    std::function<void()> handler_;
    int64_t expirationIdentifier_ = 0;
    double resumeTimestamp_ = 0;
    double timeInterval_ = 0;
    double remainingTimeInterval_ = 0;
    bool isStarted_ = false;
    bool isPaused_ = false;
};

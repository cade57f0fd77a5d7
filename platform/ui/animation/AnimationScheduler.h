#pragma once
// Internal: drives animation start and stop events of every layer from one main-run-loop timer
// on Clock, so that a VirtualClock moves animations forward deterministically.

#include <memory>
#include <vector>

#include "platform/core/RunLoop.h"

namespace platform {

class CALayer;

class AnimationScheduler {
public:
    static AnimationScheduler& shared();
    // A layer that has animations; kept weakly.
    void track(const std::shared_ptr<CALayer>& layer);
    // Recomputes the next event time (after animations or layer timing changed).
    void reschedule();
    // Delivers every start and stop event due now.
    void process();

private:
    AnimationScheduler() = default;
    std::vector<std::weak_ptr<CALayer>> layers_;
    std::shared_ptr<Timer> timer_;
    bool immediatePending_ = false;
};

}  // namespace platform

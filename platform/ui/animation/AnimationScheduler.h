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
    // An animation was added to `layer` whose next event is at `localEventTime` in the layer's
    // time: moves the timer earlier when that event comes first. Cheaper than reschedule(),
    // which works out every tracked layer's next event and replaces the timer; adding is by far
    // the most frequent change.
    void animationAdded(const std::shared_ptr<CALayer>& layer, double localEventTime);
    // Recomputes the next event time (after animations were removed or layer timing changed).
    void reschedule();
    // Delivers every start and stop event due now.
    void process();

private:
    AnimationScheduler() = default;
    // Fires process() at media time `next` (at once when it is due), replacing the timer.
    void scheduleAt(double next);
    std::vector<std::weak_ptr<CALayer>> layers_;
    std::shared_ptr<Timer> timer_;
    double timerDeadline_ = 0;  // media time timer_ fires at
    bool immediatePending_ = false;
};

}  // namespace platform

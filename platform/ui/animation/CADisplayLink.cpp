/*
 * Drives a callback from a repeating timer; each change of state goes through arm(), which drops
 * the old timer and starts a new one only while the link is added, not paused and not invalidated.
 */
#include "platform/ui/animation/CADisplayLink.h"

#include "platform/ui/animation/CALayer.h"

namespace platform {

std::shared_ptr<CADisplayLink> CADisplayLink::displayLinkWithHandler(Handler handler) {
    return std::shared_ptr<CADisplayLink>(new CADisplayLink(std::move(handler)));
}

CADisplayLink::~CADisplayLink() {
    if (timer_) timer_->invalidate();
}

void CADisplayLink::arm() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (!added_ || paused_ || invalid_) return;
    // The link owns the timer, so the timer's block holds the link weakly; a strong capture would
    // form a cycle and keep the destructor from running.
    std::weak_ptr<CADisplayLink> weak = weak_from_this();
    timer_ = Timer::scheduled(duration(), true, [weak](Timer&) {
        auto self = weak.lock();
        if (!self || self->invalid_ || self->paused_) return;
        self->timestamp_ = CACurrentMediaTime();
        if (self->handler_) self->handler_(*self);
    });
}

void CADisplayLink::addToMainRunLoop() {
    added_ = true;
    arm();
}

void CADisplayLink::invalidate() {
    invalid_ = true;
    handler_ = nullptr;
    arm();
}

void CADisplayLink::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    arm();
}

void CADisplayLink::setPreferredFramesPerSecond(long fps) {
    fps_ = fps;
    arm();
}

}  // namespace platform

/*
 * Keeps one timer set for the earliest start or end among the tracked layers' animations. When it
 * fires, process() marks the entries that are due, calls reschedule() for the next event and only
 * then tells the delegates. Event times are converted from each layer's own time to media time
 * before they are compared. Work that is already due goes through the main queue instead of the
 * timer, with at most one such pass pending.
 */
#include "platform/ui/animation/AnimationScheduler.h"

#include <algorithm>
#include <cmath>

#include "platform/core/DispatchQueue.h"
#include "platform/ui/animation/CALayer.h"

namespace platform {

AnimationScheduler& AnimationScheduler::shared() {
    static AnimationScheduler* s = new AnimationScheduler();
    return *s;
}

void AnimationScheduler::track(const std::shared_ptr<CALayer>& layer) {
    for (auto& w : layers_)
        if (w.lock() == layer) return;
    layers_.push_back(layer);
}

void AnimationScheduler::reschedule() {
    double next = INFINITY;
    layers_.erase(std::remove_if(layers_.begin(), layers_.end(),
                                 [](const std::weak_ptr<CALayer>& w) {
                                     auto l = w.lock();
                                     // Stopped animations that stay on their layer keep it
                                     // tracked, though they add no event below.
                                     return !l || l->animations_.empty();
                                 }),
                  layers_.end());
    for (auto& w : layers_) {
        auto layer = w.lock();
        for (auto& e : layer->animations_) {
            if (e.stopped) continue;
            // An entry has one next event: its begin until it has started, then its end. One
            // running from 2 to 2.25 needs a wake-up at each.
            const double localEvent = e.started ? e.animation->endLayerTime() : e.animation->beginTime();
            if (std::isinf(localEvent)) continue;
            next = std::min(next, layer->mediaTimeFromLocalTime(localEvent));
        }
    }
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    if (std::isinf(next) || std::isnan(next)) return;
    scheduleAt(next);
}

void AnimationScheduler::animationAdded(const std::shared_ptr<CALayer>& layer, double localEventTime) {
    track(layer);
    // A pending immediate pass recomputes everything anyway.
    if (immediatePending_ || std::isinf(localEventTime)) return;
    const double next = layer->mediaTimeFromLocalTime(localEventTime);
    if (std::isinf(next) || std::isnan(next)) return;
    // The timer already fires soon enough, and the pass it runs will work out this event's time.
    if (timer_ && timerDeadline_ <= next) return;
    scheduleAt(next);
}

void AnimationScheduler::scheduleAt(double next) {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    const double now = CACurrentMediaTime();
    if (next <= now) {
        if (immediatePending_) return;
        immediatePending_ = true;
        // Queued rather than called directly, so that delegates do not run inside the call that
        // added or changed an animation.
        DispatchQueue::main()->async([this] {
            immediatePending_ = false;
            process();
        });
        return;
    }
    timerDeadline_ = next;
    timer_ = Timer::scheduled(next - now, false, [this](Timer&) { process(); });
}

void AnimationScheduler::process() {
    struct Event {
        std::shared_ptr<CAAnimation> animation;
        bool start;
    };
    std::vector<Event> events;
    const double now = CACurrentMediaTime();
    // Iterates over a copy, so changes to layers_ during the pass cannot invalidate the loop.
    auto layers = layers_;
    for (auto& w : layers) {
        auto layer = w.lock();
        if (!layer) continue;
        const double t = layer->localTimeFromMediaTime(now);
        for (auto& e : layer->animations_) {
            if (e.stopped) continue;
            // The small tolerance keeps rounding in the time conversions from making a timer that
            // fires on time miss its event.
            if (!e.started && t >= e.animation->beginTime() - 1e-9) {
                e.started = true;
                events.push_back({e.animation, true});
            }
            // Not an else: an animation whose whole span has already passed gets its start and its
            // stop in the same pass, in that order.
            if (e.started && e.animation->hasEndedAt(t)) {
                layer->stopEntry(e, true);
                events.push_back({e.animation, false});
            }
        }
        auto& anims = layer->animations_;
        anims.erase(std::remove_if(anims.begin(), anims.end(),
                                   [](const CALayer::AnimationEntry& e) {
                                       return e.stopped && e.animation->isRemovedOnCompletion();
                                   }),
                    anims.end());
    }
    reschedule();
    // Delegates may add or remove animations, so they are called after the loops over the entries
    // are done and the timer is set. The events hold their animations strongly, since the layer
    // may have dropped them above.
    for (auto& ev : events) {
        auto d = ev.animation->delegate();
        if (!d) continue;
        if (ev.start) d->animationDidStart(*ev.animation);
        else d->animationDidStop(*ev.animation, true);
    }
}

}  // namespace platform

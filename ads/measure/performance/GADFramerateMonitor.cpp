/*
 * Finds skipped frames by comparing consecutive display-link timestamps and passes the count to
 * the live observers. The first observer starts the link; the first frame after that reports
 * nothing and sets the baseline: last timestamp, frame length and the offset between the boot
 * clock and the link's clock. Later frames are measured against it, and a leaving observer uses
 * the offset to measure the gap still open at that moment.
 */
#include "ads/measure/performance/GADFramerateMonitor.h"

#include <algorithm>
#include <cmath>

#include "ads/core/dispatch/GADClockHelpers.h"
#include "platform/ui/animation/CADisplayLink.h"
#include "platform/ui/kit/UIScreen.h"

GADFramerateMonitor& GADFramerateMonitor::sharedInstance() {
    // Never released: the link it may hold is invalidated by its last observer leaving.
    static GADFramerateMonitor* monitor = new GADFramerateMonitor();
    return *monitor;
}

void GADFramerateMonitor::addFramerateObserver(const std::shared_ptr<GADFramerateObserver>& observer) {
    if (!observer) return;
    for (const auto& weak : observers_) {
        // Adding an observer twice would report each drop to it twice.
        if (weak.lock() == observer) return;
    }
    observers_.push_back(observer);
    startIfNeeded();
}

void GADFramerateMonitor::removeFramerateObserver(const GADFramerateObserver* observer) {
    removeFramerateObserver(observer, GADSecondsSinceBoot());
}

void GADFramerateMonitor::removeFramerateObserver(const GADFramerateObserver* observer, double secondsSinceBoot) {
    auto registered = std::find_if(observers_.begin(), observers_.end(),
                                   [observer](const auto& weak) { return weak.lock().get() == observer; });
    if (registered == observers_.end()) return;
    if (hasFirstFrameInfo_) {
        // The argument is on the boot clock and the last frame on the link's clock; subtracting
        // the stored offset makes the two comparable.
        int64_t dropped =
            droppedFrameCountBetweenLastRenderAndTimestamp(secondsSinceBoot - secondsSinceBootAtDisplayLinkReferenceDate_);
        if (dropped >= 1) {
            if (auto live = registered->lock()) live->framerateMonitorDidDetectDroppedFrames(dropped);
        }
    }
    // Entries whose observer has died go too, so they cannot keep the link running.
    std::erase_if(observers_, [observer](const auto& weak) {
        auto live = weak.lock();
        return !live || live.get() == observer;
    });
    stopIfNeeded();
}

void GADFramerateMonitor::startIfNeeded() {
    if (displayLink_) return;
    // A restarted link needs a new baseline, or the idle time since the previous run would count
    // as one huge drop.
    hasFirstFrameInfo_ = false;
    displayLink_ = platform::CADisplayLink::displayLinkWithHandler(
        [](platform::CADisplayLink& link) { sharedInstance().handleRenderAtTimestamp(link.timestamp(), link.duration()); });
    displayLink_->addToMainRunLoop();
}

void GADFramerateMonitor::stopIfNeeded() {
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    if (!observers_.empty() || !displayLink_) return;
    displayLink_->invalidate();
    displayLink_.reset();
}

int64_t GADFramerateMonitor::droppedFrameCountBetweenLastRenderAndTimestamp(double timestamp) const {
    if (frameDuration_ <= 0) return 0;
    // Rounding absorbs jitter. At 60 fps a gap of 0.05 s is 3 frame lengths, so 2 frames were
    // dropped; a gap of one frame or less gives 0, never a negative count.
    double frames = std::round((timestamp - lastDrawTimestamp_) / frameDuration_);
    return static_cast<int64_t>(std::max(frames, 1.0)) - 1;
}

void GADFramerateMonitor::handleRenderAtTimestamp(double timestamp, double linkDuration) {
    if (!hasFirstFrameInfo_) {
        lastDrawTimestamp_ = timestamp;
        long fps = platform::UIScreen::mainScreen()->maximumFramesPerSecond();
        frameDuration_ = fps > 0 ? 1.0 / static_cast<double>(fps) : linkDuration;
        secondsSinceBootAtDisplayLinkReferenceDate_ = GADSecondsSinceBoot() - timestamp;
        hasFirstFrameInfo_ = true;
        return;
    }
    int64_t dropped = droppedFrameCountBetweenLastRenderAndTimestamp(timestamp);
    lastDrawTimestamp_ = timestamp;
    if (dropped < 1) return;
    // Copied first: an observer may leave from within its callback.
    std::vector<std::weak_ptr<GADFramerateObserver>> observers = observers_;
    for (const auto& weak : observers) {
        if (auto observer = weak.lock()) observer->framerateMonitorDidDetectDroppedFrames(dropped);
    }
}

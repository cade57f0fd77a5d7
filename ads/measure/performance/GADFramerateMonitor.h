#pragma once
// One shared watcher of the display's frames. While it has observers it runs a display link and
// tells every live observer how many frames were dropped between two rendered frames; an observer
// that leaves is first told about a stall still going on, so a measurement that ends during a long
// main-thread block counts it. Main thread only; observers are held weakly.

#include <memory>
#include <vector>

namespace platform {
class CADisplayLink;
}

class GADFramerateObserver {
public:
    virtual ~GADFramerateObserver() = default;
    virtual void framerateMonitorDidDetectDroppedFrames(int64_t count) = 0;
};

class GADFramerateMonitor {
public:
    static GADFramerateMonitor& sharedInstance();

    void addFramerateObserver(const std::shared_ptr<GADFramerateObserver>& observer);
    void removeFramerateObserver(const GADFramerateObserver* observer);
    // As above, with the boot clock read as `secondsSinceBoot` (the moment of removal).
    void removeFramerateObserver(const GADFramerateObserver* observer, double secondsSinceBoot);
    // Seconds per frame at the display's top rate; 0 until the first frame was seen.
    double frameDuration() const { return frameDuration_; }
    bool isWatching() const { return displayLink_ != nullptr; }

    // One rendered frame at `timestamp` (the display link's clock), with the link's own frame
    // length for displays that do not tell their top rate.
    void handleRenderAtTimestamp(double timestamp, double linkDuration);

private:
    GADFramerateMonitor() = default;
    void startIfNeeded();
    void stopIfNeeded();
    int64_t droppedFrameCountBetweenLastRenderAndTimestamp(double timestamp) const;

    std::vector<std::weak_ptr<GADFramerateObserver>> observers_;
    std::shared_ptr<platform::CADisplayLink> displayLink_;
    bool hasFirstFrameInfo_ = false;
    double frameDuration_ = 0;
    double lastDrawTimestamp_ = 0;
    double secondsSinceBootAtDisplayLinkReferenceDate_ = 0;
};

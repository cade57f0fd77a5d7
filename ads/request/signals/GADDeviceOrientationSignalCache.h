#pragma once
// Orientation signals kept per window, so that ad-size resolution and visibility measurement
// need not recompute them: the main window's signals (readable from any thread) and those of
// each window asked about (main thread). Every entry is rebuilt when the status-bar orientation
// changes or a scene activates; entries go away with their windows.
//
// Contract: cachedSignals is none until the first update has stored the main window's
// signals; the update runs on the main thread and stores them asynchronously on the lock queue.
// signalsForWindow is called on the main thread only.

#include <memory>
#include <utility>
#include <vector>

#include "ads/core/events/GADObserverCollection.h"
#include "platform/core/DispatchQueue.h"

namespace platform {
class UIWindow;
}
class GADDeviceOrientationSignals;

class GADDeviceOrientationSignalCache : public std::enable_shared_from_this<GADDeviceOrientationSignalCache> {
public:
    static const std::shared_ptr<GADDeviceOrientationSignalCache>& sharedInstance();
    // A cache of its own, observing and updated once (the update itself runs on the main thread).
    static std::shared_ptr<GADDeviceOrientationSignalCache> make();

    void updateSignals();
    std::shared_ptr<const GADDeviceOrientationSignals> cachedSignals() const;
    std::shared_ptr<const GADDeviceOrientationSignals> signalsForWindow(const std::shared_ptr<platform::UIWindow>& window);

private:
    GADDeviceOrientationSignalCache();
    void observe();

    std::shared_ptr<const GADDeviceOrientationSignals> cachedSignals_;  // on lockQueue_
    std::shared_ptr<platform::DispatchQueue> lockQueue_;
    GADObserverCollection orientationChangeObservers_;
    // Main thread only.
    std::vector<std::pair<std::weak_ptr<platform::UIWindow>, std::shared_ptr<const GADDeviceOrientationSignals>>>
        cachedSignalsMapTable_;
};

/*
 * Keeps ready-made orientation snapshots in two stores: the main window's behind a serial queue,
 * and a per-window table confined to the main thread and so without a lock. An update drops the
 * entries of dead windows, rebuilds the others and then publishes a new main-window snapshot; it
 * runs once at creation and again on each observed notification. Snapshots are replaced and never
 * edited, so a reader holding an older one keeps consistent values.
 */
#include "ads/request/signals/GADDeviceOrientationSignalCache.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIWindow.h"

const std::shared_ptr<GADDeviceOrientationSignalCache>& GADDeviceOrientationSignalCache::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADDeviceOrientationSignalCache>(make());
    return *instance;
}

std::shared_ptr<GADDeviceOrientationSignalCache> GADDeviceOrientationSignalCache::make() {
    std::shared_ptr<GADDeviceOrientationSignalCache> cache(new GADDeviceOrientationSignalCache());
    // Both calls take weak_from_this, which is empty until a shared_ptr owns the object, so they
    // run here and not in the constructor.
    cache->observe();
    cache->updateSignals();
    return cache;
}

GADDeviceOrientationSignalCache::GADDeviceOrientationSignalCache()
    : lockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.orientation-signal-cache", GADQueueAttribute::Serial,
                                        GADQualityOfService::Default)) {}

void GADDeviceOrientationSignalCache::observe() {
    // Held weakly, so that the registered callbacks do not keep the cache alive.
    std::weak_ptr<GADDeviceOrientationSignalCache> weakSelf = weak_from_this();
    for (const char* name :
         {platform::UIApplicationDidChangeStatusBarOrientationNotification, platform::UISceneDidActivateNotification}) {
        orientationChangeObservers_.addObserverForName(name, GADObserverCollection::allObjects(), nullptr,
                                                       [weakSelf](const GADNotification&) {
                                                           if (auto self = weakSelf.lock()) self->updateSignals();
                                                       });
    }
}

void GADDeviceOrientationSignalCache::updateSignals() {
    std::weak_ptr<GADDeviceOrientationSignalCache> weakSelf = weak_from_this();
    GADRunOnMainThread([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        std::erase_if(self->cachedSignalsMapTable_, [](const auto& entry) { return entry.first.expired(); });
        // Over a copy: making signals may reach code that asks this cache for a window.
        const auto entries = self->cachedSignalsMapTable_;
        for (const auto& entry : entries) {
            auto window = entry.first.lock();
            // The copy holds weak pointers too, so a window can still go away while earlier
            // entries are being rebuilt.
            if (!window) continue;
            auto rebuilt = std::make_shared<const GADDeviceOrientationSignals>(window);
            // Looks the window up again in the live table, because entries may have been added
            // since the copy was taken and positions or references from before could be stale.
            for (auto& [weakWindow, signals] : self->cachedSignalsMapTable_) {
                if (weakWindow.lock() == window) signals = rebuilt;
            }
        }
        std::shared_ptr<const GADDeviceOrientationSignals> main = std::make_shared<GADDeviceOrientationSignals>();
        // Only the pointer swap goes to the lock queue; the snapshot itself is made on the main
        // thread, which does not wait for the store.
        self->lockQueue_->async([self, main] { self->cachedSignals_ = main; });
    });
}

std::shared_ptr<const GADDeviceOrientationSignals> GADDeviceOrientationSignalCache::cachedSignals() const {
    std::shared_ptr<const GADDeviceOrientationSignals> signals;
    // Waits for stores queued earlier. Calling this from a block on the lock queue would deadlock,
    // since that queue is serial.
    lockQueue_->sync([&] { signals = cachedSignals_; });
    return signals;
}

std::shared_ptr<const GADDeviceOrientationSignals> GADDeviceOrientationSignalCache::signalsForWindow(
    const std::shared_ptr<platform::UIWindow>& window) {
    for (const auto& [weakWindow, signals] : cachedSignalsMapTable_) {
        // A hit returns the entry as last built; only updateSignals replaces it. A null window
        // never matches and gets fresh signals that are not stored.
        if (window && weakWindow.lock() == window) return signals;
    }
    auto signals = std::make_shared<const GADDeviceOrientationSignals>(window);
    if (window) cachedSignalsMapTable_.emplace_back(window, signals);
    return signals;
}

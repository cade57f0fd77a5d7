/*
 * Sets up an ad's base state and guards its monitor list and page-close counter with one mutex.
 * The context and the view controller source are set only in the constructor, so their getters
 * need no lock.
 */
#include "ads/formats/content/GADAdContent.h"

#include "ads/core/ui/GADRootViewControllerProvider.h"

// A null context is replaced by a new "ad" context under the root, and a null provider by a new
// one.
GADAdContent::GADAdContent(std::shared_ptr<GADEventContext> context, int64_t adFormat,
                           std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider)
    : context_(context ? std::move(context) : GADEventContext::make(GADEventContext::rootContext(), "ad")),
      adFormat_(adFormat),
      rootViewControllerProvider_(rootViewControllerProvider ? std::move(rootViewControllerProvider)
                                                             : GADRootViewControllerProvider::make()) {}

void GADAdContent::addMonitor(std::shared_ptr<void> monitor) {
    if (!monitor) return;
    std::lock_guard guard(lock_);
    monitors_.push_back(std::move(monitor));
}

void GADAdContent::nilOutMonitors() {
    // lock_ is not recursive, so a destructor calling monitorCount() while it was held would
    // deadlock.
    std::vector<std::shared_ptr<void>> dropped;
    {
        std::lock_guard guard(lock_);
        dropped.swap(monitors_);
    }
    // Released outside the lock: a monitor's destructor may reach back into the ad.
}

size_t GADAdContent::monitorCount() const {
    std::lock_guard guard(lock_);
    return monitors_.size();
}

void GADAdContent::startDelayPageClose() {
    std::lock_guard guard(lock_);
    ++delayPageCloseCount_;
}

void GADAdContent::endDelayPageClose() {
    std::lock_guard guard(lock_);
    // Stops at 0, so an extra end cannot cancel a later start. Two starts and one end leave 1,
    // still delayed.
    if (delayPageCloseCount_ > 0) --delayPageCloseCount_;
}

bool GADAdContent::isPageCloseDelayed() const {
    std::lock_guard guard(lock_);
    return delayPageCloseCount_ > 0;
}

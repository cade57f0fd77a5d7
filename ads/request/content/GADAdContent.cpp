/*
 * Holds an ad's monitors in a shared list and hands that list to the main thread when the ad is
 * destroyed. A second pointer to the same list can carry the monitors past nilOutMonitors.
 */
#include "ads/request/content/GADAdContent.h"

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/ui/GADRootViewControllerProvider.h"

GADAdContent::GADAdContent(std::shared_ptr<GADEventContext> context)
    : GADAdContent(std::move(context), GADRootViewControllerProvider::make()) {}

GADAdContent::GADAdContent(std::shared_ptr<GADEventContext> context,
                           std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider)
    : context_(std::move(context)),
      monitors_(std::make_shared<Monitors>()),
      rootViewControllerProvider_(std::move(rootViewControllerProvider)) {}

GADAdContent::~GADAdContent() {
    // Monitors often own views and timers, which belong to the main thread.
    auto monitors = std::move(monitors_);
    auto monitorsCopy = std::move(monitorsCopy_);
    if (!monitors && !monitorsCopy) return;
    // The closure owns both lists, so they outlive the ad until the main thread has run it.
    GADRunOnMainThread([monitors = std::move(monitors), monitorsCopy = std::move(monitorsCopy)]() mutable {
        monitors.reset();
        monitorsCopy.reset();
    });
}

void GADAdContent::addMonitor(std::shared_ptr<void> monitor) {
    if (!monitor) return;
    monitors_->push_back(std::move(monitor));
}

// Swaps in a new list instead of clearing the old one, which monitorsCopy_ may still share.
void GADAdContent::nilOutMonitors() { monitors_ = std::make_shared<Monitors>(); }

void GADAdContent::startDelayPageClose() { monitorsCopy_ = monitors_; }

void GADAdContent::endDelayPageClose() { monitorsCopy_.reset(); }
